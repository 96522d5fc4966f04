// Shards, gold shards, one-off shards and the soul scope, played headless in
// the first level with its own shards and hazards cleared away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "collectibles/shards.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;
namespace k = sb::k;

// Level1 with nothing of ours in it; the gate tapped unless asked otherwise.
class Level {
 public:
  // With started false the start tap is left out and the run stays behind the start gate, which
  // the scroll test uses to read the paused speeds.
  explicit Level(bool started = true, std::uint64_t seed = 3) : g_("Level1", seed) {
    // Leftover shards or spikes could crowd, shatter or block the item a test puts down, so its
    // result would depend on how the level happened to be laid out.
    for (const eng::KindRef* kind : {&k::oShard, &k::oGoldShard, &k::oShardTemporary, &k::oSoulScope, &k::oSpikeBall,
                                     &k::oSpikeBallBig, &k::oSpikeBallTemporary, &k::oGhostSpikeball}) {
      g_.world().destroyAll(*kind);
    }
    g_.controller().powerUpDiceSpawnTimer = 1e9;  // no dice turning up mid-test
    if (started) g_.tapOn(k::oStart);
  }
  sbtest::Game& game() { return g_; }
  eng::World& world() { return g_.world(); }
  sb::GameState& state() { return g_.state(); }
  // Needs a living balloon: first gives a pointer that is followed here without a check, so don't
  // call this once a test has destroyed the balloon.
  Entity& balloon() { return *g_.first(k::oBalloon); }
  // Spawns a kind and then puts it exactly here, whatever its onCreate did.
  Entity& put(const eng::KindRef& kind, Real x, Real y) {
    Entity& e = world().spawn(kind, x, y);
    // The soul scope places itself beyond the right edge when spawned, so the coordinates passed
    // to spawn would not hold without being set again here.
    e.x = x;
    e.y = y;
    return e;
  }
  // Something that overlaps the balloon's body now and after this frame's motion.
  Entity& putOnBalloon(const eng::KindRef& kind) {
    // The spot is the centre of the body box less 8 each way: a box from 100 to 140 gives 120 - 8
    // = 112.
    const eng::BBox b = balloon().bbox();
    return put(kind, (b.left + b.right) / 2 - 8, (b.top + b.bottom) / 2 - 8);
  }
  // Counts the calls logged since the last frame() began, because frame() empties the log first.
  // On the way it also checks that each matching call has priority 0 and does not loop, so a test
  // can fail here even when its count is right.
  int playCount(const std::string& sound) {
    int n = 0;
    for (const eng::Call& c : world().soundCalls()) {
      if (c.name == "playSound" && std::get<std::string>(c.args[0]) == sound) {
        EXPECT_EQ(std::get<Real>(c.args[1]), 0) << sound << " priority";
        EXPECT_FALSE(std::get<bool>(c.args[2])) << sound << " loops";
        ++n;
      }
    }
    return n;
  }
  void frame() {
    // Dropping the earlier calls first makes playCount speak for this one frame; sounds from the
    // setup or from a previous frame would otherwise be added in.
    world().takeSoundCalls();
    g_.frame();
  }

 private:
  sbtest::Game g_;
};

// An entity can change kind in place, so a test keeps one reference and asks again what it is now.
// A destroyed entity counts as no kind at all.
bool isKind(const Entity& e, const eng::KindRef& kind) { return e.alive() && e.kind() == kind.id(); }
// Measures the distance to the nearest grid line in cells, with a little room for rounding: 640 on
// a grid of 32 is 20 cells and passes, 650 is 20.3125 and fails.
bool onGrid(Real v, Real g) { return std::fabs(v / g - std::round(v / g)) < 1e-9; }
// Where an entity stood before this frame's motion moved it.
Real preX(const Entity& e) { return e.x - e.hSpeed; }
// A shard placed at 640 early in a frame and then moved at -0.5 ends it at 639.5, so grid and
// range checks on such placements have to undo the motion first.
Real preY(const Entity& e) { return e.y - e.vSpeed; }

