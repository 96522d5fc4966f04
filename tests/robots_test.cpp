// The robots (spark gates, crush pairs, cargo robots), played headless in a
// level cleared down to the controller (and the balloon where it matters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/assets.h"
#include "engine/world.h"
#include "hazards/robots.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;
namespace k = sb::k;

// Several expected values come from these two: 568 / 16 is 35.5, so the right edge is not on the
// 16 grid, and a position worked out from kW can shift by up to 8 when it is snapped. The tests
// allow for that in their bounds.
constexpr Real kW = 568;  // every level room is 568 x 320
constexpr Real kH = 320;

// A level with nothing in it but the controller and, unless asked otherwise,
// the balloon: unpaused, the scroll at 0 and no power-up dice. Without a
// balloon the robots read the player's position the test gives them.
class Level {
 public:
  // The settings go in before the closing frame, so that frame already runs unpaused, with the
  // scroll stopped. It has to run here: entities removed by clearLevel would otherwise still be
  // around when a test takes its first counts. The huge dice timer keeps a power-up from turning
  // up in the middle of a test.
  explicit Level(std::uint64_t seed = 1, bool keepBalloon = false) : g_("Level1", seed) {
    sbtest::clearLevel(world(), {}, keepBalloon);
    g_.controller().powerUpDiceSpawnTimer = 1e9;
    state().paused = 0;
    state().levelSpeed = 0;
    state().playerX = -1000;  // far from every robot
    state().playerY = 160;
    g_.frames(1);  // sweep the removed entities
  }
  eng::World& world() { return g_.world(); }
  sb::GameState& state() { return g_.state(); }
  void frames(int n) { g_.frames(n); }
  // The position is written again after the spawn because creation code may choose its own: a
  // cargo robot spawned at (0, 0) starts beyond the right edge. Partners that creation spawns are
  // not moved along, so a test that cares where they stand sets them itself.
  Entity& put(const eng::KindRef& kind, Real x, Real y) {
    Entity& e = world().spawn(kind, x, y);
    e.x = x;
    e.y = y;
    return e;
  }
  // The entity is spawned at the origin and then moved, so its start position stays (0, 0)
  // although it now overlaps the target. No frame runs here; the contact is first seen in the next
  // call to frames.
  Entity& putOn(const eng::KindRef& kind, const Entity& target) {
    Entity& e = put(kind, 0, 0);
    sbtest::centreOn(e, target);
    return e;
  }
  Entity* first(const eng::KindRef& kind) { return world().first(kind); }
  int count(const eng::KindRef& kind) { return world().count(kind); }
  int soundCalls(const std::string& call, const std::string& sound) { return sbtest::soundCalls(world(), call, sound); }

 private:
  sbtest::Game g_;
};

// Measured between the boxes, not the positions: a spark top at y 64 and its bottom at y 264 are
// 200 apart but give a gap of 170.
Real gap(eng::World& w, Entity& a, const eng::KindRef& other) { return w.distanceTo(a, other); }
// Also read after a crush top has turned into a spark top, to see that the change left the value
// at 0.
Real crushOf(Entity& e) { return e.data<sb::CrushData>().crush; }
Real midpointOf(Entity& e) { return e.data<sb::MidpointData>().midpoint; }
// Compares v / 16 with its nearest whole number: 624 gives 39 and passes, 616 gives 38.5 and
// fails. The small tolerance takes up rounding in the division.
bool onGrid(Real v) { return std::fabs(v / 16 - std::round(v / 16)) < 1e-9; }

// ---- contact with the balloon ----

TEST(Robots, EveryRobotAndTheSparkPopTheBalloonAndCountTheirFamilysDeath) {
  struct Row {
    const eng::KindRef* kind;
    const eng::KindRef* top;  // a top it needs in the room, out of the way
    Real sb::GameState::*counter;
  };
  const Row table[] = {
      {&k::oSparkRobotTop, nullptr, &sb::GameState::sparkbotDeaths},
      {&k::oSparkRobotBottom, &k::oSparkRobotTop, &sb::GameState::sparkbotDeaths},
      {&k::oEnemySparkball, nullptr, &sb::GameState::sparkbotDeaths},
      {&k::oSpikeRobotTop, nullptr, &sb::GameState::crushbotDeaths},
      {&k::oSpikeRobotBottom, &k::oSpikeRobotTop, &sb::GameState::crushbotDeaths},
      {&k::oCargoRobot, nullptr, &sb::GameState::cargobotDeaths},
  };
  // A fresh level for each row, since the contact destroys the balloon. A bottom robot also needs
  // a top in the room, or it would remove itself at its first running step before the contact
  // could be judged.
  for (const Row& row : table) {
    SCOPED_TRACE(row.kind->name());
    Level lv(1, true);
    eng::World& w = lv.world();
    if (row.top) lv.put(*row.top, 450, 40);
    Entity& hazard = lv.putOn(*row.kind, *lv.first(k::oBalloon));
    // The partners a top spawned stay clear of the balloon.
    const eng::KindId keep = row.top ? row.top->id() : eng::kNone;
    // With the partners gone, the hazard under test is the one thing touching the balloon, so the
    // death can be put down to it. Where the row names no top, keep is kNone and the hazard's own
    // partners go as well.
    w.forEachEntity([&](Entity& e) {
      if (&e != &hazard && e.kind() != k::oController && e.kind() != k::oBalloon && e.kind() != keep) w.destroy(e);
    });
    const sb::GameState before = lv.state();
    // Drops the calls made while the level was set up, so the sound counts below cover just the
    // frame of the contact.
    w.takeSoundCalls();
    lv.frames(1);
    EXPECT_FALSE(w.exists(k::oBalloon));
    EXPECT_TRUE(w.exists(k::oBalloonDestroyed));
    EXPECT_EQ(lv.state().*row.counter, before.*row.counter + 1);
    // The sum is compared with 1 and not with an earlier total, so it relies on a new level
    // starting with these counters at 0. It catches a contact that counts for two families at
    // once.
    const Real others = lv.state().spikeDeaths + lv.state().salmonDeaths + lv.state().endoloonDeaths +
                        lv.state().meteorDeaths + lv.state().sparkbotDeaths + lv.state().crushbotDeaths +
                        lv.state().cargobotDeaths;
    EXPECT_EQ(others, 1) << "one death, counted once";
    EXPECT_EQ(lv.soundCalls("playSound", "snd_hit"), 1);
    EXPECT_EQ(lv.soundCalls("stopSound", "bgm_balloon"), 0);
  }
}

