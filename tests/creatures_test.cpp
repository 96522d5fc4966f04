// The creatures (salmon, rival balloon, meteorite, eye demon, ghost hand),
// played headless in a level cleared down to the controller and the balloon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/assets.h"
#include "engine/world.h"
#include "hazards/creatures.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;
namespace k = sb::k;

// The expected throws are built from these two sizes: 32 + kW = 600 is just past the right edge,
// and 64 + 2 * kW = 1200 is the least distance of the longest throws.
constexpr Real kW = 568;  // every level room is 568 x 320
constexpr Real kH = 320;

// A level with nothing in it but the controller and the balloon: unpaused,
// the scroll at 0 and no power-up dice.
class Level {
 public:
  // Tests that measure a random throw build one Level per seed and collect the smallest and
  // largest result, so the seed must reach the game unchanged.
  explicit Level(std::uint64_t seed = 1, const std::string& room = "Level1") : g_(room, seed) {
    sbtest::clearLevel(world());
    // The timer is set far beyond the few hundred frames a test plays, so no dice turn up in the
    // middle of a measurement.
    g_.controller().powerUpDiceSpawnTimer = 1e9;
    // These are only starting values. Tests that need a pause or a scroll set them again after
    // construction and before the first frame.
    state().paused = 0;
    state().levelSpeed = 0;
  }
  eng::World& world() { return g_.world(); }
  sb::GameState& state() { return g_.state(); }
  sb::Controller::Data& controller() { return g_.controller(); }
  // Looked up afresh on each call, so a test that destroys the balloon must not go on using a
  // pointer or reference it took earlier.
  Entity* balloon() { return world().first(k::oBalloon); }
  void frames(int n) { g_.frames(n); }
  // An entity of `kind` at (x, y), whatever place it chose for itself.
  Entity& put(const eng::KindRef& kind, Real x, Real y) {
    // Spawning runs the kind's creation code, which may move the entity: a rival balloon, for one,
    // places itself beyond the right edge. Writing x and y afterwards overrides that. Tests of the
    // chosen place itself call spawn directly.
    Entity& e = world().spawn(kind, x, y);
    e.x = x;
    e.y = y;
    return e;
  }
  // Creates the overlap that a contact test needs. The target must already stand at its final
  // position, because the new entity is centred on it once and does not follow it.
  Entity& putOn(const eng::KindRef& kind, const Entity& target) {
    Entity& e = put(kind, 0, 0);
    sbtest::centreOn(e, target);
    return e;
  }
  int soundCalls(const std::string& call, const std::string& sound) { return sbtest::soundCalls(world(), call, sound); }

 private:
  sbtest::Game g_;
};

// Sums the counters so that a test notices a death booked under the wrong cause as well as a
// missing one.
Real deaths(const sb::GameState& gs) {
  return gs.spikeDeaths + gs.salmonDeaths + gs.endoloonDeaths + gs.meteorDeaths + gs.sparkbotDeaths +
         gs.crushbotDeaths + gs.cargobotDeaths;
}

// ---- the lethal creatures ----

struct Lethal {
  const eng::KindRef* kind;
  Real sb::GameState::*counter;  // null: the run ends without a count
  // Whether the pop also stops "bgm_balloon"; the expected number of stop calls is 1 or 0
  // accordingly.
  bool stopsLevel1Music;
};

// Each row gets its own Level, because the pop uses up the balloon and the counter check relies on
// a count that starts at 0.
TEST(Creatures, EachLethalCreaturePopsTheBalloonAndCountsItsOwnDeath) {
  const Lethal table[] = {
      {&k::oSalmon, &sb::GameState::salmonDeaths, true},
      {&k::oEndoloon, &sb::GameState::endoloonDeaths, true},
      {&k::oMeteorite, &sb::GameState::meteorDeaths, true},
      {&k::oEyeDemon, nullptr, false},
  };
  for (const Lethal& row : table) {
    SCOPED_TRACE(row.kind->name());
    Level lv;
    lv.putOn(*row.kind, *lv.balloon());
    const Real before = deaths(lv.state());
    // Drops the sounds logged while the level was set up, so the counts below cover the one frame
    // of contact.
    lv.world().takeSoundCalls();
    lv.frames(1);
    EXPECT_FALSE(lv.world().exists(k::oBalloon));
    EXPECT_TRUE(lv.world().exists(k::oBalloonDestroyed));
    EXPECT_TRUE(lv.world().exists(*row.kind)) << "the hazard stays in play";
    EXPECT_EQ(lv.soundCalls("playSound", "snd_hit"), 1);
    EXPECT_EQ(lv.soundCalls("stopSound", "bgm_balloon"), row.stopsLevel1Music ? 1 : 0);
    if (row.counter) {
      // The two checks work together: the creature's own counter reaches 1 and the sum grows by 1,
      // so no second counter moved along with it.
      EXPECT_EQ(lv.state().*row.counter, 1);
      EXPECT_EQ(deaths(lv.state()), before + 1);
    } else {
      EXPECT_EQ(deaths(lv.state()), before) << "the eye demon counts no death";
    }
  }
}

// ---- salmon ----

TEST(Salmon, DrawsItselfAndLeavesTheDrawingColourYellow) {
  Level lv;
  eng::World& w = lv.world();
  w.destroy(*lv.balloon());
  lv.put(k::oSalmon, 200, 150);
  lv.frames(1);
  // Counting exactly one sSalmon sprite catches a salmon that is not drawn and one that is drawn
  // twice, for instance by a default draw on top of its own.
  int salmon = 0;
  for (const eng::DrawCommand& c : w.drawList().commands) {
    if (c.type == eng::DrawCommand::Type::Sprite && c.sprite == sbtest::game().assets.spriteId("sSalmon")) ++salmon;
  }
  EXPECT_EQ(salmon, 1);
  EXPECT_EQ(w.colour(), eng::kYellow) << "for whatever is drawn after it";
}

