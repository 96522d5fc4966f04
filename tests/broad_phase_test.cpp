// The broad phase of the collision tests: inside a frame, tests against a kind
// with many entities look only at nearby grid cells. Whatever the handlers do
// to entities between two tests (move themselves, move others they were handed,
// spawn, destroy, change kind), every answer must equal the one a walk over all
// entities gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;

const eng::KindRef bpBase{"bpBase"};
const eng::KindRef bpMover{"bpMover"};
const eng::KindRef bpOther{"bpOther"};
const eng::KindRef bpPusher{"bpPusher"};
const eng::KindRef bpProber{"bpProber"};
const eng::KindRef bpChurner{"bpChurner"};
const eng::KindRef bcBase{"bcBase"};
const eng::KindRef bcSwarm{"bcSwarm"};
const eng::KindRef bcOther{"bcOther"};

constexpr int kRoomW = 400, kRoomH = 200;

// Every entity the test made or saw made, to answer each test the slow way.
std::vector<Entity*> gAll;
std::vector<eng::Handle> gHandles;
int gProbes = 0;
int gHits = 0;
std::vector<std::string> gMismatches;

void place(Entity& e) {
  eng::World& w = e.world();
  e.x = w.random(kRoomW + 600) - 300;
  e.y = w.random(kRoomH + 400) - 200;
}

Entity& made(Entity& e) {
  gAll.push_back(&e);
  gHandles.push_back(e.handle());
  return e;
}

bool counts(const Entity* e, const Entity& self, eng::KindId k) {
  return e != &self && e->alive() && e->world().kinds().info(e->kind()).isA(k);
}

// The tests' own kinds, sprite and room: none of the game's.
eng::Catalogue& catalogue() {
  static eng::Catalogue c;
  return c;
}

Real gap(const eng::BBox& a, const eng::BBox& b) {
  const Real dx = std::max<Real>(0, std::max(a.left - b.right, b.left - a.right));
  const Real dy = std::max<Real>(0, std::max(a.top - b.bottom, b.top - a.bottom));
  return eng::pmath::hypot(dx, dy);  // the engine's own distance
}

// Asks the world every kind of test at a random spot and compares each
// answer with the slow one.
void probe(Entity& self, const char* phase) {
  eng::World& w = self.world();
  place(self);
  const Real ax = self.x + w.random(40) - 20, ay = self.y + w.random(40) - 20;
  bool anyAtOf[3] = {};
  int which = 0;
  for (const eng::KindRef* ref : {&bpMover, &bpOther, &bpBase}) {
    const eng::KindId k = *ref;
    bool any = false, anyAt = false;
    const Entity* lowest = nullptr;
    Real nearest = 1e10;
    const eng::BBox box = self.bbox(), boxAt = self.bboxAt(ax, ay);
    for (const Entity* e : gAll) {
      if (!counts(e, self, k)) continue;
      const eng::BBox b = e->bbox();
      any = any || box.overlaps(b);
      if (boxAt.overlaps(b)) {
        anyAt = true;
        if (!lowest || e->id() < lowest->id()) lowest = e;
      }
      nearest = std::min(nearest, gap(box, b));
    }
    ++gProbes;
    gHits += any ? 1 : 0;
    const std::string where = std::string(phase) + " frame " + std::to_string(w.frameNumber()) + " kind " + ref->name();
    if (w.overlaps(self, k) != any) gMismatches.push_back(where + ": overlaps");
    if (w.overlapsAt(self, ax, ay, k) != anyAt) gMismatches.push_back(where + ": overlapsAt");
    anyAtOf[which++] = anyAt;
    const Entity* found = w.overlapAt(self, ax, ay, k);
    if (found != lowest) gMismatches.push_back(where + ": overlapAt");
    if (w.distanceTo(self, k) != nearest)
      gMismatches.push_back(where + ": distanceTo " + std::to_string(w.distanceTo(self, k)) + " vs " +
                            std::to_string(nearest));
    // At the nearest gap itself, just beyond it, and at a few others.
    for (const Real d : {nearest, std::nextafter(nearest, 2e10), Real{48}, w.random(100)}) {
      if (w.withinDistance(self, k, d) != (nearest < d)) {
        gMismatches.push_back(where + ": withinDistance " + std::to_string(d));
      }
    }
  }
  const std::string where = std::string(phase) + " frame " + std::to_string(w.frameNumber());
  if (w.overlapsAnyAt(self, ax, ay, {bpMover, bpOther}) != (anyAtOf[0] || anyAtOf[1]))
    gMismatches.push_back(where + ": overlapsAnyAt mover, other");
  if (w.overlapsAnyAt(self, ax, ay, {bpOther, bpMover}) != (anyAtOf[0] || anyAtOf[1]))
    gMismatches.push_back(where + ": overlapsAnyAt other, mover");
}