// ---- pickups ----

struct PickupRow {
  const eng::KindRef* kind;
  // These are changes added to the starting values set in the test, not end values; toReward is
  // negative because that counter runs down.
  Real shards, toReward, sinceDice, total, speedCounter, streak;
  const char* sound;
};

TEST(Shards, EachPickupCountsItsRowOfTheTable) {
  // The one-off shard raises the shard count, total, speed counter and streak but leaves the
  // reward and dice counters alone. The soul scope changes none of the counters.
  const PickupRow rows[] = {
      {&k::oShard, 1, -1, 1, 1, 1, 1, "snd_get_a_shard"},
      {&k::oGoldShard, 5, -5, 5, 5, 1, 5, "snd_gold_shard"},
      {&k::oShardTemporary, 1, 0, 0, 1, 1, 1, "snd_get_a_shard"},
      {&k::oSoulScope, 0, 0, 0, 0, 0, 0, "snd_wisp_pickup"},
  };
  for (const PickupRow& row : rows) {
    SCOPED_TRACE(row.kind->name());
    Level run;
    sb::GameState& gs = run.state();
    sb::Controller::Data& c = run.game().controller();
    // The starting values are not zero, so a pickup that overwrote a counter instead of adding to
    // it would show.
    c.shards = 3;
    c.speedCounter = 1;
    gs.shardsToReward = 20;
    gs.shardsSinceLastPowerup = 4;
    gs.totalShardsCollected = 100;
    gs.shardStreak = 6;
    gs.highestStreak = 8;  // a gold shard passes it, the others do not
    Entity& item = run.putOnBalloon(*row.kind);
    run.frame();
    EXPECT_EQ(c.shards, 3 + row.shards);
    EXPECT_EQ(gs.shardsToReward, 20 + row.toReward);
    EXPECT_EQ(gs.shardsSinceLastPowerup, 4 + row.sinceDice);
    EXPECT_EQ(gs.totalShardsCollected, 100 + row.total);
    EXPECT_EQ(c.speedCounter, 1 + row.speedCounter);
    EXPECT_EQ(gs.shardStreak, 6 + row.streak);
    // From a streak of 6 a gold shard reaches 11 and sets a new highest, while a regular one
    // reaches 7 and leaves the 8 standing.
    EXPECT_EQ(gs.highestStreak, std::max<Real>(8, 6 + row.streak));
    EXPECT_EQ(run.playCount(row.sound), 1);
    EXPECT_EQ(gs.soulScopeObtained, row.kind == &k::oSoulScope ? 1 : 0);
    if (row.kind == &k::oShardTemporary) {
      EXPECT_FALSE(item.alive()) << "a one-off shard is used up";
      continue;
    }
    // Moved out of reach beyond the right edge at once, on the 16 grid.
    ASSERT_TRUE(item.alive());
    // Read directly and not through preX: the pickup is handled after the frame's motion, so the
    // new place has not been scrolled yet.
    EXPECT_TRUE(onGrid(item.x, 16) && onGrid(item.y, 16)) << item.x << "," << item.y;
    if (row.kind == &k::oGoldShard) {
      // The same entity has changed kind, so the reference taken before the pickup still serves.
      EXPECT_TRUE(isKind(item, k::oShard)) << "a collected gold shard turns back";
      EXPECT_GE(item.x, 608);  // the regular shard's entry placement
      EXPECT_LE(item.x, 656);
      EXPECT_EQ(item.depth, -3);
    } else {
      // A collected regular shard has a small chance of coming back gold, so both kinds are right
      // here.
      EXPECT_TRUE(isKind(item, *row.kind) || (row.kind == &k::oShard && isKind(item, k::oGoldShard)));
      EXPECT_GE(item.x, 608);
      EXPECT_LE(item.x, 768);
    }
    // One contact counts once: the next frame adds nothing.
    run.frame();
    EXPECT_EQ(c.shards, 3 + row.shards);
  }
}