// Plays the real second level instead of a cleared one, because the salmon gets its path at room
// start. A salmon put in by hand has none until something starts one.
TEST(Salmon, ItsPathCarriesItLeftwardsInLeaps) {
  sbtest::Game g("Level2", 4);
  g.controller().powerUpDiceSpawnTimer = 1e9;
  // Touching a spike ball throws a salmon far to the right, which would spoil the leftward
  // measurement.
  g.world().destroyAll(k::oSpikeBall);
  ASSERT_EQ(g.world().count(k::oSalmon), 2) << "the second level places salmon";
  Entity* salmon = g.first(k::oSalmon);
  ASSERT_NE(salmon->path, eng::kNone) << "room start puts it on its path";
  EXPECT_EQ(salmon->pathSpeed, 0) << "with speed 0 until its first step";
  // Two salmon that touch send one of them away, so only the measured one may stay.
  g.world().forEach(k::oSalmon, [&](Entity& s) {
    if (&s != salmon) g.world().destroy(s);
  });
  // Half the room height, well clear of the limits of 48 and 272 that the step puts on y.
  salmon->y = 160;
  g.tapOn(k::oStart);
  // y grows downwards, so the lowest point is the largest y and the highest point the smallest.
  Real x0 = salmon->x, lowest = salmon->y, highest = salmon->y;
  for (int i = 0; i < 240; ++i) {
    g.frame();
    EXPECT_LT(salmon->pathSpeed, 0) << "it runs its path backwards";
    lowest = std::max(lowest, salmon->y);
    highest = std::min(highest, salmon->y);
    if (salmon->x <= -32 || salmon->x > x0 + 1) break;  // came back or was moved: stop measuring
  }
  // 240 frames at 1 pixel each cover 240 pixels of path, but the leaps use up part of that, so
  // only half is demanded as progress to the left.
  EXPECT_LT(salmon->x, x0 - 120) << "at 1 pixel per frame along the path it swims well to the left";
  EXPECT_GT(lowest - highest, 20) << "it leaps";
}

// The rules behind the rows: mySpeed is levelSpeed - 0.5, so -1.7 gives -2.2; pathSpeed equals
// mySpeed, or 0 while paused, when mySpeed is still updated; and y is held between 48 and kH - 48
// = 272, so 10 becomes 48 and 300 becomes 272.
TEST(Salmon, StepKeepsItsSpeedHeightAndPauseRules) {
  struct Row {
    Real levelSpeed, paused, y;
    Real mySpeed, pathSpeed, yAfterClamp;
  };
  const Row table[] = {
      {-0.5, 0, 150, -1.0, -1.0, 150}, {-1.7, 0, 150, -2.2, -2.2, 150},  {-0.5, 1, 150, -1.0, 0, 150},
      {0, 0, 10, -0.5, -0.5, 48},      {0, 0, 300, -0.5, -0.5, kH - 48},
  };
  for (const Row& row : table) {
    Level lv;
    lv.world().destroy(*lv.balloon());
    lv.state().levelSpeed = row.levelSpeed;
    lv.state().paused = row.paused;
    // No path has been started for this salmon, so its pathSpeed moves nothing and the y read
    // after the frame shows the clamp alone.
    Entity& s = lv.put(k::oSalmon, 200, row.y);
    lv.frames(1);
    const auto& d = s.data<sb::Salmon::Data>();
    EXPECT_DOUBLE_EQ(d.mySpeed, row.mySpeed);
    EXPECT_DOUBLE_EQ(s.pathSpeed, row.pathSpeed);
    EXPECT_DOUBLE_EQ(s.y, row.yAfterClamp);
  }
}

// Sets the mark by hand, without an updraft in the level. Steps 1 to 28 each lift the salmon by
// one pixel, from 200 to 172; step 29 clears the mark and the timer and lifts no more.
TEST(Salmon, AnUpdraftsMarkLiftsItForTwentyNineSteps) {
  Level lv;
  Entity& s = lv.put(k::oSalmon, 200, 200);
  s.data<sb::Salmon::Data>().updraft = 1;
  for (int step = 1; step <= 29; ++step) {
    const Real y = s.y;
    lv.frames(1);
    const auto& d = s.data<sb::Salmon::Data>();
    if (step < 29) {
      EXPECT_EQ(d.updraftTimer, step);
      EXPECT_DOUBLE_EQ(s.y, y - 1) << "step " << step;
    } else {
      EXPECT_EQ(d.updraft, 0);
      EXPECT_EQ(d.updraftTimer, 0);
      EXPECT_DOUBLE_EQ(s.y, y) << "the lift ends in the 29th step";
    }
  }
}

TEST(Salmon, LeavingOnTheLeftItComesBackFromAboutTheRightEdge) {
  Real lo = 1e9, hi = -1e9;
  for (std::uint64_t seed = 1; seed <= 25; ++seed) {
    Level lv(seed);
    // Half a pixel beyond -32, so the very first step sends it back to the right.
    Entity& s = lv.put(k::oSalmon, -32.5, 150);
    lv.frames(1);
    // x grew by 32 + roomWidth + random(90) from -32.5.
    const Real grown = s.xPrevious + 32.5 - 32 - kW;
    lo = std::min(lo, grown);
    hi = std::max(hi, grown);
    EXPECT_GE(s.yPrevious, 32);
    EXPECT_LT(s.yPrevious, 32 + kH);
    ASSERT_EQ(s.path, sbtest::game().assets.pathId("pSalmon"));
    // With the scroll at 0 the path speed is -0.5, and the motion phase of the same frame has
    // already used it once.
    EXPECT_DOUBLE_EQ(s.pathPosition, sbtest::game().assets.path(s.path)->length() - 0.5)
        << "the path starts afresh from its end and runs half a pixel backwards";
  }
  EXPECT_GE(lo, 0);
  EXPECT_LT(hi, 90);
  // A constant throw would pass the two bounds above; the distance between the extremes over 25
  // seeds shows that it varies.
  EXPECT_GT(hi - lo, 30) << "the spread is random";
}

