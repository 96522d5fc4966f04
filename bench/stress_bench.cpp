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

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

void setupStress() {
  static const bool done = [] {
    bench::setupGame();
    eng::kinds().add<StandInBalloon>("bStressBalloon", {.parent = "oBalloon", .sprite = "sBalloon"});
    const std::string error = eng::kinds().resolve();
    if (!error.empty()) {
      std::fprintf(stderr, "skyballoon_bench: %s\n", error.c_str());
      std::exit(2);
    }
    return true;
  }();
  (void)done;
}

// The stress room for `count` movers: its width holds them all.
eng::RoomId stressRoom(int count) {
  const std::string name = "bStress" + std::to_string(count);
  if (const eng::RoomId id = eng::assets().roomId(name); id != eng::kNone) return id;
  const int columns = (count + kRows - 1) / kRows;
  eng::Room room;
  room.name = name;
  room.width = columns * kColumnGap;
  room.height = 320;
  room.background = 0x87c8f0ff;
  room.placements.push_back({"oController", 0, 0, {}});
  room.placements.push_back({"bStressBalloon", 100, -400, {}});
  return eng::assets().addRoom(room);
}

// A world in the stress room with `count` spike balls and shards laid out on
// a lattice where none touches another.
std::unique_ptr<eng::World> makeStressWorld(int count) {
  setupStress();
  eng::WorldConfig config = app::baseConfig();
  config.dataDir = bench::scratchDir("stress");
  config.seed = 11;
  config.recordCalls = false;
  auto world = std::make_unique<eng::World>(config);
  app::prepareWorld(*world);
  world->launch(stressRoom(count));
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

}  // namespace
