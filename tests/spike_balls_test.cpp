// The hazard rules and the spike balls, played headless with the level's own
// shards and hazards cleared away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "hazards/hazard_rules.h"
#include "hazards/spike_balls.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;
using sb::Formation;
namespace k = sb::k;

// Wraps one headless game for one test. The constructor empties the room first and taps start
// afterwards, so a run begins with a balloon and only what the test itself puts in. With started
// set to false the start button stays untapped.
class Level {
 public:
  explicit Level(const std::string& room = "Level1", bool started = true, std::uint64_t seed = 5) : g_(room, seed) {
    // The ghost spike ball needs its own place in the list: it is not found through the hazard
    // parent, so clearing by parent would leave it behind.
    for (const eng::KindRef* kind : {&k::oShard, &k::oGoldShard, &k::oShardTemporary, &k::oSoulScope, &k::oSpikeBall,
                                     &k::oSpikeBallBig, &k::oSpikeBallTemporary, &k::oGhostSpikeball}) {
      g_.world().destroyAll(*kind);
    }
    // Far beyond the several hundred frames the longest test plays, so no dice turn up among the
    // pieces a test has placed.
    g_.controller().powerUpDiceSpawnTimer = 1e9;
    if (started) g_.tapOn(k::oStart);
  }
  sbtest::Game& game() { return g_; }
  eng::World& world() { return g_.world(); }
  sb::GameState& state() { return g_.state(); }
  // Popping changes the entity's kind, so after a death this no longer finds it. A test that needs
  // the popped balloon must take the reference beforehand.
  Entity* balloon() { return g_.first(k::oBalloon); }
  // Position is written again after the spawn because spike balls choose their own place when
  // created and would otherwise ignore x and y.
  Entity& put(const eng::KindRef& kind, Real x, Real y) {
    Entity& e = world().spawn(kind, x, y);
    e.x = x;
    e.y = y;
    return e;
  }
  // A hazard whose mask is centred on the balloon's.
  Entity& putOnBalloon(const eng::KindRef& kind) {
    const eng::BBox b = balloon()->bbox();
    Entity& e = put(kind, 0, 0);
    const eng::BBox own = e.bbox();
    // The hazard was measured at (0, 0), so its box centre is the offset from its position to its
    // mask centre. With a balloon box from 100 to 140 and an own box from -8 to 12, x becomes 120
    // - 2 = 118.
    e.x = (b.left + b.right) / 2 - (own.left + own.right) / 2;
    e.y = (b.top + b.bottom) / 2 - (own.top + own.bottom) / 2;
    return e;
  }
  // Counts since the log was last emptied. Each call of the given name that has arguments must
  // carry a string first, or std::get throws.
  int calls(const std::string& name, const std::string& sound) {
    int n = 0;
    for (const eng::Call& c : world().soundCalls()) {
      if (c.name == name && !c.args.empty() && std::get<std::string>(c.args[0]) == sound) ++n;
    }
    return n;
  }
  void frame() {
    // Emptied before the frame, so that calls() afterwards counts the sounds of this one frame.
    world().takeSoundCalls();
    g_.frame();
  }
  std::vector<std::pair<Real, Real>> temporaries() {
    std::vector<std::pair<Real, Real>> out;
    world().forEach(k::oSpikeBallTemporary, [&](Entity& t) { out.emplace_back(t.x, t.y); });
    // Sorted by x and then y, so the result does not depend on the order in which the world visits
    // its entities.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  sbtest::Game g_;
};

// The tolerance is in grid steps, not pixels, and g must not be zero. 608 on a grid of 16 is
// exactly 38 steps and passes; 8 on a grid of 32 is 0.25 steps and fails.
bool onGrid(Real v, Real g) { return std::fabs(v / g - std::round(v / g)) < 1e-9; }
// A frame ends by adding hSpeed to x, so subtracting it gives the place where the step left the
// entity. A ball left at 608 with a speed of -3 reads 605 after the frame, and this returns 608.
// It holds for one frame only, and only while hSpeed is not changed afterwards.
Real preX(const Entity& e) { return e.x - e.hSpeed; }

// ---- the lethal contact ----

TEST(HazardRules, TwoHazardsTouchingTheBalloonInOneFrameCountOneDeath) {
  struct Row {
    const eng::KindRef* a;
    const eng::KindRef* b;  // null: one hazard alone
  };
  // The pairs mix kinds and order, since whichever hazard acts second must find that the balloon
  // has already changed kind. The big ball stands alone to show that it kills by itself.
  const Row rows[] = {
      {&k::oSpikeBall, &k::oSpikeBall},
      {&k::oSpikeBall, &k::oGhostSpikeball},
      {&k::oSpikeBallTemporary, &k::oSpikeBall},
      {&k::oGhostSpikeball, &k::oSpikeBallTemporary},
      {&k::oSpikeBallBig, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a->name()) + " + " + (row.b ? row.b->name() : "none"));
    Level run;
    // Starts above zero so that the reset on death can be seen.
    run.state().shardStreak = 4;
    Entity& a = run.putOnBalloon(*row.a);
    if (row.b) run.putOnBalloon(*row.b);
    const Real ax = a.x;
    run.frame();
    eng::World& w = run.world();
    EXPECT_EQ(run.state().spikeDeaths, 1);
    EXPECT_EQ(run.calls("playSound", "snd_hit"), 1);
    EXPECT_EQ(w.count(k::oBalloon), 0);
    EXPECT_EQ(w.count(k::oBalloonDestroyed), 1);
    EXPECT_EQ(w.count(k::oRestartButton), 1) << "game over runs once";
    EXPECT_EQ(run.state().shardStreak, 0);
    EXPECT_EQ(run.state().levelSpeed, 0);
    EXPECT_TRUE(a.alive());
    EXPECT_EQ(preX(a), ax) << "the hazard is neither moved nor removed";
    // The hazards are still alive after the death, so further frames give them the chance to count
    // a second one.
    run.game().frames(5);
    EXPECT_EQ(run.state().spikeDeaths, 1) << "the popped balloon is no longer a balloon";
    EXPECT_EQ(w.count(k::oRestartButton), 1);
    // The popped balloon saved the count in the frame of the death.
    sbtest::Game later("TitleScreen", 1, run.game().dataDir().str());
    EXPECT_EQ(later.state().spikeDeaths, 1);
  }
}