// Covers the two ways of meeting: an overlap found during the steps, where the first to step
// leaves, and an overlap that arises only from the motion, where the vertical speeds are turned
// round.
TEST(Salmon, TwoThatTouchReverseTheirClimbAndTheFirstToStepMovesAway) {
  {
    Level lv;
    lv.world().destroy(*lv.balloon());
    Entity& a = lv.put(k::oSalmon, 200, 150);
    Entity& b = lv.put(k::oSalmon, 210, 150);
    lv.frames(1);
    // The salmon is set to a place between 600 and 690, not moved on from where it was: adding 600
    // to its x of 200 would give at least 800 and fail here.
    EXPECT_GE(a.x, 32 + kW);
    EXPECT_LT(a.x, 32 + kW + 90);
    EXPECT_EQ(b.x, 210) << "the second finds the first gone and stays";
  }
  {
    // Apart during the steps, touching after the motion.
    Level lv;
    lv.world().destroy(*lv.balloon());
    Entity& a = lv.put(k::oSalmon, 200, 150);
    Entity& b = lv.put(k::oSalmon, 240, 150);
    // During the steps the two are 40 pixels apart. The motion then takes this one from 200 to
    // 230, 10 pixels from the other, so only the contact after the motion can act.
    a.hSpeed = 30;
    a.vSpeed = 0.5;
    b.vSpeed = 0;
    lv.frames(1);
    EXPECT_EQ(a.vSpeed, -0.5);
    EXPECT_EQ(b.vSpeed, 0) << "a vSpeed of 0 stays 0";
  }
}

struct KnockOut {
  const eng::KindRef* partner;
  Real minGrowth, spread;  // x grows by minGrowth + up to spread
  // True if the thrown salmon starts its path again from the end; false if it keeps the position
  // it had reached.
  bool restartsPath;
};

// The least growth of x is 600 for most partners and 1200 for the spark ball, each with a random
// part on top. The partner also decides whether the path starts over, so a row checks the distance
// and the path position together.
TEST(Salmon, KnockOutsPuffAndThrowItFarToTheRight) {
  const KnockOut table[] = {
      {&k::oSpikeBall, 32 + kW, 240, true},     {&k::oSandbagPowerup, 32 + kW, 240, true},
      {&k::oMeteorite, 32 + kW, 240, false},    {&k::oGoldShard, 32 + kW, 240, false},
      {&k::oSparkBall, 64 + 2 * kW, 330, true},
  };
  for (const KnockOut& row : table) {
    SCOPED_TRACE(row.partner->name());
    Real lo = 1e9, hi = -1e9;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      Level lv(seed);
      lv.world().destroy(*lv.balloon());
      Entity& s = lv.put(k::oSalmon, 200, 150);
      eng::World& w = lv.world();
      // The path is started by hand so that its position can be followed. The step replaces the
      // speed of -1 with -0.5, as the scroll is 0, which turns the position of 50 into 49.5 before
      // the contact.
      w.startPath(s, sbtest::game().assets.pathId("pSalmon"), -1, eng::PathEnd::Continue, false);
      s.pathPosition = 50;
      lv.putOn(*row.partner, s);
      lv.frames(1);
      // The motion phase moved it by the path before the contact.
      const Real grown = s.x - s.xPrevious;
      lo = std::min(lo, grown);
      hi = std::max(hi, grown);
      ASSERT_EQ(w.count(k::oPoof), 1);
      const Entity* poof = w.first(k::oPoof);
      EXPECT_NEAR(poof->x, s.xPrevious, 2) << "the puff is left where it was hit";
      EXPECT_GE(s.y, 0);
      EXPECT_LT(s.y, kH + 32);
      const Real length = sbtest::game().assets.path(s.path)->length();
      if (row.restartsPath) {
        // Exactly the length, with no half pixel taken off: the contact comes after the motion, so
        // the restarted path has not run yet.
        EXPECT_EQ(s.pathPosition, length);
      } else {
        EXPECT_DOUBLE_EQ(s.pathPosition, 49.5) << "the path goes on where it was";
      }
    }
    EXPECT_GE(lo, row.minGrowth - 2);
    EXPECT_LT(hi, row.minGrowth + row.spread + 2);
    EXPECT_GT(hi - lo, row.spread / 3) << "the throw is random";
  }
}

// Measures the same throw without a path. Nothing else moves the salmon sideways, so the bounds of
// 1200 and 1530 need no tolerance.
TEST(Salmon, ASparkBallThrowsItSixtyFourPlusTwoRoomWidthsAndUpTo330PixelsFurther) {
  Real lo = 1e9, hi = -1e9;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Level lv(seed);
    lv.world().destroy(*lv.balloon());
    Entity& s = lv.put(k::oSalmon, 150, 150);
    lv.putOn(k::oSparkBall, s);
    lv.frames(1);
    const Real moved = s.x - 150;
    lo = std::min(lo, moved);
    hi = std::max(hi, moved);
  }
  EXPECT_GE(lo, 64 + 2 * kW);
  EXPECT_LT(hi, 64 + 2 * kW + 330);
  EXPECT_GT(hi - lo, 150);
}

// ---- the soul scope ----

struct ScopeRow {
  Real obtained, level3, level6;
  // Puts a scope into the level beforehand, to check that a second one is not brought while one
  // exists.
  bool scopeAlready;
  bool fromSalmon;  // otherwise from a popped rival balloon
  // Whether a scope may appear under these conditions; if not, a hundred tries must bring none.
  bool possible;
};