// ---- missed shards ----

TEST(Shards, AMissedRegularOrOneOffShardClearsTheStreakAndAMissedGoldOneDoesNot) {
  struct Row {
    const eng::KindRef* kind;
    bool clearsStreak;
  };
  for (const Row& row : {Row{&k::oShard, true}, Row{&k::oShardTemporary, true}, Row{&k::oGoldShard, false},
                         Row{&k::oSoulScope, false}}) {
    SCOPED_TRACE(row.kind->name());
    Level run;
    run.state().shardStreak = 7;
    // At -33 the item already counts as gone on the left, so one frame is enough to settle the
    // miss.
    Entity& item = run.put(*row.kind, -33, 128);
    run.frame();
    EXPECT_EQ(run.state().shardStreak, row.clearsStreak ? 0 : 7);
    if (row.kind == &k::oShard) {
      // Lane placement: beyond the right edge, on the 32 grid, clear of the top.
      ASSERT_TRUE(item.alive());
      EXPECT_TRUE(isKind(item, k::oShard) || isKind(item, k::oGoldShard));
      // Unlike a pickup, a miss is handled before the frame's motion, hence preX and preY.
      EXPECT_TRUE(onGrid(preX(item), 32) && onGrid(preY(item), 32)) << preX(item) << "," << preY(item);
      EXPECT_GE(preX(item), 608);
      EXPECT_LE(preX(item), 768);
      EXPECT_GE(preY(item), 64);
    } else if (row.kind == &k::oGoldShard) {
      ASSERT_TRUE(isKind(item, k::oShard));
      EXPECT_GE(preX(item), 608);  // entry placement
      EXPECT_LE(preX(item), 656);
    } else {
      EXPECT_FALSE(item.alive()) << "gone once it has left on the left";
    }
  }
}

TEST(Shards, ARegularShardTurnsGoldTwoTimesInAHundredWhenCollectedOrMissed) {
  for (const bool collected : {true, false}) {
    SCOPED_TRACE(collected ? "collected" : "missed");
    Level run;
    // One shard serves all the trials: it is moved back into place each time and never used up,
    // whether collected or missed.
    Entity& shard = run.put(k::oShard, 0, 0);
    const int n = 2500;
    int gold = 0;
    for (int i = 0; i < n; ++i) {
      // Keep the balloon in mid-air and the run short of its escalations.
      run.balloon().y = 150;
      run.balloon().vSpeed = 0;
      run.game().controller().shards = 0;
      if (collected) {
        const eng::BBox b = run.balloon().bbox();
        shard.x = (b.left + b.right) / 2 - 8;
        shard.y = (b.top + b.bottom) / 2 - 8;
      } else {
        shard.x = -40;
        shard.y = 128;
      }
      run.frame();
      if (isKind(shard, k::oGoldShard)) {
        ++gold;
        // Turned back so that the next trial starts from a regular shard again; a gold one follows
        // other rules and would spoil the count.
        run.world().changeInto(shard, k::oShard);
      }
    }
    // 2 % of 2500 is 50; five standard deviations (7) either side.
    EXPECT_GE(gold, 15);
    EXPECT_LE(gold, 85);
  }
}

// ---- the shatter rule ----