// ---- changing family ----

TEST(Robots, ARoomsSparkTopRunsACrushPairInAboutHalfOfItsStarts) {
  int changed = 0;
  constexpr int kRuns = 60;
  for (std::uint64_t seed = 1; seed <= kRuns; ++seed) {
    sbtest::Game g("Level7", seed);
    eng::World& w = g.world();
    // The sum covers both families because the change may already have happened by the time the
    // room is up; a plain count of spark tops would fail in about half of the seeds.
    ASSERT_EQ(w.count(k::oSparkRobotTop) + w.count(k::oSpikeRobotTop), 1) << "the seventh level places one top";
    // Whichever it became, what its creation spawned is there.
    EXPECT_EQ(w.count(k::oSparkRobotBottom), 1);
    EXPECT_EQ(w.count(k::oEnemySparkball), 1);
    if (!w.exists(k::oSpikeRobotTop)) continue;
    ++changed;
    EXPECT_EQ(w.count(k::oSpikeRobotBottom), 1) << "the crush top spawned its own bottom";
    // Its first running step: the spark bottom has no top and goes, the
    // spark rises on alone.
    w.destroyAll(k::oCargoRobot);
    // The cargo robot is removed first because it can crash into a spark or set off crush robots.
    // The tap starts the run, so the bottom's check for a top happens here.
    g.tapOn(k::oStart);
    EXPECT_EQ(w.count(k::oSparkRobotBottom), 0);
    ASSERT_EQ(w.count(k::oEnemySparkball), 1);
    Entity* spark = w.first(k::oEnemySparkball);
    // Read after the tap, so the start-up movement is left out: three frames at 1.5 make the 4.5
    // expected below.
    const Real y = spark->y;
    g.frames(3);
    EXPECT_NEAR(spark->y, y - 4.5, 1e-9) << "still lethal, it rises at 1.5 pixels a frame";
  }
  // Both bounds are exclusive: with 60 runs they are 18 and 42, so 19 to 41 changes pass. The
  // seeds are fixed, so the count is the same on each run; it moves only when the game draws its
  // random numbers differently.
  EXPECT_GT(changed, kRuns * 3 / 10);
  EXPECT_LT(changed, kRuns * 7 / 10);
}

TEST(Robots, ATopRobotThatReEntersChangesFamilyAboutHalfTheTime) {
  int sparkToCrush = 0, crushToSpark = 0;
  constexpr int kRuns = 40;
  for (std::uint64_t seed = 1; seed <= kRuns; ++seed) {
    {
      // First direction, spark to crush. The top is put inside the room and given one frame, so
      // that it has its midpoint and its spark before it is pushed out on the left.
      Level lv(seed);
      eng::World& w = lv.world();
      Entity& top = lv.put(k::oSparkRobotTop, 200, 100);
      lv.frames(1);  // the midpoint is worked out
      const Real midpoint = midpointOf(top);
      ASSERT_NEAR(midpoint, 200, 1e-9);
      Entity* old = lv.first(k::oEnemySparkball);
      ASSERT_NE(old, nullptr);
      // A handle is kept instead of the pointer, since the spark is expected to be gone after the
      // next frame and a handle can then be looked up and give null.
      const eng::Handle oldSpark = old->handle();
      top.x = -64;
      lv.frames(1);
      // xPrevious is the position the step chose, before the frame's speed is added, so the bounds
      // hold whatever the scroll does. Here they run from 616 to 696, and with the grid check that
      // leaves 624, 640, 656, 672 and 688.
      EXPECT_GE(top.xPrevious, 48 + kW);
      EXPECT_LE(top.xPrevious, 48 + kW + 80);
      EXPECT_TRUE(onGrid(top.xPrevious));
      EXPECT_GE(top.yPrevious, 32);
      EXPECT_LE(top.yPrevious, 128);
      // The spark went with its top beyond the right edge: it has left the room.
      EXPECT_EQ(w.get(oldSpark), nullptr);
      // The change of family keeps the same entity, so the reference made before it still serves
      // and only its kind differs.
      if (top.kind() == k::oSpikeRobotTop.id()) {
        ++sparkToCrush;
        EXPECT_EQ(w.count(k::oSpikeRobotBottom), 1);
        lv.frames(1);
        EXPECT_EQ(w.count(k::oEnemySparkball), 0) << "no spark top is left to make a new one";
      } else {
        EXPECT_EQ(w.count(k::oSpikeRobotBottom), 0);
        lv.frames(1);
        Entity* spark = lv.first(k::oEnemySparkball);
        ASSERT_NE(spark, nullptr) << "a top waiting beyond the right edge makes a new spark";
        EXPECT_EQ(spark->x, top.x);
        EXPECT_EQ(spark->y, top.y);
      }
    }
    {
      // Second direction, crush to spark. The seed is shifted by 1000 so that this half does not
      // draw the same random numbers as the first half.
      Level lv(seed + 1000);
      eng::World& w = lv.world();
      Entity& top = lv.put(k::oSpikeRobotTop, -64, 100);
      // Starts as a closing robot, so that the check for 0 below shows that re-entering clears it.
      top.data<sb::CrushData>().crush = 1;
      lv.frames(1);
      EXPECT_GE(top.xPrevious, 48 + kW);
      EXPECT_LE(top.xPrevious, 48 + kW + 80);
      EXPECT_EQ(top.yPrevious, 32) << "placed at 16, raised to 32 by the clamp";
      EXPECT_EQ(top.vSpeed, 0);
      EXPECT_EQ(crushOf(top), 0);
      if (top.kind() == k::oSparkRobotTop.id()) {
        ++crushToSpark;
        EXPECT_EQ(w.count(k::oSparkRobotBottom), 1) << "the new spark top spawned its partners";
      }
    }
  }
  // With 40 runs the exclusive bounds are 10 and 30, the same in both directions.
  EXPECT_GT(sparkToCrush, kRuns * 25 / 100);
  EXPECT_LT(sparkToCrush, kRuns * 75 / 100);
  EXPECT_GT(crushToSpark, kRuns * 25 / 100);
  EXPECT_LT(crushToSpark, kRuns * 75 / 100);
}