// Both sources need the scope not yet obtained, level 6 still locked and no scope in the level. A
// salmon also needs level 3 unlocked; a popped rival does not, as the rows with level3 at 0 and 1
// show.
TEST(SoulScopeChance, ComesFromKnockedOutSalmonAndPoppedRivalsOnlyUnderItsConditions) {
  const ScopeRow table[] = {
      {0, 1, 0, false, true, true},  {0, 0, 0, false, true, false},  {0, 1, 1, false, true, false},
      {1, 1, 0, false, true, false}, {0, 1, 0, true, true, false},   {0, 0, 0, false, false, true},
      {0, 1, 0, false, false, true}, {0, 0, 1, false, false, false}, {1, 0, 0, false, false, false},
      {0, 0, 0, true, false, false},
  };
  for (const ScopeRow& row : table) {
    SCOPED_TRACE(::testing::Message() << "obtained " << row.obtained << " level3 " << row.level3 << " level6 "
                                      << row.level6 << " already " << row.scopeAlready << " salmon " << row.fromSalmon);
    // One level serves all hundred tries of a row. Its random numbers run on from try to try, so
    // the tries differ although the seed is fixed.
    Level lv(7);
    eng::World& w = lv.world();
    w.destroy(*lv.balloon());
    sb::GameState& gs = lv.state();
    gs.soulScopeObtained = row.obtained;
    gs.level3Unlocked = row.level3;
    gs.level6Unlocked = row.level6;
    if (row.scopeAlready) lv.put(k::oSoulScope, kW + 200, 100);
    const int already = w.count(k::oSoulScope);
    int brought = 0;
    Entity& spike = lv.put(k::oSpikeBall, 200, 150);
    for (int i = 0; i < 100; ++i) {
      if (row.fromSalmon) {
        Entity& s = lv.put(k::oSalmon, 0, 0);
        sbtest::centreOn(s, spike);
        lv.frames(1);
        // The thrown salmon is removed, so each try has exactly one salmon and one contact.
        w.destroy(s);
      } else {
        // No frame is played here: the scope has to come from the popped rival's creation code,
        // and it is counted straight after the spawn.
        w.spawn(k::oEndoloonDestroyed, 200, 150);
      }
      brought += w.count(k::oSoulScope) - already;
      // A scope left lying would block the following tries and be counted again. In the rows that
      // start with one it must stay, since its presence is what they test.
      if (!row.scopeAlready) w.destroyAll(k::oSoulScope);
      w.destroyAll(k::oEndoloonDestroyed);
    }
    if (row.possible) {
      // One in eleven means about 9 scopes in 100 tries; the accepted 3 to 24 leave wide room for
      // chance.
      EXPECT_GT(brought, 2) << "about one knock-out in eleven brings it";
      EXPECT_LT(brought, 25);
    } else {
      EXPECT_EQ(brought, 0);
    }
  }
}

// ---- rival balloon ----

struct SpreadRow {
  bool created;  // otherwise a re-entry from the left edge
  Real shards;
  Real lo, hi;  // x - (32 + roomWidth), before the frame's motion
};

// The offset is random between 0 and 360 - 2 * shards on a re-entry, and 460 - 2 * shards on
// creation. At 100 shards a re-entry spreads over 160; at 200 the limit is 360 - 400 = -40, so the
// rival comes in up to 40 pixels nearer.
TEST(RivalBalloon, ItsEntrySpreadShrinksWithTheRunsShardsAndTurnsNegative) {
  const SpreadRow table[] = {
      {false, 0, 0, 360},    {false, 100, 0, 160}, {false, 180, 0, 0}, {false, 200, -40, 0},
      {false, 250, -140, 0}, {true, 0, 0, 460},    {true, 230, 0, 0},  {true, 250, -40, 0},
  };
  for (const SpreadRow& row : table) {
    SCOPED_TRACE(::testing::Message() << (row.created ? "created" : "re-entry") << " at " << row.shards << " shards");
    Real lo = 1e9, hi = -1e9;
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
      Level lv(seed);
      lv.controller().shards = row.shards;
      Real offset = 0;
      if (row.created) {
        // Spawned directly, because put would overwrite the place the rival chose. No frame has
        // run, so no motion has to be taken off.
        Entity& e = lv.world().spawn(k::oEndoloon, 0, 0);
        offset = e.x - 32 - kW;
      } else {
        Entity& e = lv.put(k::oEndoloon, -32, 150);
        lv.frames(1);
        // The rival re-entered in its step and then moved by hSpeed in the same frame; subtracting
        // hSpeed restores the place it was given.
        offset = e.x - e.hSpeed - 32 - kW;
      }
      lo = std::min(lo, offset);
      hi = std::max(hi, offset);
    }
    EXPECT_GE(lo, row.lo - 1e-9);
    EXPECT_LE(hi, row.hi + 1e-9);
    // Rows whose limits coincide, such as 180 shards on a re-entry, have no spread to measure.
    if (row.hi - row.lo > 0) {
      EXPECT_GT(hi - lo, (row.hi - row.lo) / 3);
    }
  }
}

// The rival drifts 0.3 pixels a frame towards the balloon's height: from 150 to 150.3 with the
// balloon at 250. A downpour or updraft mark stops that but not the sideways speed of levelSpeed -
// 0.5; a pause stops both. With the start gate present the rival still homes but has no sideways
// speed.
TEST(RivalBalloon, StepHomesOnTheBalloonUnlessACloudOrUpdraftHasItAndHoldsWhilePaused) {
  struct Row {
    Real balloonY, downpour, updraft, paused;
    bool startGate;
    Real dy, hSpeed;
  };
  const Row table[] = {
      {250, 0, 0, 0, false, 0.3, -1.0}, {50, 0, 0, 0, false, -0.3, -1.0}, {250, 1, 0, 0, false, 0, -1.0},
      {250, 0, 1, 0, false, 0, -1.0},   {250, 0, 0, 1, false, 0, 0},      {250, 0, 0, 0, true, 0.3, 0},
  };
  for (const Row& row : table) {
    Level lv;
    lv.state().levelSpeed = -0.5;
    lv.balloon()->y = row.balloonY;
    Entity& r = lv.put(k::oEndoloon, 300, 150);
    r.data<sb::Endoloon::Data>().downpour = row.downpour;
    r.data<sb::Endoloon::Data>().updraft = row.updraft;
    lv.state().paused = row.paused;
    if (row.startGate) {
      lv.put(k::oStart, 284, 160);  // after the rival, so its step still finds the run unpaused
      // Set again after the gate is placed, so the frame begins unpaused whatever the placing did
      // to the flag.
      lv.state().paused = 0;
    }
    lv.frames(1);
    EXPECT_NEAR(r.y, 150 + row.dy, 1e-9);
    EXPECT_DOUBLE_EQ(r.hSpeed, row.hSpeed);
  }
}