TEST(Shards, AHazardShattersAShardOnlyInViewWithoutTheVacuumHeldOrAPowerupRunning) {
  struct Row {
    const char* what;
    Real x;
    sb::PowerupKind held;
    Real active;
    bool shatters;
  };
  // The first row meets the conditions for shattering; the others each break one of them, by
  // place, by held powerup or by running powerup.
  const Row rows[] = {
      {"in view, nothing held", 300, sb::PowerupKind::None, 0, true},
      {"beyond the right edge", 580, sb::PowerupKind::None, 0, false},
      {"the vacuum held, not running", 300, sb::PowerupKind::ShardVacuum, 0, false},
      {"a sandbag running", 300, sb::PowerupKind::Sandbag, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Level run;
    sb::GameState& gs = run.state();
    // The vacuum flag on its own turns the spike dodge off, so the spike
    // ball (a spiked hazard) tests the shatter rule alone.
    gs.shardVacuum = 1;
    gs.heldPowerup = row.held;
    gs.powerupActive = row.active;
    // Long enough that a running powerup cannot run out during the frame under test.
    gs.powerupTimer = 1000;
    // Four pixels up and to the left of the shard, so the two overlap from the start.
    run.put(k::oSpikeBall, row.x - 4, 124);
    Entity& shard = run.put(k::oShard, row.x, 128);
    run.frame();
    // Has to stop the test on a mismatch, because the branch below follows the pointer to the
    // first breaking shard.
    ASSERT_EQ(run.world().count(k::oExplosionShard), row.shatters ? 1 : 0);
    if (row.shatters) {
      const Entity& bits = *run.world().first(k::oExplosionShard);
      // The pieces appear where the shard was hit, while the shard itself is not destroyed but
      // sent round again.
      EXPECT_EQ(bits.x, row.x);
      EXPECT_EQ(bits.y, 128);
      EXPECT_EQ(run.playCount("snd_shard_break"), 1);
      EXPECT_GE(preX(shard), 608) << "a shattered shard takes the lane placement";
      EXPECT_TRUE(onGrid(preX(shard), 32));
    } else {
      EXPECT_EQ(preX(shard), row.x);
    }
  }
}

TEST(Shards, TheBreakingShardStaysPutForItsAnimationThenGoes) {
  Level run;
  Entity& bits = run.put(k::oExplosionShard, 200, 100);
  run.game().frames(10);
  ASSERT_TRUE(bits.alive());
  // Ordinary shards scroll at -0.5 at the start of a run and would be at 195 after ten frames; the
  // breaking one must not scroll.
  EXPECT_EQ(bits.x, 200);
  run.game().frames(30);
  EXPECT_FALSE(bits.alive());
}

// ---- dodging spike balls ----

TEST(Shards, SpikeDodgesByKind) {
  struct Row {
    const eng::KindRef* mover;
    const eng::KindRef* spike;
    bool vacuum;
    bool dodges;
  };
  // A regular shard dodges all four spike kinds, while a gold shard and the soul scope ignore the
  // big one. A running vacuum turns the dodge off for both shard kinds but not for the soul scope.
  // Gold on a ghost spike ball is left to the next test, since there the shard changes kind.
  const Row rows[] = {
      {&k::oShard, &k::oSpikeBall, false, true},
      {&k::oShard, &k::oSpikeBallBig, false, true},
      {&k::oShard, &k::oSpikeBallTemporary, false, true},
      {&k::oShard, &k::oGhostSpikeball, false, true},
      {&k::oShard, &k::oSpikeBall, true, false},
      {&k::oGoldShard, &k::oSpikeBall, false, true},
      {&k::oGoldShard, &k::oSpikeBallTemporary, false, true},
      {&k::oGoldShard, &k::oSpikeBallBig, false, false},
      {&k::oGoldShard, &k::oSpikeBall, true, false},
      {&k::oSoulScope, &k::oSpikeBallTemporary, false, true},
      {&k::oSoulScope, &k::oSpikeBall, true, true},
      {&k::oSoulScope, &k::oSpikeBallBig, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mover->name()) + " on " + row.spike->name() + (row.vacuum ? ", vacuum" : ""));
    Level run;
    if (row.vacuum) {
      sb::GameState& gs = run.state();
      gs.heldPowerup = sb::PowerupKind::ShardVacuum;
      gs.powerupActive = 1;
      gs.powerupTimer = 1000;
      gs.shardVacuum = 1;
    }
    run.put(*row.spike, 300, 128);
    Entity& mover = run.put(*row.mover, 304, 132);
    run.frame();
    ASSERT_TRUE(mover.alive());
    if (row.dodges) {
      // Dodge placement: beyond the right edge on the 32 grid.
      EXPECT_GE(preX(mover), 608);
      EXPECT_TRUE(onGrid(preX(mover), 32) && onGrid(preY(mover), 32));
    } else {
      // Undoing the motion must give exactly the spot it was put at, so any placement at all would
      // fail here.
      EXPECT_EQ(preX(mover), 304);
      EXPECT_EQ(preY(mover), 132);
    }
  }
}

