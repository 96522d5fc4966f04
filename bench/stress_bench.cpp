// Scaling: the swarm (bench/swarm.h) in the engine, its kinds written as a
// game writes its own: step handlers that test overlaps, contact handlers
// that move, destroy and spawn, an alarm, and the default drawing. Its peers
// run the same rules in peer_bench.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/bench_support.h"
#include "bench/swarm.h"
#include "engine/world.h"

namespace {

namespace sw = bench::swarm;

// Each name must match the string given to kinds.add in setupSwarm; the handlers below and the
// spawns in makeSwarmWorld refer to the kinds through these.
const eng::KindRef bSwarmSpike{"bSwarmSpike"};
const eng::KindRef bSwarmShard{"bSwarmShard"};
const eng::KindRef bSwarmBalloon{"bSwarmBalloon"};
const eng::KindRef bSwarmSpark{"bSwarmSpark"};

// The running totals live in the world's context, so handlers of every kind add to the same Tally.
// It comes back by reference: a caller that wants a baseline has to copy it.
sw::Tally& tally(eng::World& w) { return w.context<sw::Tally>(); }

class SwarmSpike : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& e) override {
    e.frameSpeed = 0;
    e.vSpeed = 1;
  }
  void onStep(eng::Entity& e) override {
    e.hSpeed = sw::kScroll;
    // The test comes before this frame's motion and is strict, so a ball at y 288 still moves to
    // 289 and turns on the next step.
    if (e.y < sw::kTop) e.vSpeed = 1;
    if (e.y > sw::kBottom) e.vSpeed = -1;
    // With a 568 px room, x -32 becomes 600, which is 32 px beyond the right edge, so the jump
    // happens out of sight.
    e.x = sw::wrapped(e.x, e.world().roomWidth());
  }
  void contacts(eng::Contacts& c) override { c.on(bSwarmSpike, &SwarmSpike::scatter); }
  // Moves self alone, and only in height; the other ball is left for its own handler.
  void scatter(eng::Entity& self, eng::Entity&) {
    eng::World& w = self.world();
    self.y = sw::dodgeY(w.random(1));
    tally(w).scatters += 1;
  }
};

class SwarmShard : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& e) override { e.frameSpeed = 0; }
  void onStep(eng::Entity& e) override {
    eng::World& w = e.world();
    e.hSpeed = sw::kScroll;
    // The dodge is decided here in the step, not in a contact handler. The new height is not
    // tested again, so a shard that lands on another spike ball dodges once more on a later step.
    if (w.overlaps(e, bSwarmSpike)) {
      e.y = sw::dodgeY(w.random(1));
      tally(w).dodges += 1;
    }
    e.x = sw::wrapped(e.x, w.roomWidth());
  }
};

class SwarmBalloon : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& e) override {
    e.frameSpeed = 0;
    e.vSpeed = 2;
  }
  void onStep(eng::Entity& e) override {
    if (e.y < sw::kTop) e.vSpeed = 2;
    if (e.y > sw::kBottom) e.vSpeed = -2;
  }
  void contacts(eng::Contacts& c) override {
    c.on(bSwarmShard, &SwarmBalloon::pickUp);
    c.on(bSwarmSpike, &SwarmBalloon::knockOut);
  }
  void pickUp(eng::Entity& self, eng::Entity& shard) {
    eng::World& w = self.world();
    // The spark is made before the shard moves, because it takes the shard's old position. In a
    // 568 px room a shard at x 100 then goes to 384, while one at 400 reaches 684, past 600, and
    // wraps to 52.
    w.spawn(bSwarmSpark, shard.x, shard.y);
    shard.x = sw::halfOn(shard.x, w.roomWidth());
    tally(w).pickups += 1;
  }
  void knockOut(eng::Entity& self, eng::Entity& spike) {
    eng::World& w = self.world();
    w.destroy(spike);
    // One ball out and one in keeps the population constant. The replacement starts afresh through
    // onCreate, bobbing downwards at 1 px a frame whatever the old one was doing.
    w.spawn(bSwarmSpike, sw::halfOn(spike.x, w.roomWidth()), sw::dodgeY(w.random(1)));
    tally(w).knockOuts += 1;
  }
};