// ---- spark gate ----

TEST(SparkGate, NarrowsAroundTheBalloonsHeightAndOpensOutsideTheBand) {
  struct Row {
    const char* what;
    Real x, topY, bottomY, playerY;
    int move;  // +1 the gate closes, -1 it opens, 0 it holds
  };
  // A top at 64 and a bottom at 264: gap 170, middle 164.
  const Row table[] = {
      {"at the middle", 300, 64, 264, 164, 1},        {"60 below the middle", 300, 64, 264, 224, 1},
      {"30 above the middle", 300, 64, 264, 134, 1},  {"70 below the middle", 300, 64, 264, 234, -1},
      {"40 above the middle", 300, 64, 264, 124, -1}, {"a gap under 32", 300, 64, 114, 89, -1},
      {"a gap of 50", 300, 64, 144, 104, 0},          {"beyond the right edge", kW + 10, 64, 264, 164, 0},
  };
  // The rows bracket the band without fixing its edges: the gate closes with the player 60 below
  // or 30 above the middle, and opens at 70 below or 40 above. Gap size matters too: bottom at 114
  // gives a gap of 20, which opens, and bottom at 144 gives 50, which holds, though the player is
  // at the middle in both.
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Level lv;
    eng::World& w = lv.world();
    Entity& top = lv.put(k::oSparkRobotTop, row.x, row.topY);
    Entity& bottom = *lv.first(k::oSparkRobotBottom);
    bottom.y = row.bottomY;
    w.destroyAll(k::oEnemySparkball);
    lv.state().playerY = row.playerY;
    lv.frames(1);
    EXPECT_NEAR(top.y, row.topY + 0.1 * row.move, 1e-9);
    EXPECT_NEAR(bottom.y, row.bottomY - 0.1 * row.move, 1e-9);
  }
}

TEST(SparkGate, ClosesOnTheBalloonUntilTheGapIsAtMost64AndOpensWhenItLeaves) {
  Level lv;
  eng::World& w = lv.world();
  Entity& top = lv.put(k::oSparkRobotTop, 300, 64);
  w.destroyAll(k::oEnemySparkball);
  lv.state().playerY = 164;
  // The halves close 0.1 each, so 800 frames can take up to 160 pixels off the gap. As the gap
  // shrinks by 0.2 a frame, it ends just under 64 and the lower bound of 63 leaves room to spare.
  lv.frames(800);
  const Real closed = gap(w, top, k::oSparkRobotBottom);
  EXPECT_LE(closed, 64);
  EXPECT_GE(closed, 63);
  lv.frames(100);
  EXPECT_NEAR(gap(w, top, k::oSparkRobotBottom), closed, 1e-9) << "it holds";
  // Well above the band, so the gate opens: 100 frames at 0.2 add 20. The tolerance is wider than
  // elsewhere because rounding builds up over the repeated additions of 0.1.
  lv.state().playerY = 20;
  lv.frames(100);
  EXPECT_NEAR(gap(w, top, k::oSparkRobotBottom), closed + 20, 1e-6) << "0.1 a frame each, apart";
}

TEST(SparkGate, TheSparkShuttlesInItsTopsColumnTurningWithinEightPixelsOfEachRobot) {
  Level lv;
  eng::World& w = lv.world();
  lv.state().levelSpeed = -0.2;
  Entity& top = lv.put(k::oSparkRobotTop, 400, 64);
  Entity& bottom = *lv.first(k::oSparkRobotBottom);
  Entity& spark = *lv.first(k::oEnemySparkball);
  int topTurns = 0, bottomTurns = 0;
  // A speed of exactly 1 or -1 marks a turn, as the spark otherwise travels at 1.5 either way. The
  // scroll of -0.2 carries the gate about 120 pixels over the 600 frames, from x 400 to about 280,
  // so it stays in the room throughout.
  for (int i = 0; i < 600; ++i) {
    lv.frames(1);
    ASSERT_TRUE(spark.alive());
    EXPECT_EQ(spark.xPrevious, top.xPrevious) << "frame " << i;
    const Real v = spark.vSpeed;
    EXPECT_TRUE(v == -1.5 || v == 1.5 || v == 1 || v == -1) << v;
    if (v == 1) {
      ++topTurns;
      // By now the spark has already moved by its new speed. Taking vSpeed off again gives the box
      // as it was when the turn was decided, and the 8 is the distance at which it turns.
      EXPECT_LT(spark.bbox().top - spark.vSpeed - 8, top.bbox().bottom);
    }
    if (v == -1) {
      ++bottomTurns;
      EXPECT_GT(spark.bbox().bottom - spark.vSpeed + 8, bottom.bbox().top);
    }
    EXPECT_GT(spark.bbox().top, top.bbox().top);
    EXPECT_LT(spark.bbox().bottom, bottom.bbox().bottom);
  }
  EXPECT_GE(topTurns, 2);
  EXPECT_GE(bottomTurns, 2);
  EXPECT_EQ(w.count(k::oEnemySparkball), 1);
}

