// The cost of one headless frame, and whether a running room allocates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/game_setup.h"
#include "bench/alloc_counter.h"
#include "engine/world.h"

namespace {

const eng::KindRef bMover{"bMover"};
const eng::KindRef bTarget{"bTarget"};

// Scrolls left, comes back on the right, counts its contacts.
class Mover : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    eng::Real hits = 0;
    void visit(eng::FieldVisitor& v) override { v.field("hits", hits); }
  };
  void onStep(eng::Entity& e) override {
    e.hSpeed = -1.5;
    // Comes back at a random distance past the right edge, which keeps the movers from gathering
    // in one column.
    if (e.x < -32) e.x = e.world().roomWidth() + e.world().random(64);
  }
  void contacts(eng::Contacts& c) override { c.on(bTarget, &Mover::hit); }
  void hit(eng::Entity& e, eng::Entity&) { e.data<Data>().hits += 1; }
};
class Target : public eng::Behaviour {};

// The benchmark's own kinds and room, none of the game's.
const eng::Catalogue& catalogue() {
  static eng::Catalogue c;
  // Built on the first call; later calls find the kinds already there and return the same
  // catalogue.
  if (c.kinds.size() > 0) return c;
  eng::Sprite box;
  box.name = "sBenchBox";
  box.width = box.height = 16;
  box.maskRight = box.maskBottom = 16;
  box.speed = 0;
  // One frame of 16 x 16 = 256 pixels, matching the width and height above.
  box.frames.assign(1, std::vector<eng::Rgba>(256, 0xffffffff));
  c.assets.addSprite(box);
  c.kinds.add<Mover>(bMover, {.sprite = "sBenchBox"});
  c.kinds.add<Target>(bTarget, {.sprite = "sBenchBox"});
  c.resolveKinds();
  eng::Room room;
  room.name = "bRoom";
  room.width = 568;
  room.height = 320;
  c.assets.addRoom(room);
  return c;
}

void BM_FrameWith100MovingEntities(benchmark::State& state) {
  // Declared before the world, so the catalogue is in use until the world is gone.
  const eng::Catalogue::Use inUse(catalogue());
  eng::WorldConfig config;
  config.recordCalls = false;
  config.dataDir = "/tmp";
  eng::World world(catalogue(), config);
  world.launch("bRoom");
  for (int i = 0; i < 100; ++i) world.spawn(bMover, world.random(568), world.random(320));
  // The targets stand at x = 100, 180, 260, 340 and 420, halfway down the room, in the way of the
  // movers drifting left.
  for (int i = 0; i < 5; ++i) world.spawn(bTarget, 100 + 80 * i, 160);
  for (int i = 0; i < 120; ++i) world.frame();  // let the room settle
  // Taken after the spawning and the 120 settling frames, so their allocations stay out of the
  // figure per frame.
  const long long before = bench::allocations();
  long long frames = 0;
  for (auto _ : state) {
    world.frame();
    ++frames;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(bench::allocations() - before) / static_cast<double>(frames));
}
BENCHMARK(BM_FrameWith100MovingEntities);

}  // namespace