class SwarmSpark : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& e) override {
    e.frameSpeed = 0;
    e.alarm[0] = sw::kSparkLife;
  }
  // Alarm 0 is the only one a spark sets, so the alarm's number needs no check.
  void onAlarm(eng::Entity& e, int) override { e.world().destroy(e); }
};

// The swarm's kinds, sprites and rooms: a catalogue of the benchmark's own.
eng::Catalogue& swarmGame() {
  // Built on first use and kept for the whole process, so sprites, kinds and rooms added by one
  // benchmark are still there for the next. That is why each registration below is guarded against
  // running twice.
  static eng::Catalogue game;
  return game;
}

// Registers a one-frame, opaque white sprite whose collision mask spans its full width and height,
// so what is drawn and what collides agree.
void addBox(const char* name, int w, int h) {
  eng::Sprite s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.maskRight = w;
  s.maskBottom = h;
  s.speed = 0;
  s.frames.assign(1, std::vector<eng::Rgba>(static_cast<std::size_t>(w * h), 0xffffffff));
  swarmGame().assets.addSprite(s);
}

void setupSwarm() {
  // The static's initialiser runs once however many worlds are made. Sprites go in before the
  // kinds that name them, and resolveKinds comes after both; an error there ends the process with
  // status 2, since no swarm benchmark could run.
  static const bool done = [] {
    addBox("sSwarmMover", static_cast<int>(sw::kMover), static_cast<int>(sw::kMover));
    addBox("sSwarmBalloon", static_cast<int>(sw::kBalloonW), static_cast<int>(sw::kBalloonH));
    addBox("sSwarmSpark", static_cast<int>(sw::kSpark), static_cast<int>(sw::kSpark));
    // Drawn spike balls first, balloons last.
    swarmGame().kinds.add<SwarmSpike>("bSwarmSpike", {.sprite = "sSwarmMover", .depth = 2});
    swarmGame().kinds.add<SwarmShard>("bSwarmShard", {.sprite = "sSwarmMover", .depth = 1});
    swarmGame().kinds.add<SwarmSpark>("bSwarmSpark", {.sprite = "sSwarmSpark", .depth = -1});
    swarmGame().kinds.add<SwarmBalloon>("bSwarmBalloon", {.sprite = "sSwarmBalloon", .depth = -2});
    const std::string error = swarmGame().resolveKinds();
    if (!error.empty()) {
      std::fprintf(stderr, "skyballoon_bench: %s\n", error.c_str());
      std::exit(2);
    }
    return true;
  }();
  (void)done;
}

std::unique_ptr<eng::World> makeSwarmWorld(int movers) {
  setupSwarm();
  const eng::Catalogue::Use inUse(swarmGame());
  const std::string name = "bSwarmRoom" + std::to_string(movers);
  // The same count can be asked for more than once in a process, so the room is added only the
  // first time. For 1,000 movers it is 125 columns of 48 px, 6,000 px wide.
  if (swarmGame().assets.roomId(name) == eng::kNone) {
    eng::Room room;
    room.name = name;
    room.width = sw::roomWidth(movers);
    room.height = sw::kHeight;
    room.background = 0x87c8f0ff;
    swarmGame().assets.addRoom(room);
  }
  eng::WorldConfig config;
  config.dataDir = bench::scratchDir("swarm");
  config.seed = sw::kSeed;
  config.recordCalls = false;
  auto world = std::make_unique<eng::World>(swarmGame(), config);
  world->launch(name);
  world->reseed();
  for (int i = 0; i < movers; ++i) {
    // Kinds alternate down and across the lattice: mover 0 is a spike ball, mover 1 below it a
    // shard, and mover 8, at the top of the next column, a shard.
    world->spawn(sw::startsAsSpike(i) ? bSwarmSpike : bSwarmShard, sw::startX(i), sw::startY(i));
  }
  for (int b = 0; b < sw::balloons(movers); ++b) world->spawn(bSwarmBalloon, sw::balloonX(b), sw::balloonY(b));
  return world;
}

}  // namespace