TEST(SparkGate, ASparkOnItsOwnIsPutBackInOrRemovedAtTheEdges) {
  struct Row {
    const char* what;
    Real x, y;
    bool madeThere;  // else it was inside and has just moved there
    bool kept;
    Real xAfterStep, yAfterStep;
  };
  // The rows at y -33 and y -20 sit on either side of the limit of 32: further out than that the
  // spark is put back at (500, 284), nearer it is removed. The expected positions are read only
  // for sparks that are kept.
  const Row table[] = {
      {"inside", 100, 100, false, true, 100, 100},
      {"more than 32 above", 100, -33, false, true, 500, kW / 2},
      {"more than 32 below", 100, kH + 33, false, true, 500, kW / 2},
      {"just above the top edge", 100, -20, false, false, 100, -20},
      {"beyond the left edge", -40, 100, false, false, -40, 100},
      {"made beyond the right edge, on its way in", kW + 40, 100, true, true, kW + 40, 100},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Level lv;
    // A spark made outside is spawned at the row's position; the others are spawned at (100, 100)
    // and then moved, so they start inside the room. The two lines after this leave the first sort
    // where it is.
    Entity& spark = lv.put(k::oEnemySparkball, row.madeThere ? row.x : 100, row.madeThere ? row.y : 100);
    spark.x = row.x;
    spark.y = row.y;
    lv.frames(1);
    EXPECT_EQ(spark.alive(), row.kept);
    if (row.kept) {
      EXPECT_EQ(spark.xPrevious, row.xAfterStep);
      EXPECT_EQ(spark.yPrevious, row.yAfterStep);
      EXPECT_EQ(spark.vSpeed, -1.5) << "with no top it rises";
    }
  }
}

TEST(SparkGate, AWaitingTopKeepsOneSparkWithItAndItsBottomUnderIt) {
  Level lv;
  eng::World& w = lv.world();
  lv.state().levelSpeed = -0.5;
  Entity& top = lv.put(k::oSparkRobotTop, kW + 100, 64);
  // The bottom starts 70 pixels to the left of its top, so the equality at the end shows that it
  // was brought under it. At a scroll of -0.5 the 31 frames cover 15.5 pixels, so the top, put at
  // 668, is still beyond 568 when they end.
  Entity& bottom = *lv.first(k::oSparkRobotBottom);
  bottom.x = kW + 30;
  w.destroyAll(k::oEnemySparkball);
  lv.frames(1);
  ASSERT_EQ(w.count(k::oEnemySparkball), 1);
  // A count of 1 would also hold if the spark were removed and made again each frame; comparing
  // ids rules that out.
  const std::uint32_t id = w.first(k::oEnemySparkball)->id();
  EXPECT_EQ(w.first(k::oEnemySparkball)->xStart, top.xPrevious);
  lv.frames(30);
  ASSERT_EQ(w.count(k::oEnemySparkball), 1);
  EXPECT_EQ(w.first(k::oEnemySparkball)->id(), id) << "the same spark, kept beyond the right edge";
  EXPECT_EQ(bottom.xPrevious, top.xPrevious) << "the bottom waits under its top";
}

// Partly inside counts as inside, and just touching an edge does not: a box from x -10 to 0 is
// outside, one from -10 to 1 is inside if its height overlaps the room too.
bool insideRoom(const Entity& e) {
  const eng::BBox b = e.bbox();
  return b.right > 0 && b.bottom > 0 && b.left < kW && b.top < kH;
}

// A spark beyond the right edge that drifts out of the room's height is gone
// for good: it is removed, not put back at (500, 284) in front of the balloon.
TEST(SparkGate, ASparkThatRisesOutOfTheRoomBeyondTheRightEdgeIsRemovedNotPutInside) {
  struct Row {
    const char* what;
    Real topY;
    bool changeFamily;  // the top becomes a crush top once its spark is made
    int sparksAtEnd;
  };
  const Row table[] = {
      // Made at the top's height 8, before the top's clamp lifts it to 32: the
      // spark sits above its top, never turns, and rises away. The waiting top
      // then makes a new one, which stays.
      {"made above its waiting top", 8, false, 1},
      // Its top has changed family: nothing makes a new one.
      {"orphaned by a family change", 64, true, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Level lv;
    eng::World& w = lv.world();
    Entity& top = lv.put(k::oSparkRobotTop, kW + 100, row.topY);
    // The spark that came with the top is dropped so that the one followed below is made by the
    // waiting top, in the frame that comes next.
    w.destroyAll(k::oEnemySparkball);
    lv.frames(1);
    ASSERT_EQ(w.count(k::oEnemySparkball), 1);
    const eng::Handle first = w.first(k::oEnemySparkball)->handle();
    // Done after the spark has been made, which leaves it with no spark top. The change does not
    // remove the spark itself.
    if (row.changeFamily) w.changeInto(top, k::oSpikeRobotTop);
    int removedAt = 0;
    for (int f = 1; f <= 200; ++f) {
      lv.frames(1);
      if (!removedAt && !w.get(first)) removedAt = f;
      // Looks at whatever sparks exist, so a replacement made by the waiting top is held to the
      // same rule as the first one.
      w.forEach(k::oEnemySparkball, [&](Entity& s) { EXPECT_FALSE(insideRoom(s)) << "frame " << f; });
    }
    EXPECT_GT(removedAt, 0) << "the spark that left the room's height";
    // At 1.5 pixels a frame, 120 frames are a climb of 180 pixels, more than enough from y 64 to
    // well above the top edge.
    EXPECT_LT(removedAt, 120);
    EXPECT_EQ(w.count(k::oEnemySparkball), row.sparksAtEnd);
  }
}

// Level 7 played by the autopilot: no spark may jump into the room. One seen
// wholly outside by more than its own size in one frame must not be inside
// in the next (scrolling in moves it far less than its size).
// The long form: SKYBALLOON_SPARK_FRAMES=100000 build/release/skyballoon_tests
//   --gtest_filter='SparkGate.NoSparkJumpsIntoTheRoomInLevel7'
TEST(SparkGate, NoSparkJumpsIntoTheRoomInLevel7) {
  long long frames = 10000;
  // atoll gives 0 for text that is not a number, so such a value, like zero or a negative one,
  // leaves the default. The count applies to each of the four seeds: the default plays 40000
  // frames in all.
  if (const char* v = std::getenv("SKYBALLOON_SPARK_FRAMES"); v && std::atoll(v) > 0) frames = std::atoll(v);
  int sparksSeen = 0, outsideSeen = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    sbtest::Game g("Level7", seed);
    eng::World& w = g.world();
    app::Autopilot pilot;
    std::map<std::uint32_t, eng::BBox> farOut;  // sparks far outside at the end of the last frame
    std::set<std::uint32_t> seen;
    for (long long f = 0; f < frames; ++f) {
      // The room change is applied at once so that the frame below already plays the level. The
      // boxes noted before it belong to the room that was left and would make a new spark look
      // like a jump, so they are dropped.
      if (w.roomName() != "Level7") {  // the autopilot went back to the title: fly this level again
        w.gotoRoom("Level7");
        w.applyPendingRoomChange();
        farOut.clear();
      }
      g.frame(pilot.next(w));
      std::map<std::uint32_t, eng::BBox> now;
      w.forEach(k::oEnemySparkball, [&](Entity& s) {
        const eng::BBox b = s.bbox();
        if (seen.insert(s.id()).second) ++sparksSeen;
        // An entry in farOut means the spark was outside by at least its own size a frame ago.
        // Scrolling cannot bring it inside in one frame from there, so it must have been placed
        // inside.
        if (auto was = farOut.find(s.id()); was != farOut.end() && insideRoom(s)) {
          ADD_FAILURE() << "seed " << seed << " frame " << w.frameNumber() << ": spark " << s.id() << " jumped from ("
                        << was->second.left << ", " << was->second.top << ") to (" << b.left << ", " << b.top << ")";
        }
        const Real sw = b.right - b.left, sh = b.bottom - b.top;
        // For a box 16 wide, a right edge at -16 or less counts as far out, and so does a left
        // edge at 584 or more. A spark nearer than that may drift in normally and is not noted.
        if (b.right <= -sw || b.bottom <= -sh || b.left >= kW + sw || b.top >= kH + sh) {
          now[s.id()] = b;
          ++outsideSeen;
        }
      });
      // The map is replaced, not added to, so an entry lasts one frame and a spark that was
      // removed or came closer drops out of the comparison.
      farOut = std::move(now);
    }
  }
  // These two checks keep the test from passing with nothing to look at. The second number counts
  // one per spark and frame, not separate sparks.
  EXPECT_GT(sparksSeen, 20) << "the fixture: the autopilot met spark gates";
  EXPECT_GT(outsideSeen, 1000) << "the fixture: sparks waited beyond the edges";
}