TEST(HazardRules, TheLethalContactCountsItsCauseAndStopsTheFirstLevelsMusicWhenAsked) {
  using Counter = Real sb::GameState::*;
  // Every counter is checked for every row, so adding to the wrong one fails as well. With a null
  // counter no entry equals it, and all seven must stay at 0.
  const Counter all[] = {&sb::GameState::spikeDeaths,   &sb::GameState::salmonDeaths,   &sb::GameState::endoloonDeaths,
                         &sb::GameState::meteorDeaths,  &sb::GameState::sparkbotDeaths, &sb::GameState::crushbotDeaths,
                         &sb::GameState::cargobotDeaths};
  struct Row {
    Counter counter;  // null: the eye demon counts none
    bool music;
  };
  const Row rows[] = {{&sb::GameState::spikeDeaths, false},
                      {&sb::GameState::salmonDeaths, true},
                      {&sb::GameState::meteorDeaths, true},
                      {&sb::GameState::cargobotDeaths, false},
                      {nullptr, false}};
  for (const Row& row : rows) {
    Level run;
    sb::GameState& gs = run.state();
    Entity& balloon = *run.balloon();
    run.world().takeSoundCalls();
    // Called directly, without a frame, so the log holds just what the contact and the change of
    // kind cause. The reference stays valid because the same entity turns into the popped balloon.
    sb::lethalContact(balloon, row.counter, row.music);
    for (Counter c : all) EXPECT_EQ(gs.*c, c == row.counter ? 1 : 0);
    EXPECT_EQ(balloon.kind(), k::oBalloonDestroyed.id());
    EXPECT_EQ(run.world().count(k::oRestartButton), 1);
    // The hit first, then the music, then whatever the popped balloon does.
    const std::vector<eng::Call>& calls = run.world().soundCalls();
    // A lower bound only, as the popped balloon may add sounds of its own after these.
    ASSERT_GE(calls.size(), row.music ? 2u : 1u);
    EXPECT_EQ(calls[0].name, "playSound");
    EXPECT_EQ(std::get<std::string>(calls[0].args[0]), "snd_hit");
    EXPECT_EQ(run.calls("stopSound", "bgm_balloon"), row.music ? 1 : 0);
    if (row.music) {
      EXPECT_EQ(calls[1].name, "stopSound");
    }
    // A second contact with what is now a popped balloon does nothing.
    run.world().takeSoundCalls();
    sb::lethalContact(balloon, row.counter, row.music);
    for (Counter c : all) EXPECT_EQ(gs.*c, c == row.counter ? 1 : 0);
    EXPECT_TRUE(run.world().soundCalls().empty());
    EXPECT_EQ(run.world().count(k::oRestartButton), 1);
  }
}

