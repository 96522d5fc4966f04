// The autopilot and the balance runs built on it, and the rooms' fairness:
// the autopilot opens the gate, stays up and collects shards, steers clear of
// a hazard that would pop a balloon left alone; the balance figures are the
// median and percentiles of the runs; and no level has anything lethal near
// the balloon in the first two seconds of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/autopilot.h"
#include "app/balance.h"
#include "test_support.h"

namespace {

namespace k = sb::k;
using eng::Real;

TEST(Autopilot, OpensTheGateStaysUpInLevel1AndCollectsShards) {
  sbtest::ensureGame();
  for (std::uint64_t seed : {1, 2, 3}) {
    const sbtest::TempDir dir;
    const app::BalanceRun run = app::playOnce(sbtest::game(), "Level1", seed, 30 * 60, dir.str());
    EXPECT_TRUE(run.survived) << "seed " << seed << ": popped by " << run.cause << " after " << run.frames;
    EXPECT_EQ(run.frames, 30 * 60) << "seed " << seed;
    EXPECT_GE(run.shards, 3) << "seed " << seed;
  }
}

// A lone spike ball coming in low, where a balloon nobody steers sinks to.
void lowSpikeBall(sbtest::Game& g) {
  eng::World& w = g.world();
  g.tapOn(k::oStart);
  w.destroyAll(k::oSpikeBall);
  w.destroyAll(k::oShard);
  eng::Entity& ball = w.spawn(k::oSpikeBall, 0, 0);
  ball.x = 360;
  ball.y = w.roomHeight() - 30;
}

TEST(Autopilot, DodgesWhatPopsABalloonLeftAlone) {
  {
    sbtest::Game alone("Level1", 4);
    lowSpikeBall(alone);
    for (int i = 0; i < 900 && alone.world().exists(k::oBalloon); ++i) alone.frame();
    ASSERT_FALSE(alone.world().exists(k::oBalloon)) << "the fixture: a balloon left alone meets the ball";
  }
  sbtest::Game g("Level1", 4);
  lowSpikeBall(g);
  app::Autopilot pilot;
  for (int i = 0; i < 900 && g.world().exists(k::oBalloon); ++i) g.frame(pilot.next(g.world()));
  EXPECT_TRUE(g.world().exists(k::oBalloon));
  EXPECT_EQ(g.state().spikeDeaths, 0);
}

TEST(Autopilot, LeavesAPausedGameAlone) {
  sbtest::Game g("Level1", 6);
  app::Autopilot pilot;
  for (int i = 0; i < 60; ++i) g.frame(pilot.next(g.world()));
  ASSERT_FALSE(g.world().exists(k::oStart)) << "it opened the gate";
  g.tapOn(k::oPauseButton);
  ASSERT_EQ(g.state().paused, 1);
  for (int i = 0; i < 300; ++i) {
    const std::vector<eng::InputEvent> events = pilot.next(g.world());
    for (const eng::InputEvent& e : events) {
      EXPECT_NE(e.type, eng::InputEvent::Type::Tap) << "no tap that could resume the game";
    }
    g.frame(events);
  }
  EXPECT_EQ(g.state().paused, 1);
}

TEST(Balance, FiguresAreTheMedianPercentilesAndCauses) {
  app::LevelBalance level;
  const long long frames[] = {600, 120, 1800, 300, 900};  // 10, 2, 30, 5 and 15 seconds
  const char* causes[] = {"salmon", "spike ball", "", "salmon", "eye demon"};
  for (int i = 0; i < 5; ++i) {
    app::BalanceRun r;
    r.frames = frames[i];
    r.survived = std::string(causes[i]).empty();
    r.cause = causes[i];
    r.shards = i;
    level.runs.push_back(r);
  }
  EXPECT_DOUBLE_EQ(level.medianSeconds(), 10);
  EXPECT_DOUBLE_EQ(level.shortestSeconds(), 2);
  EXPECT_DOUBLE_EQ(level.percentileSeconds(0.1), 2);
  EXPECT_DOUBLE_EQ(level.percentileSeconds(0.5), 10);
  EXPECT_DOUBLE_EQ(level.percentileSeconds(1), 30);
  EXPECT_DOUBLE_EQ(level.medianShards(), 2);
  EXPECT_EQ(level.survivors(), 1);
  EXPECT_EQ(level.causes(), "salmon 2, eye demon 1, spike ball 1");
  level.runs.pop_back();  // an even count: the middle two
  EXPECT_DOUBLE_EQ(level.medianSeconds(), 7.5);
}

TEST(Balance, MeasuresEveryRunOfALevelAndRefusesAnUnknownRoom) {
  const sbtest::TempDir dir;
  app::BalanceOptions options;
  options.runs = 2;
  options.firstSeed = 40;
  options.maxFrames = 240;
  options.dataDir = dir.str();
  app::LevelBalance level;
  std::string error;
  ASSERT_TRUE(app::measureLevel("Level2", options, level, &error)) << error;
  ASSERT_EQ(level.runs.size(), 2u);
  EXPECT_EQ(level.runs[0].seed, 40u);
  EXPECT_EQ(level.runs[1].seed, 41u);
  for (const app::BalanceRun& r : level.runs) {
    EXPECT_GT(r.frames, 0);
    EXPECT_LE(r.frames, 240);
    EXPECT_EQ(r.survived, r.cause.empty());
  }
  EXPECT_FALSE(app::measureLevel("Level9", options, level, &error));
  EXPECT_NE(error.find("Level9"), std::string::npos) << error;
}

// ---- fair starts ----

// The opening of every level: shards on screen when the gate opens, so the
// first comes within three seconds; the first hazard at the balloon's column
// within ten.
TEST(Rooms, EveryLevelOpensWithShardsInViewAndAHazardWithinTenSeconds) {
  sbtest::ensureGame();
  for (int level = 1; level <= 8; ++level) {
    const std::string room = "Level" + std::to_string(level);
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(room + " seed " + std::to_string(seed));
      const sbtest::TempDir dir;
      const app::BalanceRun run = app::playOnce(sbtest::game(), room, seed, 11 * 60, dir.str());
      EXPECT_GE(run.firstShardFrame, 0);
      EXPECT_LE(run.firstShardFrame, 180);
      EXPECT_GE(run.firstHazardFrame, 0);
      EXPECT_LE(run.firstHazardFrame, 600);
    }
  }
}