TEST(SparkGate, ABottomWithoutATopRemovesItselfAtItsFirstRunningStep) {
  for (const eng::KindRef* bottomKind : {&k::oSparkRobotBottom, &k::oSpikeRobotBottom}) {
    SCOPED_TRACE(bottomKind->name());
    Level lv;
    Entity& bottom = lv.put(*bottomKind, 300, 250);
    // Paused before the first frame has run, so the bottom has had no running step yet when the
    // five paused frames begin.
    lv.state().paused = 1;
    lv.frames(5);
    EXPECT_TRUE(bottom.alive()) << "not while paused";
    lv.state().paused = 0;
    lv.frames(1);
    EXPECT_FALSE(lv.world().exists(*bottomKind));
  }
}

// ---- crush pair ----

TEST(CrushPair, ClosesWhenTheBalloonPassesAndStaysShutAtAGapOfFiveOrSix) {
  struct Row {
    Real topY;
    Real shutGap;
  };
  // A crush top's box reaches 31 below its y and the bottom's starts 15 above its own, so the gap
  // is the distance in y less 46. From y 32 and 304 that is 226; closing 4 a frame for 55 frames
  // leaves 6. From y 33 it is 225, which leaves 5. The 120 frames below are therefore ample.
  for (const Row& row : {Row{32, 6}, Row{33, 5}}) {
    SCOPED_TRACE(row.topY);
    Level lv;
    eng::World& w = lv.world();
    Entity& top = lv.put(k::oSpikeRobotTop, 300, 0);
    Entity& bottom = *lv.first(k::oSpikeRobotBottom);
    EXPECT_EQ(bottom.y, kH - 16) << "a crush bottom stands on the bottom edge";
    top.y = row.topY;
    lv.state().playerX = 316;  // between the halves
    lv.frames(1);
    EXPECT_EQ(top.y, row.topY + 2);
    EXPECT_EQ(bottom.y, kH - 16 - 2);
    lv.frames(120);
    EXPECT_EQ(gap(w, top, k::oSpikeRobotBottom), row.shutGap);
    EXPECT_EQ(crushOf(top), 1);
    EXPECT_EQ(crushOf(bottom), 1);
    // The balloon moves off: the pair stays shut.
    lv.state().playerX = -1000;
    const Real topY = top.y, bottomY = bottom.y;
    lv.frames(200);
    EXPECT_EQ(top.y, topY);
    EXPECT_EQ(bottom.y, bottomY);
    EXPECT_EQ(crushOf(top), 1);
    EXPECT_EQ(crushOf(bottom), 1);
    EXPECT_EQ(w.count(k::oExplosion), 0) << "the halves never touched";
  }
}