// Contact sets the gravity, the matching mark and an alarm of 60; when the alarm runs out,
// gravity, vertical speed and marks all return to 0.
TEST(RivalBalloon, RainCloudsSinkItUpdraftsLiftItAndItsAlarmClearsBoth) {
  struct Row {
    const eng::KindRef* scenery;
    Real gravity;
  };
  for (const Row& row : {Row{&k::oRaincloud, 0.1}, Row{&k::oUpdraft, -0.1}}) {
    SCOPED_TRACE(row.scenery->name());
    Level lv;
    lv.world().destroy(*lv.balloon());
    Entity& r = lv.put(k::oEndoloon, 300, 150);
    Entity& cloud = lv.putOn(*row.scenery, r);
    lv.frames(1);
    auto& d = r.data<sb::Endoloon::Data>();
    EXPECT_EQ(r.gravity, row.gravity);
    // Still the full 60 after the frame, since the contact sets the alarm after that frame's
    // countdown.
    EXPECT_EQ(r.alarm[0], 60);
    EXPECT_EQ(row.gravity > 0 ? d.downpour : d.updraft, 1);
    // With the scenery left in place the contact would be renewed and the alarm set again, so it
    // would not run out in the 60 frames below.
    lv.world().destroy(cloud);
    lv.frames(60);
    EXPECT_EQ(r.gravity, 0);
    EXPECT_EQ(r.vSpeed, 0);
    EXPECT_EQ(d.downpour + d.updraft, 0);
  }
}

// A spike ball pops the rival only inside the room: at 300 it does, at kW + 40 = 608 it does not,
// while a meteorite still does at 608. The spike ball is also the one partner here whose pop
// leaves no shard.
TEST(RivalBalloon, KnockOutsPopItAndMostLeaveAOneOffShard) {
  struct Row {
    const eng::KindRef* partner;
    Real x;
    bool pops, shard;
  };
  const Row table[] = {
      {&k::oSpikeBall, 300, true, false},    {&k::oSpikeBall, kW + 40, false, false},
      {&k::oMeteorite, kW + 40, true, true}, {&k::oSandbagPowerup, 300, true, true},
      {&k::oSparkBall, 300, true, true},     {&k::oGoldShard, 300, true, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << row.partner->name() << " at " << row.x);
    Level lv;
    eng::World& w = lv.world();
    w.destroy(*lv.balloon());
    Entity& r = lv.put(k::oEndoloon, row.x, 150);
    lv.putOn(*row.partner, r);
    // Clears one-off shards that the setup may have left, so the count after the frame belongs to
    // the pop.
    w.destroyAll(k::oShardTemporary);
    w.takeSoundCalls();
    lv.frames(1);
    // The rival is changed in place into its popped kind, so the same reference is still valid and
    // only its kind differs.
    EXPECT_EQ(r.kind(), row.pops ? k::oEndoloonDestroyed.id() : k::oEndoloon.id());
    EXPECT_EQ(w.count(k::oShardTemporary), row.shard ? 1 : 0);
    if (row.shard) {
      const Entity* shard = w.first(k::oShardTemporary);
      EXPECT_NEAR(shard->xStart, r.x + 16, 1.0);
    }
    EXPECT_EQ(lv.soundCalls("playSound", "snd_explode"), row.pops ? 1 : 0);
  }
}

// Follows one entity through its fall. The frames add up to 1 for the pop, then 2 + 237 = 239,
// then the one in which the popped rival disappears and a new one is created.
TEST(RivalBalloon, APoppedOneFallsAndBringsANewRivalTwoHundredFortyFramesLater) {
  Level lv;
  eng::World& w = lv.world();
  w.destroy(*lv.balloon());
  Entity& r = lv.put(k::oEndoloon, 300, 100);
  lv.put(k::oSandbagPowerup, 300, 100);
  lv.frames(1);
  ASSERT_EQ(r.kind(), k::oEndoloonDestroyed.id());
  const Real hSpeed = r.hSpeed;
  lv.frames(2);
  EXPECT_EQ(r.gravity, 0.25);
  EXPECT_GT(r.vSpeed, 0);
  EXPECT_DOUBLE_EQ(r.hSpeed, hSpeed) << "it keeps the rival's horizontal speed";
  lv.frames(237);  // 239 frames since the pop: one to go
  EXPECT_EQ(w.count(k::oEndoloon), 0);
  lv.frames(1);
  EXPECT_EQ(w.count(k::oEndoloonDestroyed), 0);
  ASSERT_EQ(w.count(k::oEndoloon), 1);
  // One pixel below 600, which leaves room for motion in the frame that created it.
  EXPECT_GE(w.first(k::oEndoloon)->x, 32 + kW - 1) << "the new rival enters from beyond the right edge";
}

// ---- meteorite ----