namespace {

void BM_StressFrame(benchmark::State& state) {
  const int movers = static_cast<int>(state.range(0));
  auto world = makeSwarmWorld(movers);
  for (int i = 0; i < sw::kWarmUpFrames; ++i) world->frame();
  // Copied after the warm-up, so the opening burst of contacts is left out of the reported rates.
  const sw::Tally before = tally(*world);
  const long long allocationsBefore = bench::allocations();
  bench::timeSteadyFrames(
      state, [&] { world->frame(); }, [&] { return world->entityCount(); });
  sw::reportTally(state, before, tally(*world), sw::kFrames);
  state.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - allocationsBefore) / static_cast<double>(sw::kFrames);
}
// The iteration count has to stay sw::kFrames, because the per-frame counters divide by that
// constant and not by the frames actually run.
BENCHMARK(BM_StressFrame)
    ->UseManualTime()
    ->Iterations(sw::kFrames)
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
  // Counts one box's handler calls since it was spawned; the benchmark sums these over all boxes.
  struct Data : eng::EntityData {
    eng::Real meetings = 0;
    void visit(eng::FieldVisitor& v) override { v.field("meetings", meetings); }
  };
  void onStep(eng::Entity& e) override {
    eng::World& w = e.world();
    // Each speed is drawn anew every step from [-1, 1), so boxes jitter about and the crowd stays
    // evenly spread.
    e.hSpeed = w.random(2) - 1;
    e.vSpeed = w.random(2) - 1;
    // The room joins up at its edges, so no box is lost: in a 5,625 px room, x -0.5 becomes
    // 5,624.5.
    if (e.x < 0) e.x += w.roomWidth();
    if (e.x >= w.roomWidth()) e.x -= w.roomWidth();
    if (e.y < 0) e.y += w.roomHeight();
    if (e.y >= w.roomHeight()) e.y -= w.roomHeight();
  }
  void contacts(eng::Contacts& c) override { c.on(bSwarm, &Swarm::meet); }
  void meet(eng::Entity& self, eng::Entity&) { self.data<Data>().meetings += 1; }
};

void BM_StressSwarmContacts(benchmark::State& state) {
  // Runs once for all counts, and a failure is remembered, so every later count is skipped too.
  // setupSwarm goes first, and the kinds are resolved again because one has been added since.
  static const bool registered = [] {
    setupSwarm();
    eng::Sprite box;
    box.name = "sBenchSwarm";
    box.width = box.height = 16;
    box.maskRight = box.maskBottom = 16;
    box.speed = 0;
    box.frames.assign(1, std::vector<eng::Rgba>(256, 0xffffffff));
    swarmGame().assets.addSprite(box);
    swarmGame().kinds.add<Swarm>("bSwarm", {.sprite = "sBenchSwarm"});
    return swarmGame().resolveKinds().empty();
  }();
  if (!registered) {
    state.SkipWithError("the swarm kind does not register");
    return;
  }
  const eng::Catalogue::Use inUse(swarmGame());
  const int count = static_cast<int>(state.range(0));
  const std::string name = "bSwarm" + std::to_string(count);
  eng::Room room;
  room.name = name;
  // Gives each box 1,800 square px of a 320 px high room: 1,000 boxes get 5,625 px of width and
  // 10,000 get 56,250.
  room.width = std::max(568, count * 1800 / 320);  // about 100 to a 568 x 320 screen
  room.height = 320;
  if (swarmGame().assets.roomId(name) == eng::kNone) swarmGame().assets.addRoom(room);
  eng::WorldConfig config;
  config.dataDir = bench::scratchDir("swarm");
  config.recordCalls = false;
  eng::World world(swarmGame(), config);
  world.launch(name);
  for (int i = 0; i < count; ++i) world.spawn(bSwarm, world.random(room.width), world.random(room.height));
  for (int i = 0; i < 200; ++i) world.frame();
  eng::Real meetingsBefore = 0;
  // Meetings have been adding up since the spawn, so the sum so far is taken here and subtracted
  // at the end. No handler of this kind destroys or spawns a box, so both sums cover the same
  // entities.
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
  // The divisor falls back to 1 so that a run without frames does not divide by zero.
  state.counters["contacts_per_frame"] = (meetings - meetingsBefore) / static_cast<double>(frames ? frames : 1);
  state.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_StressSwarmContacts)
    ->UseManualTime()
    ->Iterations(sw::kFrames)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(1000)
    ->Arg(10000);

}  // namespace