TEST(CrushPair, EachHalfDrawsBackHoldsOrClosesByTheBalloonsSidewaysDistance) {
  struct Row {
    const char* what;
    Real sideways;  // from the robots' boxes to the balloon's x
    Real crush;
    bool shard;  // a shard on the top half
    Real topDy, bottomDy, crushAfter;
  };
  // Beyond 16 pixels a half draws back by 1, from 6 to 16 it holds, and at 5 it closes by 2 and
  // marks itself as closing. Once marked it closes at whatever distance. A shard stops only the
  // half it touches, so in the last row the bottom still draws back.
  const Row table[] = {
      {"far away", 40, 0, false, -1, 1, 0},
      {"just over 16", 16.5, 0, false, -1, 1, 0},
      {"16 away", 16, 0, false, 0, 0, 0},
      {"10 away", 10, 0, false, 0, 0, 0},
      {"6 away", 6, 0, false, 0, 0, 0},
      {"5 away", 5, 0, false, 2, -2, 1},
      {"far away but closing", 40, 1, false, 2, -2, 1},
      {"far away, a shard on the top", 40, 0, true, 0, 1, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Level lv;
    eng::World& w = lv.world();
    Entity& top = lv.put(k::oSpikeRobotTop, 300, 0);
    Entity& bottom = *lv.first(k::oSpikeRobotBottom);
    // Both heights are clear of the clamps at 32 and 304 and leave a gap of 104, so neither a
    // clamp nor the shut gap can hide the step being measured.
    top.y = 100;
    bottom.y = 250;
    top.data<sb::CrushData>().crush = row.crush;
    bottom.data<sb::CrushData>().crush = row.crush;
    lv.state().playerX = top.bbox().left - row.sideways;
    if (row.shard) lv.putOn(k::oShard, top);
    lv.frames(1);
    EXPECT_EQ(top.yPrevious - 100, row.topDy);
    EXPECT_EQ(bottom.yPrevious - 250, row.bottomDy);
    EXPECT_EQ(crushOf(top), row.crushAfter);
    EXPECT_EQ(crushOf(bottom), row.crushAfter);
    EXPECT_EQ(top.depth, -4);
    EXPECT_EQ(w.count(k::oExplosion), 0);
  }
}

TEST(CrushPair, AHalfThatTouchesTheOtherExplodesAndGoesBackBeyondTheRightEdge) {
  // The touch is tested when each half's handler comes due: the half whose
  // handler runs first is thrown back, and the other no longer touches it.
  for (bool bottomFirst : {false, true}) {
    SCOPED_TRACE(bottomFirst ? "the bottom's handler first" : "the top's handler first");
    Level lv;
    eng::World& w = lv.world();
    // Handlers run in order of creation here, so the order of the two put calls decides which half
    // is tested first. A top brings a bottom of its own; that one is destroyed so that the bottom
    // placed by the test is its only partner.
    Entity* early = bottomFirst ? &lv.put(k::oSpikeRobotBottom, 300, 250) : nullptr;
    Entity& top = lv.put(k::oSpikeRobotTop, 300, 0);
    w.forEach(k::oSpikeRobotBottom, [&](Entity& e) {
      if (&e != early) w.destroy(e);
    });
    if (!early) early = &lv.put(k::oSpikeRobotBottom, 300, 250);
    Entity& bottom = *early;
    top.y = 210;  // its box reaches 241, the bottom's starts at 235
    // Speeds that are not 0, so that the check on the thrown half shows they were cleared.
    top.vSpeed = 1;
    bottom.vSpeed = -1;
    lv.frames(1);
    Entity& thrown = bottomFirst ? bottom : top;
    Entity& stays = bottomFirst ? top : bottom;
    ASSERT_EQ(w.count(k::oExplosion), 1);
    // The range is 696 to 856, with 8 more at the upper end for the snap to the grid. Plain x can
    // be read because the scroll is 0 and nothing else moves the robot sideways.
    EXPECT_GE(thrown.x, 128 + kW);
    EXPECT_LE(thrown.x, 128 + kW + 160 + 8);
    EXPECT_EQ(thrown.y, bottomFirst ? kH - 16 : 32);
    EXPECT_EQ(thrown.vSpeed, 0);
    EXPECT_EQ(stays.x, 300);
  }
}

TEST(CrushPair, ASandbaggedTopKeepsSinkingUntilItMeetsItsBottom) {
  Level lv;
  eng::World& w = lv.world();
  Entity& top = lv.put(k::oSpikeRobotTop, 300, 0);
  Entity& bottom = *lv.first(k::oSpikeRobotBottom);
  top.y = 100;
  Entity& sandbag = lv.putOn(k::oSandbagPowerup, top);
  sandbag.vSpeed = 2;
  lv.frames(1);
  EXPECT_EQ(top.vSpeed, sandbag.vSpeed) << "it takes the sandbag's speed";
  w.destroy(sandbag);
  Real lastY = top.y;
  int frames = 0;
  // The sandbag's speed of 2 less the pixel a half draws back leaves 1 pixel down a frame. The
  // boxes meet when the top is near y 258 (258 + 31 = 304 - 15), roughly 158 frames from y 100,
  // which lies between the 100 expected and the limit of 400.
  for (; frames < 400 && w.count(k::oExplosion) == 0; ++frames) {
    lv.frames(1);
    // Asked again after the frame: in the frame of the explosion the top is thrown back to y 32,
    // which would fail the check that it sinks.
    if (w.count(k::oExplosion) == 0) {
      EXPECT_GT(top.y, lastY) << "sinking, against its own pull back up";
      lastY = top.y;
    }
  }
  ASSERT_EQ(w.count(k::oExplosion), 1);
  EXPECT_GT(frames, 100);
  EXPECT_EQ(top.y, 32);
  EXPECT_EQ(top.vSpeed, 0);
  EXPECT_GE(top.x, 128 + kW);
  EXPECT_LE(top.x, 128 + kW + 160 + 8);
  EXPECT_EQ(bottom.x, 300) << "the bottom, whose handler comes later, no longer touches it";
}

// ---- knock-outs ----

TEST(Robots, SparkBallsAndSandbagsKnockOutOnlyTheHalfTheyTouch) {
  struct Row {
    const eng::KindRef* kind;
    const eng::KindRef* partner;
    Real xLo, xHi, yLo, yHi;  // where it goes, before the snap to the 16 grid
  };
  const Row table[] = {
      {&k::oSparkRobotTop, &k::oSparkBall, 128 + kW, 128 + kW + 320, 8, kH / 2},
      {&k::oSparkRobotTop, &k::oSandbagPowerup, 128 + kW, 128 + kW + 320, 8, kH / 2},
      {&k::oSparkRobotBottom, &k::oSparkBall, kW + 320, kW + 320, 128, 128 + kH},
      {&k::oSparkRobotBottom, &k::oSandbagPowerup, kW + 320, kW + 320, 128, kH - 32},
      {&k::oSpikeRobotTop, &k::oSparkBall, 2 * kW, 2 * kW + 160, 32, 32},
      {&k::oSpikeRobotBottom, &k::oSparkBall, 2 * kW, 2 * kW + 160, kH - 16, kH - 16},
      {&k::oSpikeRobotBottom, &k::oSandbagPowerup, 128 + kW, 128 + kW + 160, kH - 16, kH - 16},
      {&k::oCargoRobot, &k::oSparkBall, 32 + kW, 32 + kW + 160, 0, kH},
      {&k::oCargoRobot, &k::oSandbagPowerup, 128 + kW, 128 + kW + 160, kH - 16, kH - 16},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << row.kind->name() << " and " << row.partner->name());
    // The landing place is drawn at random within the row's range, so several seeds try different
    // spots.
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      Level lv(seed);
      eng::World& w = lv.world();
      Entity* hit = nullptr;
      Entity* other = nullptr;
      if (row.kind == &k::oCargoRobot) {
        hit = &lv.put(k::oCargoRobot, 300, 150);
      } else {
        // A pair: the top near the top edge, the bottom near the bottom.
        const bool spark = row.kind == &k::oSparkRobotTop || row.kind == &k::oSparkRobotBottom;
        Entity& top = lv.put(spark ? k::oSparkRobotTop : k::oSpikeRobotTop, 300, 40);
        Entity& bottom = *lv.first(spark ? k::oSparkRobotBottom : k::oSpikeRobotBottom);
        bottom.y = 260;
        // Leaves the row's partner as the only thing that can knock a robot out, so that exactly
        // one explosion can be expected.
        w.destroyAll(k::oEnemySparkball);
        const bool isTop = row.kind == &k::oSparkRobotTop || row.kind == &k::oSpikeRobotTop;
        hit = isTop ? &top : &bottom;
        other = isTop ? &bottom : &top;
      }
      const Real otherX = other ? other->x : 0, otherY = other ? other->y : 0;
      const Real hx = hit->x, hy = hit->y;
      lv.putOn(*row.partner, *hit);
      lv.frames(1);
      EXPECT_GE(hit->x, row.xLo - 8 - 1);
      EXPECT_LE(hit->x, row.xHi + 8);
      // The cargo robot is excused because it moves 0.2 faster than the scroll: even with the
      // scroll at 0 it has left the grid by the end of the frame. The extra 1 in the lower bound
      // on x leaves room for that drift.
      EXPECT_TRUE(onGrid(hit->x) || row.kind == &k::oCargoRobot) << hit->x;
      EXPECT_GE(hit->y, row.yLo - 8);
      EXPECT_LE(hit->y, row.yHi + 8);
      ASSERT_EQ(w.count(k::oExplosion), 1);
      const Entity* blast = w.first(k::oExplosion);
      EXPECT_NEAR(blast->xStart, hx, 10) << "the explosion is left where it was";
      EXPECT_NEAR(blast->yStart, hy, 10);
      if (other) {
        EXPECT_NEAR(other->x, otherX, 1e-9) << "the other half stays";
        // The half that was not hit still makes its own step in this frame, 0.1 for a spark robot
        // and 1 or 2 for a crush robot, so its height may change a little.
        EXPECT_NEAR(other->y, otherY, 2.5);
      }
    }
  }
}