TEST(Shards, AGoldShardThatTouchesAGhostSpikeBallTurnsBack) {
  Level run;
  run.put(k::oGhostSpikeball, 300, 128);
  Entity& gold = run.put(k::oGoldShard, 304, 132);
  run.frame();
  ASSERT_TRUE(isKind(gold, k::oShard));
  EXPECT_GE(gold.x, 608);  // entry placement
  EXPECT_LE(gold.x, 656);
}

// ---- crowding beyond the right edge ----

TEST(Shards, OnlyRegularShardsCrowdOthersOutBeyondTheRightEdge) {
  struct Row {
    const eng::KindRef* first;
    const eng::KindRef* second;  // null: the first is alone
    Real x;
    bool firstMoves;
  };
  // What matters is the kind of the neighbour: a regular second shard moves either kind of first
  // shard, a gold second one does not move a gold first.
  const Row rows[] = {
      {&k::oShard, nullptr, 600, false},       {&k::oShard, &k::oShard, 600, true},
      {&k::oGoldShard, &k::oShard, 600, true}, {&k::oGoldShard, &k::oGoldShard, 600, false},
      {&k::oShard, &k::oShard, 300, false},  // in view nobody is crowded
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.first->name()) + " + " + (row.second ? row.second->name() : "none") + " at " +
                 std::to_string(row.x));
    Level run;
    Entity& first = run.put(*row.first, row.x, 128);
    if (row.second) run.put(*row.second, row.x + 30, 128);
    run.frame();
    if (row.firstMoves) {
      // 600 is 18.75 cells of 32, so a shard that had stayed where it was fails this check.
      EXPECT_TRUE(onGrid(preX(first), 32) && onGrid(preY(first), 32));
      EXPECT_GE(preY(first), 64) << "lane placement keeps clear of the top";
    } else {
      EXPECT_EQ(preX(first), row.x);
    }
  }
}

// ---- the vacuum ----