TEST(Meteorite, FallsDiagonallyHoldsBehindTheGateOrPauseAndReturnsFromAbove) {
  struct Row {
    Real x, y, levelSpeed, paused;
    bool gate;
    Real hSpeed, vSpeed;
    bool reEnters;
  };
  const Row table[] = {
      {300, 100, -0.5, 0, false, -1.0, 0.5, false}, {300, 100, -1.7, 0, false, -2.2, 0.5, false},
      {300, 100, -0.5, 1, false, 0, 0, false},      {300, 100, -0.5, 0, true, 0, 0, false},
      {-32, 100, -0.5, 0, false, -1.0, 0.5, true},  {300, kH + 65, -0.5, 0, false, -1.0, 0.5, true},
  };
  for (const Row& row : table) {
    Level lv;
    lv.world().destroy(*lv.balloon());
    lv.state().levelSpeed = row.levelSpeed;
    Entity& m = lv.put(k::oMeteorite, row.x, row.y);
    if (row.gate) lv.put(k::oStart, 284, 160);  // after the meteorite, whose step sees it unpaused
    // Written last, so that placing the gate cannot leave a different pause flag from the row's.
    lv.state().paused = row.paused;
    lv.frames(1);
    EXPECT_DOUBLE_EQ(m.hSpeed, row.hSpeed);
    EXPECT_DOUBLE_EQ(m.vSpeed, row.vSpeed);
    if (row.reEnters) {
      // xPrevious and yPrevious give the place chosen by the step, before the motion of the same
      // frame is added.
      EXPECT_GE(m.xPrevious, 64 + kW);
      EXPECT_LT(m.xPrevious, 64 + kW + 480);
      EXPECT_LE(m.yPrevious, -64);
      EXPECT_GT(m.yPrevious, -128);
    } else {
      EXPECT_EQ(m.xPrevious, row.x);
    }
  }
}

// Uses spawn directly, since put would hide a move made at creation. Placed at -32 or further left
// it starts at 600 or beyond, above the room; a return during play starts no nearer than 632.
TEST(Meteorite, APlacedOneStartsWhereItStandsUnlessAtOrBeyondTheLeftEdge) {
  for (Real x : {-32.0, -200.0, 100.0}) {
    Level lv;
    Entity& m = lv.world().spawn(k::oMeteorite, x, 40);
    EXPECT_EQ(m.depth, -4);
    if (x <= -32) {
      EXPECT_GE(m.x, 32 + kW);
      EXPECT_LE(m.y, -64);
    } else {
      EXPECT_EQ(m.x, x);
      EXPECT_EQ(m.y, 40);
    }
  }
}

TEST(Meteorite, KnockedOutByItsPartnersButNotByTheOthers) {
  struct Row {
    const eng::KindRef* partner;
    bool knocked;
  };
  const Row table[] = {
      {&k::oSpikeBall, true},       {&k::oSpikeBallTemporary, true}, {&k::oEndoloon, true},
      {&k::oSalmon, true},          {&k::oSparkBall, true},          {&k::oSpikeBallBig, false},
      {&k::oGhostSpikeball, false}, {&k::oSandbagPowerup, false},    {&k::oCargoRobot, false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.partner->name());
    Level lv;
    eng::World& w = lv.world();
    w.destroy(*lv.balloon());
    Entity& m = lv.put(k::oMeteorite, 300, 150);
    lv.putOn(*row.partner, m);
    lv.frames(1);
    if (row.knocked) {
      // The meteorite is set to an x between 600 and 920 above the room, and the explosion stays
      // near 300, where it was hit.
      EXPECT_GE(m.x, 32 + kW);
      EXPECT_LT(m.x, 32 + kW + 320);
      EXPECT_LE(m.y, -64);
      ASSERT_EQ(w.count(k::oExplosion), 1);
      EXPECT_NEAR(w.first(k::oExplosion)->x, 300, 1);
    } else {
      // One pixel of tolerance covers the half pixel it falls and drifts in a frame with the
      // scroll at 0.
      EXPECT_NEAR(m.x, 300, 1) << "it never reacts to this kind";
      EXPECT_NEAR(m.y, 150, 1);
    }
  }
}

// ---- eye demon ----

TEST(EyeDemon, DashesForSixtyFramesAtTwiceTheScrollSpeedThenStands) {
  for (Real levelSpeed : {-0.5, -1.1, -1.7, 0.0}) {
    SCOPED_TRACE(levelSpeed);
    Level lv;
    lv.state().levelSpeed = levelSpeed;
    Entity& b = *lv.balloon();
    b.x = 120, b.y = 150;
    Entity& eye = lv.put(k::oEyeDemon, 420, 50);
    EXPECT_EQ(eye.alarm[0], 60);
    lv.frames(59);
    EXPECT_EQ(eye.speed(), 0) << "the first dash comes 60 frames after creation";
    // Read just before the frame that starts the dash, because the balloon moves on during it and
    // the dash aims at where it was.
    const Real bx = b.x, by = b.y;
    lv.frames(1);
    EXPECT_NEAR(eye.speed(), -2 * levelSpeed, 1e-9);
    // At speed 0 there is no heading to compare.
    if (levelSpeed < 0) {
      EXPECT_NEAR(eye.direction(), eng::pointDirection(420, 50, bx, by), 1e-6) << "towards where the balloon is";
    }
    // The look is aimed at a point 16 pixels into the balloon on both axes. The 5 degrees allow
    // for the balloon having moved since the angle was set.
    EXPECT_NEAR(eye.angle, eng::pointDirection(eye.xPrevious, eye.yPrevious, b.x + 16, b.y + 16), 5)
        << "it looks at the balloon";
    const Real dashX = eye.x;
    lv.frames(59);
    EXPECT_NEAR(eye.x, dashX + 59 * eye.hSpeed, 1e-6) << "the dash runs on for its 60 frames";
    lv.frames(1);
    EXPECT_EQ(eye.speed(), 0);
    const Real standX = eye.x;
    lv.frames(59);
    EXPECT_EQ(eye.x, standX) << "standing, it does not scroll";
    lv.frames(1);
    EXPECT_NEAR(eye.speed(), -2 * levelSpeed, 1e-9) << "and dashes again";
  }
}