TEST(CrushPair, ACrushTopTakesASandbagsSpeedInsteadOfBeingKnockedOut) {
  Level lv;
  Entity& top = lv.put(k::oSpikeRobotTop, 300, 0);
  top.y = 100;
  Entity& sandbag = lv.putOn(k::oSandbagPowerup, top);
  sandbag.vSpeed = 1.25;
  lv.frames(1);
  EXPECT_EQ(top.vSpeed, sandbag.vSpeed);
  EXPECT_EQ(top.xPrevious, 300);
  EXPECT_EQ(lv.count(k::oExplosion), 0);
}

// ---- cargo robot ----

TEST(CargoRobot, PassingBetweenACrushPairSetsOffEveryCrushRobot) {
  struct Row {
    Real x, y;
    bool trigger;
  };
  // The first pair stands at x 300. Idle, each half has drawn back a pixel
  // past its clamp when the cargo robot's step comes: the top to y 31, the
  // bottom to 305.
  const Row table[] = {
      {300, 150, true}, {331, 150, true}, {269, 150, true}, {332, 150, false}, {268, 150, false},
      {300, 32, true},  {300, 31, false}, {300, 304, true}, {300, 305, false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << "cargo at " << row.x << ", " << row.y);
    Level lv;
    eng::World& w = lv.world();
    Entity& first = lv.put(k::oSpikeRobotTop, 300, 0);
    first.y = 32;
    Entity& second = lv.put(k::oSpikeRobotTop, 100, 0);
    second.y = 32;
    // Placed after the crush robots so that its step comes after theirs. The rows show that it
    // must be less than 32 to either side of the pair's x and strictly between the two halves in
    // height.
    lv.put(k::oCargoRobot, row.x, row.y);
    lv.frames(1);
    // Counts all four halves, so the second pair at x 100, which the cargo robot does not pass,
    // has to be set off together with the first.
    int set = 0, all = 0;
    for (const eng::KindRef* half : {&k::oSpikeRobotTop, &k::oSpikeRobotBottom}) {
      w.forEach(*half, [&](Entity& e) {
        ++all;
        set += crushOf(e) > 0.5 ? 1 : 0;
      });
    }
    EXPECT_EQ(all, 4);
    EXPECT_EQ(set, row.trigger ? 4 : 0);
  }
}