TEST(HazardRules, SparkBallsFindSpikeBallsThroughTheHazardParentButNotGhostSpikeBalls) {
  Level run;
  eng::World& w = run.world();
  run.put(k::oGhostSpikeball, 300, 200);
  Entity& spike = run.put(k::oSpikeBall, 400, 100);
  run.put(k::oSpikeBallBig, 500, 100);
  Entity& temp = run.put(k::oSpikeBallTemporary, 250, 150);
  // From (300, 200) the ghost is at distance 0, the temporary at about 71, the spike ball at about
  // 141 and the big one at about 224. Only the parent relation can rule the ghost out.
  EXPECT_EQ(w.nearest(k::oHazardParent, 300, 200), &temp) << "the ghost is nearer but is no target";
  EXPECT_EQ(w.count(k::oHazardParent), 3);
  EXPECT_EQ(w.count(k::oSpikeParent), 3);
  EXPECT_EQ(w.count(k::oRobotParent), 0);
  w.destroy(temp);
  // Asked without a frame in between: a destroyed entity must drop out of the search at once.
  EXPECT_EQ(w.nearest(k::oSpikeParent, 300, 200), &spike);
}

TEST(HazardRules, RightEdgeEntry) {
  struct Row {
    Real spread, grid;
  };
  // A grid of 0 means no snapping. Both grids are tried with the same spread, so that a difference
  // comes from the snap alone.
  for (const Row& row : {Row{160, 16}, Row{160, 32}, Row{160, 0}, Row{320, 0}}) {
    Level run;
    Entity& e = run.put(k::oSpikeBallTemporary, 0, 0);
    // Starts the wrong way round, so that the first draw sets both ends.
    Real lo = 1e9, hi = -1e9;
    for (int i = 0; i < 200; ++i) {
      sb::rightEdgeEntry(e, row.spread, row.grid);
      lo = std::min(lo, e.x);
      hi = std::max(hi, e.x);
      EXPECT_GE(e.y, 0);
      EXPECT_LE(e.y, 320);
      if (row.grid > 0) {
        EXPECT_TRUE(onGrid(e.x, row.grid) && onGrid(e.y, row.grid));
      }
    }
    // Snapping to the nearest grid line can move a value by up to half a step, so the limits widen
    // by that much. On a grid of 16, 600 is 37.5 steps and may land on 592 or 608.
    EXPECT_GE(lo, 600 - row.grid / 2);
    EXPECT_LE(hi, 600 + row.spread + row.grid / 2);
    EXPECT_GT(hi - lo, row.spread * 0.8) << "the spread is used";
  }
}

// ---- effects ----

TEST(Effects, PuffsDriftWithTheScrollExplosionsStayAndBothGoAfterTheirAnimation) {
  struct Row {
    const eng::KindRef* kind;
    Real hSpeed;
  };
  for (const Row& row : {Row{&k::oPoof, -0.5}, Row{&k::oExplosion, 0}}) {
    SCOPED_TRACE(row.kind->name());
    Level run;
    run.world().takeSoundCalls();
    // Spawned directly rather than with put(), because effects must keep the position they are
    // given and the sound has to come from the creation itself.
    Entity& e = run.world().spawn(*row.kind, 300, 100);
    EXPECT_EQ(run.calls("playSound", "snd_explode"), 1);
    run.state().levelSpeed = -3;  // what it got when created stays
    run.game().frames(10);
    // Ten frames at -0.5 take the puff from 300 to 295, while the explosion stays at 300. Both
    // must still be there now and be gone forty frames later.
    ASSERT_TRUE(e.alive());
    EXPECT_EQ(e.hSpeed, row.hSpeed);
    EXPECT_NEAR(e.x, 300 + 10 * row.hSpeed, 1e-9);
    run.game().frames(40);
    EXPECT_FALSE(e.alive());
  }
}