class Base : public eng::Behaviour {};

// Jumps somewhere else now and then, by itself.
class Mover : public Base {
 public:
  void onStep(Entity& e) override {
    if (e.world().random(4) < 1) place(e);
  }
};

class Other : public Base {
 public:
  void onStep(Entity& e) override {
    if (e.world().random(8) < 1) e.xScale = e.xScale > 1 ? 1 : 3;  // a wider box where it stands
  }
};

// Moves entities it gets from the world, spawns, destroys and changes kinds,
// probing in between.
class Pusher : public eng::Behaviour {
 public:
  void onCreate(Entity& e) override { e.alarm[0] = 1; }
  // The first test of a frame builds the grid afresh; an entity handed out
  // before it and moved after it must still be seen where it went.
  void onAlarm(Entity& self, int) override {
    self.alarm[0] = 1;
    eng::World& w = self.world();
    const auto pick = static_cast<std::size_t>(w.random(static_cast<Real>(gHandles.size())));
    Entity* g = w.get(gHandles[std::min(pick, gHandles.size() - 1)]);
    probe(self, "alarm, first test");
    if (g) place(*g);
    probe(self, "alarm, after the first test");
  }
  void onStep(Entity& self) override {
    eng::World& w = self.world();
    if (Entity* f = w.first(bpMover)) place(*f);
    probe(self, "after first");
    if (Entity* n = w.nearest(bpBase, w.random(kRoomW), w.random(kRoomH))) place(*n);
    probe(self, "after nearest");
    const auto pick = static_cast<std::size_t>(w.random(static_cast<Real>(gHandles.size())));
    if (Entity* g = w.get(gHandles[std::min(pick, gHandles.size() - 1)])) {
      place(*g);
      probe(self, "after get");
      place(*g);  // held across a test and moved again
    }
    probe(self, "after get, moved again");
    int nth = static_cast<int>(w.random(20));
    w.forEach(bpOther, [&](Entity& o) {
      if (nth-- == 0) place(o);
    });
    probe(self, "after forEach");
    Entity& s = made(w.spawn(w.random(2) < 1 ? bpMover : bpOther, 0, 0));
    place(s);
    probe(self, "after spawn");
    if (Entity* d = w.nearest(bpMover, w.random(kRoomW), w.random(kRoomH))) w.destroy(*d);
    probe(self, "after destroy");
    if (Entity* c = w.nearest(bpMover, w.random(kRoomW), w.random(kRoomH))) w.changeInto(*c, bpOther);
    if (Entity* c = w.nearest(bpOther, w.random(kRoomW), w.random(kRoomH))) w.changeInto(*c, bpMover);
    probe(self, "after changes");
  }
};

// Drifts, looks for its own kind through the grid, and now and then gives its
// place to a new one somewhere else (whose record is often its own, reused).
class Churner : public eng::Behaviour {
 public:
  void onStep(Entity& e) override {
    eng::World& w = e.world();
    e.hSpeed = w.random(6) - 3;
    e.vSpeed = w.random(6) - 3;
    if (w.overlaps(e, bpChurner)) ++gHits;
    if (w.random(8) < 1) {
      w.destroy(e);
      place(w.spawn(bpChurner, 0, 0));
    }
  }
};

class Prober : public eng::Behaviour {
 public:
  void onCreate(Entity& e) override { e.alarm[0] = 1; }
  void onAlarm(Entity& e, int) override {
    probe(e, "alarm");
    e.alarm[0] = 1;
  }
  void onStep(Entity& e) override { probe(e, "step"); }
  void onDraw(Entity& e) override { probe(e, "draw"); }
};

// What the contact handlers did, in order: the run with the grid and the run
// walking every kind's list must write the same lines.
std::vector<std::string> gContactLog;

void logContact(const char* what, Entity& self, Entity& other) {
  gContactLog.push_back(std::string(what) + " " + std::to_string(self.id()) + " " + std::to_string(other.id()) +
                        " at " + std::to_string(self.x) + "," + std::to_string(other.x));
}

class ContactBase : public eng::Behaviour {};