// The throw adds to the eye's x: from 300 it lands between 1500 and 1830. Its first dash is 60
// frames away, so it stands still until the contact and the puff's start of 300 - 8 = 292 can be
// checked exactly.
TEST(EyeDemon, KnockOutsPuffAndThrowItFarRightWithoutTheBalloonItScrolls) {
  for (const eng::KindRef* partner : {&k::oSparkBall, &k::oSpikeBall, &k::oSandbagPowerup, &k::oSpikeBallBig}) {
    SCOPED_TRACE(partner->name());
    Level lv;
    eng::World& w = lv.world();
    Entity& eye = lv.put(k::oEyeDemon, 300, 150);
    lv.putOn(*partner, eye);
    lv.frames(1);
    EXPECT_GE(eye.x, 300 + 64 + 2 * kW);
    EXPECT_LT(eye.x, 300 + 64 + 2 * kW + 330);
    EXPECT_GE(eye.y, 32);
    ASSERT_EQ(w.count(k::oPoof), 1);
    EXPECT_NEAR(w.first(k::oPoof)->xStart, 292, 1e-9);
  }
  Level lv;
  lv.world().destroy(*lv.balloon());
  lv.state().levelSpeed = -0.7;
  Entity& eye = lv.put(k::oEyeDemon, 300, 150);
  lv.frames(1);
  EXPECT_DOUBLE_EQ(eye.hSpeed, -0.7);
}

// ---- ghost hand ----

TEST(GhostHand, NeverEndsARunButPullsTheBalloonDownThreePixelsAFrame) {
  for (Real paused : {0.0, 1.0}) {
    SCOPED_TRACE(paused);
    Level with(3), without(3);
    for (Level* lv : {&with, &without}) lv->state().paused = paused;
    Entity& hand = with.put(k::oGhostHand, 0, 0);
    hand.x = with.balloon()->x - 16;
    hand.y = with.balloon()->y;
    const Real before = deaths(with.state());
    with.frames(1);
    without.frames(1);
    EXPECT_NEAR(with.balloon()->y - without.balloon()->y, paused > 0 ? 0 : 3, 1e-9);
    for (int i = 0; i < 600; ++i) with.frames(1);
    EXPECT_TRUE(with.world().exists(k::oBalloon)) << "the hand never pops the balloon";
    EXPECT_EQ(deaths(with.state()), before);
  }
}

// Up to the bottom edge the hand and what it holds go down 3 pixels together. At kH - 3 = 317 it
// lets go: the held creature stays, and the hand drops by 323 and gets an alarm of 60.
TEST(GhostHand, LetsGoNearTheBottomEdgeAndDragsRivalsAndSalmonEvenWhilePaused) {
  struct Row {
    const eng::KindRef* held;
    Real handY;
    Real heldDy, handDy;
    int alarm;
  };
  const Row table[] = {
      {&k::oEndoloon, 200, 3, 3, 179},
      {&k::oSalmon, 200, 3, 3, 179},
      {&k::oEndoloon, kH - 3, 0, 320 + 3, 60},  // lets go, 320 pixels lower
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << row.held->name() << " at " << row.handY);
    Level lv;
    lv.world().destroy(*lv.balloon());
    // The pause keeps the rival and the salmon from moving by themselves, so a change in their
    // height comes from the hand.
    lv.state().paused = 1;
    Entity& hand = lv.put(k::oGhostHand, 200, row.handY);
    hand.vSpeed = 1;  // falling: its step does nothing
    Entity& held = lv.put(*row.held, 0, 0);
    sbtest::centreOn(held, hand);
    const Real heldY = held.y, handY = hand.y;
    lv.frames(1);
    // The 1 taken off is the hand's own vSpeed, which the motion phase added.
    EXPECT_NEAR(hand.y - handY - 1, row.handDy, 1e-9);
    EXPECT_NEAR(held.y - heldY, row.heldDy, 1e-9);
    EXPECT_EQ(hand.alarm[0], row.alarm);
  }
}