// ---- placement and re-entry ----

TEST(SpikeBalls, EachKindPlacesItselfWhenCreatedAndAtRoomStart) {
  struct Row {
    const char* room;
    const eng::KindRef* kind;
    const char* sprite;
  };
  // The sixth level swaps the sprite of the normal and the big ball for the skull; the ghost keeps
  // its own.
  const Row rows[] = {
      {"Level1", &k::oSpikeBall, "sSpikeBall"},           {"Level6", &k::oSpikeBall, "sSkullSpike"},
      {"Level1", &k::oSpikeBallBig, "sSpikeBallBig"},     {"Level6", &k::oSpikeBallBig, "sSkullSpike"},
      {"Level6", &k::oGhostSpikeball, "sGhostSpikeball"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.room) + " " + row.kind->name());
    Level run(row.room, false);
    // Position and depth are deliberately not the expected ones, so the checks below pass only if
    // the creation overwrites all three.
    Entity& spawned = run.world().spawnAtDepth(*row.kind, 10, 20, 0);
    EXPECT_EQ(spawned.depth, -2);
    EXPECT_EQ(spawned.sprite, sbtest::game().assets.spriteId(row.sprite));
    EXPECT_GE(spawned.x, 600);
    // The raw entry ends at 600 + 160 = 760, which is 47.5 steps of 16 and can snap up to 768.
    EXPECT_LE(spawned.x, 768);
    EXPECT_TRUE(onGrid(spawned.x, 16) && onGrid(spawned.y, 16));
    if (row.kind == &k::oGhostSpikeball) {
      EXPECT_EQ(spawned.y, 288);
    }
  }
  // Placed by the room: the room-start placement, without the snap.
  sbtest::Game g("Level1", 4);
  // Counted because a loop over no balls at all would pass its checks unseen.
  int placed = 0;
  g.world().forEach(k::oSpikeBall, [&](Entity& s) {
    ++placed;
    EXPECT_GE(s.x, 600);
    EXPECT_LT(s.x, 760);
    EXPECT_EQ(s.depth, -2);
  });
  EXPECT_EQ(placed, 2) << "the first level places two spike balls";
}

TEST(SpikeBalls, ReEntryFromTheLeftEdgeKeepsToEachKindsGridAndClamps) {
  struct Row {
    const eng::KindRef* kind;
    Real threshold;
    Real grid;  // 0: none
    Real yLow, yHigh;
    Real xLow, xHigh;
  };
  // The x limits are the raw range after snapping: on a grid of 32, 600 is 18.75 steps and becomes
  // 608, 760 is 23.75 steps and becomes 768. The ghost does not snap and has twice the spread,
  // hence 600 to 920 at a fixed height.
  const Row rows[] = {
      {&k::oSpikeBall, -96, 32, 8, 256, 608, 768},
      {&k::oSpikeBallBig, -96, 16, 32, 256, 608, 768},
      {&k::oGhostSpikeball, -64, 0, 288, 288, 600, 920},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind->name());
    Level run;
    // One pixel short of the threshold must leave the ball alone, while the loop below puts it
    // exactly on the threshold, where it must re-enter.
    Entity& ball = run.put(*row.kind, row.threshold + 1, 100);
    run.frame();
    EXPECT_EQ(preX(ball), row.threshold + 1) << "not yet past the threshold";
    Real lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 400; ++i) {
      ball.x = row.threshold;
      run.frame();
      const Real x = preX(ball), y = ball.y;
      ASSERT_GE(x, row.xLow);
      ASSERT_LE(x, row.xHigh);
      ASSERT_GE(y, row.yLow);
      ASSERT_LE(y, row.yHigh);
      if (row.grid > 0) {
        ASSERT_TRUE(onGrid(x, row.grid));
        // The clamp comes after the snap, so the spike ball's 8 is off the grid.
        ASSERT_TRUE(onGrid(y, row.grid) || y == row.yLow) << y;
      }
      lowest = std::min(lowest, y);
      highest = std::max(highest, y);
    }
    // Exact equality shows that the clamp was hit and not merely respected. For the spike ball a
    // snapped 0 becomes 8, and 288 or 320 becomes 256; for the big one 0 and 16 become 32.
    EXPECT_EQ(lowest, row.yLow) << "the top clamp is reached";
    EXPECT_EQ(highest, row.yHigh) << "the bottom clamp is reached";
    EXPECT_EQ(run.world().count(k::oSpikeBallTemporary), 0) << "formations belong to the fourth level";
  }
}