TEST(CargoRobot, CrashesIntoMeteoritesRobotsAndSparksOnlyInsideTheRoom) {
  struct Row {
    const eng::KindRef* partner;
    Real x;
    bool crashes;
  };
  const Row table[] = {
      {&k::oMeteorite, 300, true},        {&k::oSparkRobotTop, 300, true}, {&k::oEnemySparkball, 300, true},
      {&k::oCargoRobot, 300, true},       {&k::oMeteorite, kW + 8, false}, {&k::oSparkRobotTop, kW + 8, false},
      {&k::oSpikeRobotBottom, 300, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << row.partner->name() << " at " << row.x);
    Level lv;
    eng::World& w = lv.world();
    // A crush bottom with no top in the room would remove itself before the crash, so a top is put
    // well away at x 100. It brings a second bottom, which stays clear as well.
    if (row.partner == &k::oSpikeRobotBottom) lv.put(k::oSpikeRobotTop, 100, 0);
    Entity& cargo = lv.put(k::oCargoRobot, row.x, 150);
    Entity& partner = lv.putOn(*row.partner, cargo);
    // Partners spawned along with a spark top are taken out, apart from the spark when it is the
    // partner under test, so that the crash can come only from the row's own pair.
    w.forEach(k::oSparkRobotBottom, [&](Entity& e) { w.destroy(e); });
    w.forEach(k::oEnemySparkball, [&](Entity& e) {
      if (&e != &partner) w.destroy(e);
    });
    lv.frames(1);
    if (row.crashes) {
      EXPECT_GE(cargo.xPrevious, 180 + kW);
      EXPECT_LE(cargo.xPrevious, 180 + kW + 160);
      // At least one and not exactly one, because what the cargo robot hits may explode too. The
      // first explosion is the one checked, 4 pixels to the right of where the cargo robot stood.
      ASSERT_GE(w.count(k::oExplosion), 1);
      EXPECT_NEAR(w.first(k::oExplosion)->xStart, row.x + 4, 1e-9);
    } else {
      EXPECT_EQ(cargo.xPrevious, row.x);
    }
  }
}

TEST(CargoRobot, StepsClampReEnterAndDodgeSpikeBalls) {
  struct Row {
    const char* what;
    Real x, y;
    const eng::KindRef* partner;
    Real xLo, xHi, yLo, yHi;  // before the snap to the grid
    Real grid;
    bool leavesTemporary;
  };
  const Row table[] = {
      {"in the room", 300, 150, nullptr, 300, 300, 150, 150, 0, false},
      {"too low", 300, kH - 16, nullptr, 300, 300, kH - 64, kH - 64, 0, false},
      {"too high", 300, 0, nullptr, 300, 300, 32, 32, 0, false},
      {"left on the left", -96, 150, nullptr, 32 + kW, 32 + kW + 320, 32, kH - 64, 32, false},
      {"on a spike ball", 300, 150, &k::oSpikeBall, 32 + kW, 32 + kW + 160, 0, kH, 32, false},
      {"on a ghost spike ball", 300, 150, &k::oGhostSpikeball, 32 + kW, 32 + kW + 160, 0, kH, 32, false},
      {"on a temporary spike ball", 300, 150, &k::oSpikeBallTemporary, 32 + kW, 32 + kW + 160, 0, kH, 32, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      Level lv(seed);
      eng::World& w = lv.world();
      lv.state().levelSpeed = -0.5;
      Entity& cargo = lv.put(k::oCargoRobot, row.x, row.y);
      // The spike ball's own speed is cleared so that it is still on the cargo robot when the
      // contact is tested.
      if (row.partner) lv.putOn(*row.partner, cargo).hSpeed = 0;
      lv.frames(1);
      EXPECT_GE(cargo.xPrevious, row.xLo - row.grid / 2);
      EXPECT_LE(cargo.xPrevious, row.xHi + row.grid / 2);
      EXPECT_GE(cargo.yPrevious, row.yLo);
      EXPECT_LE(cargo.yPrevious, row.yHi);
      if (row.grid > 0) {
        // Reads xPrevious because x has already moved by the speed of -0.7 and is off the 32 grid
        // at the end of the frame.
        EXPECT_EQ(std::fmod(cargo.xPrevious, row.grid), 0);
      }
      EXPECT_DOUBLE_EQ(cargo.hSpeed, -0.7) << "0.2 faster than the scroll";
      int left = 0;
      // Goes by start position to tell the two apart: the ball placed by putOn was spawned at (0,
      // 0) and moved, so only one that the cargo robot left behind starts at (300, 150).
      w.forEach(k::oSpikeBallTemporary, [&](Entity& t) { left += t.xStart == 300 && t.yStart == 150 ? 1 : 0; });
      EXPECT_EQ(left, row.leavesTemporary ? 1 : 0) << "a temporary spike ball where it stood";
    }
  }
}

TEST(CargoRobot, ShowsASkullInTheSixthLevelAndItsOwnSpriteElsewhere) {
  struct Row {
    const char* room;
    const char* sprite;
  };
  for (const Row& row : {Row{"Level6", "sSkullSpike"}, Row{"Level7", "sCargoRobot"}}) {
    SCOPED_TRACE(row.room);
    sbtest::Game g(row.room, 2);
    Entity* cargo = g.first(k::oCargoRobot);
    ASSERT_NE(cargo, nullptr) << "the room places a cargo robot";
    EXPECT_EQ(cargo->sprite, sbtest::game().assets.spriteId(row.sprite));
    EXPECT_EQ(cargo->depth, -2);
    EXPECT_GE(cargo->x, 32 + kW) << "it enters from beyond the right edge";
    // Spawned directly and not through Level::put, which would write over the position that
    // creation chose and that the next checks are about.
    Entity& spawned = g.world().spawn(k::oCargoRobot, 0, 0);
    EXPECT_EQ(spawned.sprite, sbtest::game().assets.spriteId(row.sprite));
    EXPECT_TRUE(onGrid(spawned.x) && onGrid(spawned.y)) << "one spawned in a run starts on the 16 grid";
  }
}

}  // namespace