TEST(Shards, TheVacuumPullsNearShardsOnePixelUnlessAShardIsInTheWay) {
  struct Row {
    const char* what;
    const eng::KindRef* kind;
    bool vacuum;
    Real dx;        // from the balloon
    bool obstacle;  // a regular shard just short of the step
    Real pulled;    // pixels moved towards the balloon
  };
  const Row rows[] = {
      {"near", &k::oShard, true, 40, false, 1},        {"near, gold", &k::oGoldShard, true, 40, false, 1},
      {"far", &k::oShard, true, 150, false, 0},        {"blocked", &k::oShard, true, 40, true, 0},
      {"vacuum off", &k::oShard, false, 40, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Level run;
    sb::GameState& gs = run.state();
    if (row.vacuum) {
      gs.heldPowerup = sb::PowerupKind::ShardVacuum;
      gs.powerupActive = 1;
      gs.powerupTimer = 1000;
      gs.shardVacuum = 1;
    }
    const Real bx = run.balloon().x, by = run.balloon().y;
    Entity& shard = run.put(*row.kind, bx + row.dx, by);
    // Not zero, so that the rows out of reach can show the drift being stopped.
    shard.vSpeed = 2;  // left over from a drift
    // With dx at 40 the obstacle stands at 27.4 from the balloon: 12.6 from the shard before the
    // step and 11.6 after it, which is close enough to block the pull.
    if (row.obstacle) run.put(k::oShard, bx + row.dx - 12.6, by);
    run.frame();
    // A near shard starts 40 from the balloon and must be at 39 before the frame's own motion is
    // added.
    EXPECT_NEAR(preX(shard), bx + row.dx - row.pulled, 1e-6);
    // The shard is level with the balloon, so the pull has no vertical part, and the leftover
    // drift must not have shifted it either.
    EXPECT_NEAR(shard.y - shard.vSpeed, by, 1e-6);
    if (row.pulled == 0 && !row.obstacle) {
      EXPECT_EQ(shard.vSpeed, 0) << "out of reach the drift stops";
    }
  }
}

// ---- scrolling, pause, no balloon ----

TEST(Shards, ScrollSpeedWhilePausedAndOnceTheBalloonIsGone) {
  struct Row {
    const eng::KindRef* kind;
    Real paused;   // hSpeed behind the start gate
    Real running;  // hSpeed at the starting scroll of -0.5
  };
  // A gold shard runs 0.5 faster than the scroll, so it still creeps left behind the start gate
  // while the others stand.
  const Row rows[] = {
      {&k::oShard, 0, -0.5},
      {&k::oGoldShard, -0.5, -1},
      {&k::oShardTemporary, 0, -0.5},
      {&k::oSoulScope, 0, -0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind->name());
    Level waiting(false);
    Entity& a = waiting.put(*row.kind, 300, 128);
    waiting.frame();
    EXPECT_EQ(a.hSpeed, row.paused);
    EXPECT_EQ(a.x, 300 + row.paused);

    Level run;
    Entity& b = run.put(*row.kind, 300, 128);
    run.frame();
    EXPECT_EQ(b.hSpeed, row.running);
    // From here on run.balloon() has nothing to refer to and must not be called.
    run.world().destroy(run.balloon());
    run.frame();
    EXPECT_EQ(b.hSpeed, 0) << "everything stops once the balloon is gone";
  }
}

TEST(Shards, PlacedShardsBeginBeyondTheRightEdge) {
  // Uses the game directly, because Level would clear away the very shards under test. No frame is
  // run, so these are the starting positions.
  sbtest::Game g("Level1", 9);
  int n = 0;
  g.world().forEach(k::oShard, [&](Entity& s) {
    ++n;
    EXPECT_GE(s.x, 600);
    EXPECT_LT(s.x, 660);
    EXPECT_EQ(s.depth, -8);
  });
  // Without a minimum the checks inside the loop would pass on a level with no shards at all.
  EXPECT_GE(n, 3) << "the first level places its shards";
}

// ---- the soul scope ----

TEST(SoulScope, OneThatAppearsAfterItWasObtainedGoesAtOnce) {
  for (const Real obtained : {0.0, 1.0}) {
    Level run;
    // Must be set before the spawn, since the scope decides at its creation whether to stay.
    run.state().soulScopeObtained = obtained;
    // Spawned directly, because put would overwrite the position the scope chose for itself.
    Entity& scope = run.world().spawn(k::oSoulScope, 200, 100);
    EXPECT_EQ(scope.alive(), obtained == 0);
    if (scope.alive()) {
      EXPECT_GE(scope.x, 608);  // entry placement, whatever spot it was given
      EXPECT_EQ(scope.depth, -3);
    }
  }
}

TEST(SoulScope, CollectedItComesRoundAgainAndCanBeCollectedAgain) {
  Level run;
  Entity& scope = run.putOnBalloon(k::oSoulScope);
  run.frame();
  ASSERT_TRUE(scope.alive());
  EXPECT_EQ(run.state().soulScopeObtained, 1);
  // The box is read afresh because the balloon may have moved during the frame, and the scope has
  // been sent beyond the right edge by the first pickup.
  const eng::BBox b = run.balloon().bbox();
  scope.x = (b.left + b.right) / 2 - 8;
  scope.y = (b.top + b.bottom) / 2 - 8;
  run.frame();
  // This is the second pickup alone, as frame() dropped the first one's sound. Having been
  // obtained stops a newly spawned scope, not one already in the world.
  EXPECT_EQ(run.playCount("snd_wisp_pickup"), 1);
  EXPECT_TRUE(scope.alive());
}

}  // namespace