// Meets every entity of the family it overlaps, and now and then moves
// itself or its partner, spawns next to itself, destroys the partner or
// changes its kind, all while its contacts are still being tested.
class Swarm : public ContactBase {
 public:
  void onStep(Entity& e) override {
    eng::World& w = e.world();
    e.hSpeed = w.random(4) - 2;
    e.vSpeed = w.random(4) - 2;
    if (e.x < -20 || e.x > 320 || e.y < -20 || e.y > 220) {
      e.x = w.random(300);
      e.y = w.random(200);
    }
  }
  void contacts(eng::Contacts& c) override { c.on(bcBase, &Swarm::meet); }
  void meet(Entity& self, Entity& other) {
    logContact("swarm", self, other);
    eng::World& w = self.world();
    const Real roll = w.random(100);
    if (roll < 10) {
      other.x += w.random(40) - 20;
    } else if (roll < 15) {
      self.x += w.random(40) - 20;
    } else if (roll < 18) {
      w.spawn(bcSwarm, self.x + 4, self.y + 4);
    } else if (roll < 20) {
      w.destroy(other);
    } else if (roll < 22) {
      w.changeInto(other, other.kind() == bcSwarm.id() ? bcOther : bcSwarm);
    } else if (roll < 23) {
      w.changeInto(self, bcOther);
    }
  }
};

class Bystander : public ContactBase {
 public:
  void contacts(eng::Contacts& c) override { c.on(bcSwarm, &Bystander::meet); }
  void meet(Entity& self, Entity& other) {
    logContact("other", self, other);
    if (self.world().random(10) < 1) self.y += 8;
  }
};

class BroadPhaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    eng::Sprite box;
    box.name = "sBroadPhaseBox";
    box.width = box.height = 16;
    box.originX = box.originY = 8;
    box.maskLeft = box.maskTop = 2;
    box.maskRight = box.maskBottom = 14;
    box.speed = 0;
    box.frames.assign(1, std::vector<eng::Rgba>(256, 0xffffffff));
    catalogue().assets.addSprite(box);
    eng::Kinds& k = catalogue().kinds;
    k.add<Base>("bpBase", {.sprite = "sBroadPhaseBox"});
    k.add<Mover>("bpMover", {.parent = "bpBase", .sprite = "sBroadPhaseBox"});
    k.add<Other>("bpOther", {.parent = "bpBase", .sprite = "sBroadPhaseBox"});
    k.add<Pusher>("bpPusher", {.sprite = "sBroadPhaseBox"});
    k.add<Prober>("bpProber", {.sprite = "sBroadPhaseBox"});
    k.add<Churner>("bpChurner", {.sprite = "sBroadPhaseBox"});
    k.add<ContactBase>("bcBase", {.sprite = "sBroadPhaseBox"});
    k.add<Swarm>("bcSwarm", {.parent = "bcBase", .sprite = "sBroadPhaseBox"});
    k.add<Bystander>("bcOther", {.parent = "bcBase", .sprite = "sBroadPhaseBox"});
    ASSERT_EQ(catalogue().resolveKinds(), "");
    eng::Room r;
    r.name = "bpRoom";
    r.width = kRoomW;
    r.height = kRoomH;
    catalogue().assets.addRoom(std::move(r));
  }
  void SetUp() override {
    gAll.clear();
    gHandles.clear();
    gProbes = gHits = 0;
    gMismatches.clear();
  }
  void TearDown() override {
    gAll.clear();
    gHandles.clear();
  }
  eng::Catalogue::Use inUse_{catalogue()};  // the kind constants name the tests' kinds
  sbtest::TempDir dir_;
};

// Many entities of each kind (the grid) and a few (a walk over the kind's
// entities, with the boxes kept from test to test).
TEST_F(BroadPhaseTest, EveryTestInAFrameAgreesWithAWalkOverAllEntities) {
  for (const auto& [seed, movers] : {std::pair{1u, 150}, {2u, 150}, {3u, 150}, {4u, 20}, {5u, 30}}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(movers) + " movers");
    SetUp();
    eng::WorldConfig c;
    c.dataDir = dir_.str();
    c.seed = seed;
    eng::World w(catalogue(), c);
    w.launch("bpRoom");
    w.rng().seed(seed);
    // Enough of each kind that the tests go through the grid.
    for (int i = 0; i < movers; ++i) place(made(w.spawn(i % 3 ? bpMover : bpOther, 0, 0)));
    for (int i = 0; i < 3; ++i) made(w.spawn(bpPusher, 0, 0));
    for (int i = 0; i < 3; ++i) made(w.spawn(bpProber, 0, 0));
    for (int f = 0; f < 40; ++f) w.frame();
    EXPECT_GT(gProbes, 40 * 3 * 3 * 3);
    ASSERT_TRUE(gMismatches.empty()) << gMismatches.size() << " mismatches, the first: " << gMismatches.front();
    if (movers >= 48) {  // fewer meet too seldom to count on
      EXPECT_GT(gHits, gProbes / 20) << "the probes must find something now and then to mean anything";
    }
  }
}