// The rest of the step sets the speed anew, so a marker speed that survives the frame reveals a
// skipped step.
TEST(SpikeBalls, HalfOfTheGhostsReEntriesSkipTheRestOfTheirStep) {
  Level run;
  Entity& ghost = run.put(k::oGhostSpikeball, -64, 288);
  const int n = 600;
  int skipped = 0;
  for (int i = 0; i < n; ++i) {
    ghost.x = -64;
    ghost.hSpeed = -7;  // stays when the rest of the step is skipped
    run.frame();
    if (ghost.hSpeed == -7) ++skipped;
  }
  // random(100) > 50 is 49 %; five standard deviations is about 10 %.
  EXPECT_GT(skipped, n * 0.39);
  EXPECT_LT(skipped, n * 0.59);
}

TEST(SpikeBalls, GhostSpikeBallsKeepThirtyTwoPixelsApart) {
  struct Row {
    Real gap;  // between the two x positions
    bool firstMoves;
  };
  // Mask gaps of 20 and 40 lie on either side of the 32 pixels in question, and a gap of 0 in x
  // puts both on one spot.
  for (const Row& row : {Row{0, true}, Row{40, true}, Row{60, false}}) {
    SCOPED_TRACE(row.gap);
    Level run;
    // Masks are 20 wide: 40 apart leaves a gap of 20, 60 apart one of 40.
    Entity& first = run.put(k::oGhostSpikeball, 300, 288);
    Entity& second = run.put(k::oGhostSpikeball, 300 + row.gap, 288);
    run.frame();
    if (row.firstMoves) {
      EXPECT_GE(preX(first), 600);
      EXPECT_EQ(first.y, 288);
    } else {
      EXPECT_EQ(preX(first), 300);
    }
    // The first ghost takes its turn before the second and has already gone beyond the right edge,
    // so only one of a close pair moves.
    EXPECT_EQ(preX(second), 300 + row.gap) << "the second finds the first gone";
  }
}

// ---- temporary spike balls ----

