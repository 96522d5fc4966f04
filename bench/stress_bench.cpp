// Scaling: a room of the game's own spike balls and shards (half each), all
// scrolling and re-entering as in a level, with the level controller. The
// room is as wide as it needs to be to hold them at about 95 to a screen
// (four times a busy level), so the work per entity stays the same and a
// frame should cost in proportion to the count: the shards' and spike balls'
// overlap tests against each other must not look at every entity.
//
// The balloon is a stand-in of the balloon's kind family that sits above the
// room, out of every hazard's way, so the run never ends: shards and spike
// balls only move while a balloon exists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/alloc_counter.h"
#include "bench/bench_support.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"

namespace {

const eng::KindRef bStressBalloon{"bStressBalloon"};

class StandInBalloon : public eng::Behaviour {};

constexpr int kRows = 8;            // per column, alternately spike ball and shard
constexpr int kColumnGap = 48;      // px between columns
constexpr int kRowGap = 36;         // px between rows
constexpr int kWarmUpFrames = 600;  // until the grid cells have seen their fullest

// The game with the stress kinds and rooms beside its own, in a catalogue of
// the benchmark's: the game's own stays as the game has it.
eng::Catalogue& stressGame() {
  static eng::Catalogue game;
  static const bool done = [] {
    std::string error = app::buildGame(game, app::assetDir());
    if (error.empty()) {
      game.kinds.add<StandInBalloon>("bStressBalloon", {.parent = "oBalloon", .sprite = "sBalloon"});
      error = game.resolveKinds();
    }
    if (!error.empty()) {
      std::fprintf(stderr, "skyballoon_bench: %s\n", error.c_str());
      std::exit(2);
    }
    return true;
  }();
  (void)done;
  return game;
}

// The stress room for `count` movers: its width holds them all.
eng::RoomId stressRoom(int count) {
  const std::string name = "bStress" + std::to_string(count);
  eng::Assets& assets = stressGame().assets;
  if (const eng::RoomId id = assets.roomId(name); id != eng::kNone) return id;
  const int columns = (count + kRows - 1) / kRows;
  eng::Room room;
  room.name = name;
  room.width = columns * kColumnGap;
  room.height = 320;
  room.background = 0x87c8f0ff;
  room.placements.push_back({"oController", 0, 0, {}});
  room.placements.push_back({"bStressBalloon", 100, -400, {}});
  return assets.addRoom(room);
}

// A world in the stress room with `count` spike balls and shards laid out on
// a lattice where none touches another.
std::unique_ptr<eng::World> makeStressWorld(int count) {
  const eng::RoomId room = stressRoom(count);
  const eng::Catalogue::Use inUse(stressGame());
  eng::WorldConfig config = app::baseConfig(stressGame());
  config.dataDir = bench::scratchDir("stress");
  config.seed = 11;
  config.recordCalls = false;
  auto world = std::make_unique<eng::World>(stressGame(), config);
  app::prepareWorld(*world);
  world->launch(room);
  for (int i = 0; i < count; ++i) {
    const int column = i / kRows, row = i % kRows;
    const bool spike = (row + column) % 2 == 0;
    eng::Entity& e = world->spawn(spike ? sb::k::oSpikeBall : sb::k::oShard, 0, 0);
    e.x = column * kColumnGap;
    e.y = 16 + row * kRowGap;
  }
  return world;
}

void BM_StressFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto world = makeStressWorld(count);
  for (int i = 0; i < kWarmUpFrames; ++i) world->frame();
  bench::Samples samples;
  const long long before = bench::allocations();
  long long frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    world->frame();
    const double t = bench::seconds(t0, std::chrono::steady_clock::now());
    state.SetIterationTime(t);
    samples.add(t);
    ++frames;
  }
  samples.report(state);
  state.counters["entities"] = world->entityCount();
  state.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(frames ? frames : 1);
  state.counters["levelSpeed"] = sb::gameState(*world).levelSpeed;
}
BENCHMARK(BM_StressFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000);

// Contacts between many entities of one kind: a swarm of 16 px boxes that
// each meet every other one they overlap, at the same density whatever the
// count (the room grows with it). Every handler call is counted; a walk over
// all pairs would make the frame grow with the square of the count.
const eng::KindRef bSwarm{"bSwarm"};

class Swarm : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    eng::Real meetings = 0;
    void visit(eng::FieldVisitor& v) override { v.field("meetings", meetings); }
  };
  void onStep(eng::Entity& e) override {
    eng::World& w = e.world();
    e.hSpeed = w.random(2) - 1;
    e.vSpeed = w.random(2) - 1;
    if (e.x < 0) e.x += w.roomWidth();
    if (e.x >= w.roomWidth()) e.x -= w.roomWidth();
    if (e.y < 0) e.y += w.roomHeight();
    if (e.y >= w.roomHeight()) e.y -= w.roomHeight();
  }
  void contacts(eng::Contacts& c) override { c.on(bSwarm, &Swarm::meet); }
  void meet(eng::Entity& self, eng::Entity&) { self.data<Data>().meetings += 1; }
};

void BM_StressSwarmContacts(benchmark::State& state) {
  eng::Catalogue& game = stressGame();
  static const bool registered = [&game] {
    eng::Sprite box;
    box.name = "sBenchSwarm";
    box.width = box.height = 16;
    box.maskRight = box.maskBottom = 16;
    box.speed = 0;
    box.frames.assign(1, std::vector<eng::Rgba>(256, 0xffffffff));
    game.assets.addSprite(box);
    game.kinds.add<Swarm>(bSwarm, {.sprite = "sBenchSwarm"});
    return game.resolveKinds().empty();
  }();
  if (!registered) {
    state.SkipWithError("the swarm kind does not register");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const std::string name = "bSwarm" + std::to_string(count);
  eng::Room room;
  room.name = name;
  room.width = std::max(568, count * 1800 / 320);  // about 100 to a 568 x 320 screen
  room.height = 320;
  if (game.assets.roomId(name) == eng::kNone) game.assets.addRoom(room);
  const eng::Catalogue::Use inUse(game);
  eng::WorldConfig config;
  config.dataDir = bench::scratchDir("swarm");
  config.recordCalls = false;
  eng::World world(game, config);
  world.launch(name);
  for (int i = 0; i < count; ++i) world.spawn(bSwarm, world.random(room.width), world.random(room.height));
  for (int i = 0; i < 200; ++i) world.frame();
  eng::Real meetingsBefore = 0;
  world.forEach(bSwarm, [&](eng::Entity& e) { meetingsBefore += e.data<Swarm::Data>().meetings; });
  bench::Samples samples;
  const long long before = bench::allocations();
  long long frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    world.frame();
    const double t = bench::seconds(t0, std::chrono::steady_clock::now());
    state.SetIterationTime(t);
    samples.add(t);
    ++frames;
  }
  eng::Real meetings = 0;
  world.forEach(bSwarm, [&](eng::Entity& e) { meetings += e.data<Swarm::Data>().meetings; });
  samples.report(state);
  state.counters["entities"] = world.entityCount();
  state.counters["contacts_per_frame"] = (meetings - meetingsBefore) / static_cast<double>(frames ? frames : 1);
  state.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_StressSwarmContacts)->UseManualTime()->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(10000);

}  // namespace