TEST_F(BroadPhaseTest, TestsBetweenFramesSeeEntitiesMovedByHand) {
  eng::WorldConfig c;
  c.dataDir = dir_.str();
  eng::World w(catalogue(), c);
  w.launch("bpRoom");
  std::vector<Entity*> movers;
  for (int i = 0; i < 120; ++i) {
    Entity& e = w.spawn(bpMover, 1000 + 20 * i, 1000);
    movers.push_back(&e);
  }
  Entity& probe = w.spawn(bpProber, 100, 100);
  w.frame();
  probe.x = probe.y = 100;
  EXPECT_FALSE(w.overlaps(probe, bpMover));
  movers[57]->x = 104;
  movers[57]->y = 96;
  EXPECT_TRUE(w.overlaps(probe, bpMover));
  EXPECT_EQ(w.overlapAt(probe, probe.x, probe.y, bpMover), movers[57]);
  EXPECT_DOUBLE_EQ(w.distanceTo(probe, bpMover), 0);
  movers[57]->x = 130;
  EXPECT_FALSE(w.overlaps(probe, bpMover));
  EXPECT_DOUBLE_EQ(w.distanceTo(probe, bpMover), 18);  // 130 - 6 - (100 + 6)
}

// The grid is kept from one look to the next and files again only what left
// its cells: what it holds must stay what the live entities cover, however
// many have died and had their records reused.
TEST_F(BroadPhaseTest, TheKeptGridHoldsOnlyTheLiveEntities) {
  eng::WorldConfig c;
  c.dataDir = dir_.str();
  c.seed = 5;
  eng::World w(catalogue(), c);
  w.launch("bpRoom");
  w.rng().seed(5);
  for (int i = 0; i < 150; ++i) place(w.spawn(bpChurner, 0, 0));
  for (int f = 0; f < 400; ++f) w.frame();
  EXPECT_EQ(w.entityCount(), 150);
  EXPECT_GT(gHits, 400) << "the churners must meet through the grid for the test to mean anything";
  // A 12 px box covers at most two columns and two rows of 32 px cells.
  EXPECT_GE(w.broadPhase().entries(), 150u);
  EXPECT_LE(w.broadPhase().entries(), 4u * 150u);
  EXPECT_LE(w.broadPhase().usedCells(), w.broadPhase().cellCount());
}

// The contact phase against a kind with many entities goes through the grid;
// the handlers must still run for the same pairs, in the same order, as when
// every list is walked, whatever they do to the entities in between.
TEST_F(BroadPhaseTest, ContactsThroughTheGridComeDueInTheOrderOfTheLists) {
  auto play = [&](int broadPhaseAbove) {
    gContactLog.clear();
    eng::WorldConfig c;
    c.dataDir = dir_.str();
    c.seed = 9;
    c.broadPhaseAbove = broadPhaseAbove;
    eng::World w(catalogue(), c);
    w.launch("bpRoom");
    w.rng().seed(9);
    for (int i = 0; i < 160; ++i) w.spawn(i % 5 ? bcSwarm : bcOther, w.random(300), w.random(200));
    for (int f = 0; f < 30; ++f) w.frame();
    std::vector<std::string> log = gContactLog;
    std::string end;
    w.forEachEntity([&](Entity& e) {
      end += std::to_string(e.id()) + ":" + w.kinds().info(e.kind()).name + "@" + std::to_string(e.x) + "," +
             std::to_string(e.y) + " ";
    });
    log.push_back(end);
    return log;
  };
  const std::vector<std::string> walked = play(1 << 30);
  const std::vector<std::string> gridded = play(48);
  ASSERT_GT(walked.size(), 1000u) << "the entities must meet often for the comparison to mean anything";
  ASSERT_EQ(gridded.size(), walked.size());
  for (std::size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(gridded[i], walked[i]) << "line " << i;
}

}  // namespace