// An untouched hand takes its x from the balloon, 300 - 16 = 284, and is pushed down a pixel when
// it is above the balloon. A hit sets vSpeed to 4, marks it damaged and sets an alarm that depends
// on the partner. Without the balloon it falls too, with the damaged sprite but without the mark.
TEST(GhostHand, StepRisesToTheBalloonFollowsItAndFallsAwayWhenHit) {
  struct Row {
    const char* what;
    const eng::KindRef* hit;  // null: nothing touches it
    Real x, y, vSpeed;
    bool balloon;
    Real xAfter, yAfter, vSpeedAfter, damaged;
    int alarm;
    const char* sprite;
  };
  // The balloon stands at (300, 150): a hand that follows it stands at x 284.
  const Row table[] = {
      {"below the balloon, following it", nullptr, 40, 200, -0.5, true, 284, 200, -0.5, 0, 99, "sGhostHand"},
      {"above the balloon", nullptr, 284, 100, -0.5, true, 284, 101, -0.5, 0, 99, "sGhostHand"},
      {"above the top edge", nullptr, 284, -2, -0.5, true, 284, -1, 0, 0, 99, "sGhostHand"},
      {"falling", nullptr, 40, 200, 2, true, 40, 200, 2, 0, 99, "sGhostHand"},
      {"hit by a spike ball", &k::oSpikeBall, 284, 200, -0.5, true, 284, 200, 4, 1, 60, "sGhostHandDamaged"},
      {"hit by a spark ball", &k::oSparkBall, 284, 200, -0.5, true, 284, 200, 4, 1, 90, "sGhostHandDamaged"},
      {"hit by a sandbag", &k::oSandbagPowerup, 284, 200, -0.5, true, 284, 200, 4, 1, 120, "sGhostHandDamaged"},
      {"the balloon gone", nullptr, 40, 200, -0.5, false, 40, 200, 4, 0, 99, "sGhostHandDamaged"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Level lv;
    eng::World& w = lv.world();
    Entity& b = *lv.balloon();
    b.x = 300, b.y = 150;
    b.vSpeed = 0;
    Entity& hand = lv.put(k::oGhostHand, row.x, row.y);
    hand.vSpeed = row.vSpeed;
    // A plain countdown shows as 99 after the frame, so 60, 90 or 120 proves that a hit set the
    // alarm anew.
    hand.alarm[0] = 100;
    if (row.hit) lv.putOn(*row.hit, hand);
    if (!row.balloon) w.destroy(b);
    w.takeSoundCalls();
    lv.frames(1);
    // Measured after the step, before the motion.
    EXPECT_NEAR(hand.xPrevious, row.xAfter, 1e-9);
    EXPECT_NEAR(hand.yPrevious, row.yAfter, 1e-9);
    EXPECT_EQ(hand.vSpeed, row.vSpeedAfter);
    EXPECT_EQ(hand.data<sb::GhostHand::Data>().damaged, row.damaged);
    EXPECT_EQ(hand.alarm[0], row.alarm);
    EXPECT_EQ(hand.sprite, sbtest::game().assets.spriteId(row.sprite));
    EXPECT_EQ(lv.soundCalls("playSound", "snd_ghost_hand_hit"), row.hit ? 1 : 0);
  }
}

// The rise takes the scroll speed but is limited to -1, so -1.7 gives -1. A damaged hand still in
// the room keeps falling and looks again after 15 frames; once below it, at 321, it is mended and
// rises. Without the balloon it falls at 4.
TEST(GhostHand, ItsAlarmSetsTheRiseToTheScrollSpeedAndADamagedHandWaitsBelowTheRoom) {
  struct Row {
    Real damaged, y, levelSpeed, vSpeed;
    bool balloon;
    Real vSpeedAfter, damagedAfter;
    int alarmAfter;
  };
  const Row table[] = {
      {0, 200, -0.5, 0, true, -0.5, 0, 30},    {0, 200, -1.7, 0, true, -1, 0, 30}, {1, 200, -0.5, 4, true, 4, 1, 15},
      {1, kH + 1, -0.5, 4, true, -0.5, 0, 30}, {0, 200, -0.5, 4, false, 4, 0, 30},
  };
  for (const Row& row : table) {
    Level lv;
    if (!row.balloon) lv.world().destroy(*lv.balloon());
    lv.state().levelSpeed = row.levelSpeed;
    Entity& hand = lv.put(k::oGhostHand, 40, row.y);
    hand.data<sb::GhostHand::Data>().damaged = row.damaged;
    hand.vSpeed = row.vSpeed;
    // An alarm of 1 runs out in the very next frame, so one frame is enough to see its effect.
    hand.alarm[0] = 1;
    lv.frames(1);
    EXPECT_DOUBLE_EQ(hand.vSpeed, row.vSpeedAfter);
    EXPECT_EQ(hand.data<sb::GhostHand::Data>().damaged, row.damagedAfter);
    EXPECT_EQ(hand.alarm[0], row.alarmAfter);
  }
}

// ---- the levels ----

TEST(Levels, EachLevelBringsTheCreaturesAndRobotsOfItsStatisticsAndKeepsThemInPlay) {
  struct Row {
    const char* room;
    std::vector<const eng::KindRef*> kinds;
  };
  const Row table[] = {
      {"Level1", {}},
      {"Level2", {&k::oSalmon}},
      {"Level3", {&k::oSalmon, &k::oEndoloon}},
      {"Level4", {&k::oSalmon, &k::oEndoloon, &k::oMeteorite}},
      {"Level5", {&k::oSalmon, &k::oEndoloon, &k::oMeteorite, &k::oEyeDemon}},
      {"Level6", {&k::oSalmon, &k::oGhostHand, &k::oCargoRobot}},
      {"Level7", {&k::oCargoRobot}},
      {"Level8", {&k::oSalmon, &k::oEndoloon, &k::oMeteorite, &k::oEyeDemon, &k::oGhostHand}},
  };
  const eng::KindRef* all[] = {&k::oSalmon,    &k::oEndoloon,   &k::oMeteorite,     &k::oEyeDemon,
                               &k::oGhostHand, &k::oCargoRobot, &k::oSparkRobotTop, &k::oSpikeRobotTop};
  for (const Row& row : table) {
    SCOPED_TRACE(row.room);
    sbtest::Game g(row.room, 11);
    eng::World& w = g.world();
    for (const eng::KindRef* kind : all) {
      // Compares addresses, which works because both lists point at the same kind objects.
      const bool wanted = std::find(row.kinds.begin(), row.kinds.end(), kind) != row.kinds.end();
      // The two top robots are left out of this comparison because either one will do; the check
      // after the loop asks for at least one of them in Level7 and none elsewhere.
      const bool top = kind == &k::oSparkRobotTop || kind == &k::oSpikeRobotTop;
      if (!top) {
        EXPECT_EQ(w.exists(*kind), wanted) << kind->name();
      }
    }
    const bool robots = std::string(row.room) == "Level7";
    EXPECT_EQ(w.exists(k::oSparkRobotTop) || w.exists(k::oSpikeRobotTop), robots) << "a top robot";
    // Play until the run ends or for 1500 frames: none of them leaves the room for good.
    g.tapOn(k::oStart);
    for (int i = 0; i < 1500 && w.exists(k::oBalloon); ++i) g.frame();
    for (const eng::KindRef* kind : row.kinds) {
      // A popped rival counts as present, since it brings a new one 240 frames after the pop and
      // play may end in between.
      const bool rival = kind == &k::oEndoloon;
      EXPECT_TRUE(w.exists(*kind) || (rival && w.exists(k::oEndoloonDestroyed))) << kind->name();
    }
    if (robots) {
      EXPECT_TRUE(w.exists(k::oSparkRobotTop) || w.exists(k::oSpikeRobotTop));
    }
  }
}

}  // namespace