TEST(SpikeBalls, TemporaryOnesStandSixteenApartButTheFirstOfTwoOnOneSpotGoes) {
  struct Row {
    const char* what;
    std::vector<std::pair<Real, Real>> at;
    std::vector<bool> survives;
  };
  const Row rows[] = {
      {"row of five", {{268, 160}, {284, 160}, {300, 160}, {316, 160}, {332, 160}}, {true, true, true, true, true}},
      {"column of five", {{300, 128}, {300, 144}, {300, 160}, {300, 176}, {300, 192}}, {true, true, true, true, true}},
      {"diagonal", {{268, 192}, {284, 176}, {300, 160}, {316, 144}}, {true, true, true, true}},
      {"one spot", {{300, 160}, {300, 160}}, {false, true}},
      {"half over", {{300, 160}, {308, 160}}, {false, true}},
      {"left behind", {{-32, 160}, {-20, 100}}, {false, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Level run;
    std::vector<Entity*> temps;
    for (const auto& [x, y] : row.at) {
      // Not put(), which would write the position again and hide a spawn that moved itself.
      Entity& t = run.world().spawn(k::oSpikeBallTemporary, x, y);
      EXPECT_EQ(t.x, x) << "it keeps the spot its spawner gives it";
      EXPECT_EQ(t.y, y);
      temps.push_back(&t);
    }
    run.frame();
    run.frame();
    for (std::size_t i = 0; i < temps.size(); ++i) EXPECT_EQ(temps[i]->alive(), row.survives[i]) << i;
  }
}

// ---- formations ----

using Offsets = std::set<std::pair<Real, Real>>;
// Each shape with the ball at (0, 0).
const std::map<Formation, Offsets>& shapes() {
  // y grows downwards, so the rising diagonal has its left pieces at positive offsets. Neighbours
  // are 16 apart, the distance at which temporaries do not destroy each other.
  static const std::map<Formation, Offsets> s = {
      {Formation::DiagonalRising, {{0, 0}, {-16, 16}, {-32, 32}, {16, -16}}},
      {Formation::DiagonalFalling, {{0, 0}, {-16, -16}, {-32, -32}, {16, 16}}},
      {Formation::RowOfFive, {{0, 0}, {-16, 0}, {-32, 0}, {16, 0}, {32, 0}}},
      {Formation::ColumnOfFive, {{0, 0}, {0, -16}, {0, -32}, {0, 16}, {0, 32}}},
      {Formation::RowOfThree, {{0, 0}, {-16, 0}, {-32, 0}}},
      {Formation::ColumnOfThree, {{0, 0}, {0, 16}, {0, -16}}},
  };
  return s;
}

// Moves the positions so that (x, y) becomes the origin: with the ball at (300, 160), a temporary
// at (284, 176) gives (-16, 16). Being a set, it ignores order and merges two pieces on one spot.
Offsets relative(const std::vector<std::pair<Real, Real>>& at, Real x, Real y) {
  Offsets out;
  for (const auto& [px, py] : at) out.emplace(px - x, py - y);
  return out;
}

// The ball itself fills the origin, so a shape of five is laid with four temporaries.
Offsets withoutBall(Formation f) {
  Offsets o = shapes().at(f);
  o.erase({0, 0});
  return o;
}

TEST(Formations, ChancesOfEachShapeByTheRunsShardCount) {
  struct Row {
    Real shards;
    std::map<Formation, Real> chance;  // shapes not listed never appear
  };
  // The chances follow from choices made one after the other. From 25 shards on, a tenth goes to
  // the rising diagonal and a tenth of the remaining 0.9, or 0.09, to the falling one. The last
  // 0.81 is split like the rows for 11 and 24 shards: 0.81 * 0.5 = 0.405, then 0.2025 and twice
  // 0.10125. The pairs 10 and 11, 24 and 25 sit on both sides of each limit.
  const Row rows[] = {
      {0, {{Formation::RowOfThree, 0.5}, {Formation::ColumnOfThree, 0.5}}},
      {10, {{Formation::RowOfThree, 0.5}, {Formation::ColumnOfThree, 0.5}}},
      {11,
       {{Formation::RowOfFive, 0.5},
        {Formation::ColumnOfFive, 0.25},
        {Formation::RowOfThree, 0.125},
        {Formation::ColumnOfThree, 0.125}}},
      {24,
       {{Formation::RowOfFive, 0.5},
        {Formation::ColumnOfFive, 0.25},
        {Formation::RowOfThree, 0.125},
        {Formation::ColumnOfThree, 0.125}}},
      {25,
       {{Formation::DiagonalRising, 0.10},
        {Formation::DiagonalFalling, 0.09},
        {Formation::RowOfFive, 0.405},
        {Formation::ColumnOfFive, 0.2025},
        {Formation::RowOfThree, 0.10125},
        {Formation::ColumnOfThree, 0.10125}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shards);
    Level run("Level4", false, 17 + static_cast<std::uint64_t>(row.shards));
    run.game().controller().shards = row.shards;
    Entity& ball = run.put(k::oSpikeBall, 300, 160);
    const int n = 12000;
    std::map<Formation, int> seen;
    for (int i = 0; i < n; ++i) {
      // Put back each round, since the frame played every 200 rounds can move the ball. At a
      // height of 160 it is not pulled up to 256 either, so the shape lies around the place set
      // here.
      ball.x = 300;
      ball.y = 160;
      const Formation f = sb::scr_spike_patterns(ball);
      ++seen[f];
      // The temporaries stand exactly where the shape puts them.
      ASSERT_EQ(relative(run.temporaries(), ball.x, ball.y), withoutBall(f));
      run.world().destroyAll(k::oSpikeBallTemporary);
      if (i % 200 == 199) run.frame();  // lets the runtime clear the removed ones away
    }
    for (const auto& [shape, count] : seen) {
      EXPECT_TRUE(row.chance.count(shape)) << "shape " << static_cast<int>(shape) << " appeared " << count << " times";
    }
    for (const auto& [shape, p] : row.chance) {
      // Five standard deviations of the binomial count: cannot flake.
      const Real sd = std::sqrt(n * p * (1 - p));
      // For a chance of 0.5 this allows 6000 plus or minus about 274. A listed shape that never
      // came up reads as 0 here and fails.
      EXPECT_NEAR(seen[shape], n * p, 5 * sd) << "shape " << static_cast<int>(shape);
    }
  }
}

TEST(Formations, OnlyTheFirstDiagonalComesBeforeTheBallIsPulledIntoTheRoom) {
  Level run("Level4", false);
  run.game().controller().shards = 30;
  Entity& ball = run.put(k::oSpikeBall, 300, 300);
  int rising = 0;
  for (int i = 0; i < 300; ++i) {
    // Below the limit of 256, so that a pull shows. The height must be set again each round,
    // because the pull changes it.
    ball.y = 300;
    const Formation f = sb::scr_spike_patterns(ball);
    if (f == Formation::DiagonalRising) {
      ++rising;
      EXPECT_EQ(ball.y, 300);
    } else {
      EXPECT_EQ(ball.y, 256) << "pulled to roomHeight - 64 before the other shapes";
    }
    run.world().destroyAll(k::oSpikeBallTemporary);
  }
  // With a chance of 0.1 about 30 are expected; without any, the first branch would go untested.
  EXPECT_GT(rising, 0);
}

// Which shape the temporaries around `anchor` make, or none.
bool makes(const std::vector<std::pair<Real, Real>>& temps, Real x, Real y, const Offsets& shape) {
  // The whole set must match, so a row of three is not found inside a row of five.
  return relative(temps, x, y) == shape;
}

TEST(Formations, EveryReEntryInTheFourthLevelLaysOne) {
  Level run("Level4");
  // From 25 shards on, all six shapes can come up.
  run.game().controller().shards = 30;
  Entity& ball = run.put(k::oSpikeBall, 0, 0);
  std::map<Formation, int> seen;
  for (int i = 0; i < 300; ++i) {
    ball.x = -96;
    run.frame();
    const std::vector<std::pair<Real, Real>> temps = run.temporaries();
    // New temporaries have not scrolled yet in the frame that lays them, so they are compared with
    // the ball's place before its own move.
    const Real bx = preX(ball), by = ball.y;
    int matches = 0;
    for (const auto& [shape, offsets] : shapes()) {
      // The ball keeps its place where its mask misses the temporaries; where
      // it lies on one, it leaves a temporary exactly where it stood and moves on.
      const bool ballStays = shape == Formation::DiagonalRising || shape == Formation::RowOfThree;
      if (ballStays) {
        if (!makes(temps, bx, by, withoutBall(shape))) continue;
        EXPECT_TRUE(onGrid(bx, 32));
        EXPECT_GE(by, 8);
        EXPECT_LE(by, 256);
      } else {
        bool found = false;
        // The ball is no longer at the centre, but it left a temporary there, so each one is tried
        // as the centre against the full shape, origin included.
        for (const auto& [ax, ay] : temps) {
          if (!makes(temps, ax, ay, offsets)) continue;
          found = true;
          EXPECT_TRUE(onGrid(ax, 32));
          EXPECT_GE(bx, 600) << "the ball moved on beyond the right edge";
        }
        if (!found) continue;
      }
      // Exactly one shape may fit; none would mean a misplaced piece, two an ambiguous test.
      ++matches;
      ++seen[shape];
    }
    std::string where;
    for (const auto& [tx, ty] : temps) where += " (" + std::to_string(tx) + "," + std::to_string(ty) + ")";
    ASSERT_EQ(matches, 1) << "re-entry " << i << ": ball at " << bx << "," << by << ", temporaries" << where;
    // A further frame lets the temporaries act on each other and on the ball, and all of them must
    // remain.
    run.frame();
    EXPECT_EQ(run.temporaries().size(), temps.size()) << "a formation does not destroy itself";
    run.world().destroyAll(k::oSpikeBallTemporary);
  }
  EXPECT_EQ(seen.size(), 6u) << "every shape turns up";
}

TEST(Formations, ABigSpikeBallWaitsAFrameAfterLayingAnyShapeButTheColumnOfThree) {
  Level run("Level4");
  run.game().controller().shards = 30;
  Entity& big = run.put(k::oSpikeBallBig, 0, 0);
  int waited = 0, columns = 0;
  for (int i = 0; i < 200; ++i) {
    big.x = -96;
    // A marker speed: a ball that completes its step takes the level's speed, so a -7 after the
    // frame means that it waited.
    big.hSpeed = -7;  // last frame's speed, kept while it waits
    run.frame();
    const std::vector<std::pair<Real, Real>> temps = run.temporaries();
    if (big.hSpeed == -7) {
      ++waited;
      // The kept speed still moves the ball by -7 at the end of the frame; adding 7 gives the
      // place where it laid the shape. A ball that stopped at 640 reads 633 here.
      const Real bx = big.x + 7, by = big.y;
      EXPECT_TRUE(onGrid(bx, 16) && onGrid(by, 16));
      bool laid = false;
      for (const auto& [shape, offsets] : shapes()) {
        if (shape != Formation::ColumnOfThree && makes(temps, bx, by, withoutBall(shape))) laid = true;
      }
      EXPECT_TRUE(laid) << "a formation around the waiting ball";
    } else {
      ++columns;
      EXPECT_EQ(big.hSpeed, run.state().levelSpeed);
      // The column's temporaries lie on the ball, so it left one where it
      // stood and moved on.
      bool column = false;
      for (const auto& [ax, ay] : temps) column = column || makes(temps, ax, ay, shapes().at(Formation::ColumnOfThree));
      EXPECT_TRUE(column);
      EXPECT_GE(preX(big), 600);
    }
    run.world().destroyAll(k::oSpikeBallTemporary);
  }
  // Both branches must have been taken, or half of the rule would go unchecked.
  EXPECT_GT(waited, 0);
  EXPECT_GT(columns, 0);
}

// ---- a whole run ----

TEST(SpikeBalls, ASpikeBallEndsARunAndARestartBringsTheLevelBack) {
  // Uses the game directly instead of Level, so the room keeps its own balls and shards and the
  // restart has something to bring back.
  sbtest::Game g("Level1", 8);
  g.tapOn(k::oStart);
  g.frames(30);
  Entity* spike = g.first(k::oSpikeBall);
  Entity* balloon = g.first(k::oBalloon);
  ASSERT_NE(spike, nullptr);
  ASSERT_NE(balloon, nullptr);
  // Set relative to the balloon's current position, after the frames already played, so that the
  // masks overlap in the next frame.
  spike->x = balloon->x - 16;
  spike->y = balloon->y - 10;
  g.frame();
  ASSERT_FALSE(g.world().exists(k::oBalloon));
  EXPECT_EQ(g.state().spikeDeaths, 1);
  // The button exists only because the death ended the game, so the tap also relies on the contact
  // before it.
  g.tapOn(k::oRestartButton);
  EXPECT_TRUE(g.world().exists(k::oStart));
  EXPECT_TRUE(g.world().exists(k::oBalloon));
  EXPECT_EQ(g.world().count(k::oSpikeBall), 2);
  EXPECT_GE(g.world().count(k::oShard), 3);
  g.world().forEach(k::oSpikeBall, [](Entity& s) { EXPECT_GE(s.x, 600) << "back beyond the right edge"; });
}

}  // namespace