TEST(Rooms, NothingLethalComesNearTheBalloonInTheFirstTwoSeconds) {
  constexpr Real kMargin = 48;  // room to react around the balloon
  for (int level = 1; level <= 8; ++level) {
    const std::string room = "Level" + std::to_string(level);
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(room + " seed " + std::to_string(seed));
      sbtest::Game g(room, seed);
      eng::World& w = g.world();
      eng::Entity* balloon = g.first(k::oBalloon);
      ASSERT_NE(balloon, nullptr);
      const eng::BBox start = balloon->bbox();
      const eng::BBox area{start.left - kMargin, start.top - kMargin, start.right + kMargin, start.bottom + kMargin};
      g.tapOn(k::oStart);
      for (int frame = 0; frame < 120; ++frame) {
        g.frame();
        auto check = [&](eng::Entity& e) {
          if (e.kind() == k::oGhostHand.id()) return;  // it grips, it does not pop
          EXPECT_FALSE(e.bbox().overlaps(area))
              << sbtest::game().kinds.info(e.kind()).name << " at " << e.x << "," << e.y << " in frame " << frame;
        };
        w.forEach(k::oHazardParent, check);
        w.forEach(k::oGhostSpikeball, check);
        w.forEach(k::oEnemySparkball, check);
      }
      EXPECT_TRUE(w.exists(k::oBalloon));
    }
  }
}

}  // namespace
