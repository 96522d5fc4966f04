// Power-ups: the dice's entry, bobbing, pickup and removal; the button's use
// of each kind, once per frame; the sandbag; the spark blaster's ten homing
// spark balls; the spark ball's targets; the developer key B; the riders.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "player/powerups.h"
#include "test_support.h"

namespace {

using eng::Real;
using sb::PowerupKind;
namespace k = sb::k;

using sbtest::clearLevel;

int soundCount(const eng::World& w, const std::string& name) { return sbtest::soundCalls(w, "playSound", name); }

// Level1 with its gate opened and nothing left but the controller, the
// balloon and the power-up button; the balloon hangs still at (200, 160).
struct LevelRun {
  sbtest::Game game;
  eng::Entity* balloon = nullptr;
  eng::Entity* button = nullptr;
  explicit LevelRun(std::uint64_t seed = 1) : game("Level1", seed) {
    game.tapOn(k::oStart);
    clearLevel(game.world(), {k::oPowerupButton});
    balloon = game.first(k::oBalloon);
    button = game.first(k::oPowerupButton);
    EXPECT_NE(balloon, nullptr);
    EXPECT_NE(button, nullptr) << "Level1 places a power-up button";
    park();
  }
  eng::World& w() { return game.world(); }
  sb::GameState& gs() { return game.state(); }
  void park(Real x = 200, Real y = 160) {
    balloon->x = x;
    balloon->y = y;
    balloon->vSpeed = 0;
    balloon->gravity = 0;
  }
  Real buttonX() const { return button->x + 16; }
  Real buttonY() const { return button->y + 16; }
  eng::Entity& dice(Real x, Real y, PowerupKind item) {
    eng::Entity& d = w().spawn(k::oPowerupDice, 0, 0);
    d.x = x;
    d.y = y;
    d.data<sb::PowerupDice::Data>().haveItem = item;
    return d;
  }
};

TEST(PowerupDice, EntersBeyondTheRightEdgeOnTheGrid) {
  sbtest::Game g("Level1", 7);
  eng::World& w = g.world();
  std::set<PowerupKind> carried;
  // Wherever it is spawned (the developer key spawns it at the balloon), it moves itself.
  const Real spots[][2] = {{200, 160}, {0, 0}, {-500, 900}};
  for (int i = 0; i < 90; ++i) {
    eng::Entity& d = w.spawn(k::oPowerupDice, spots[i % 3][0], spots[i % 3][1]);
    const auto& data = d.data<sb::PowerupDice::Data>();
    // 32 + 568 + random(60) snaps to 608 .. 656; random(320) - 64 to -64 .. 256.
    EXPECT_GE(d.x, 608) << i;
    EXPECT_LE(d.x, 656) << i;
    EXPECT_GE(d.y, -64) << i;
    EXPECT_LE(d.y, 256) << i;
    EXPECT_EQ(std::fmod(d.x, 16), 0) << i;
    EXPECT_EQ(std::fmod(d.y, 16), 0) << i;
    EXPECT_EQ(d.depth, -3);
    EXPECT_EQ(d.vSpeed, 0.25);
    EXPECT_EQ(data.timer, 60);
    EXPECT_EQ(data.gravityToggle, 0);
    EXPECT_NE(data.haveItem, PowerupKind::None);
    carried.insert(data.haveItem);
    w.destroy(d);
  }
  EXPECT_EQ(carried.size(), 3u) << "each of the three kinds turns up";
}

TEST(PowerupDice, BobsWhileFullAndRisesOnceEmpty) {
  struct Case {
    const char* state;  // "gate": the run stands still; "flying"; "popped": no balloon
    PowerupKind item;
    int frames;
    Real dy, dx, vSpeed;
  };
  const Case cases[] = {
      {"gate", PowerupKind::Sandbag, 30, 7.5, 0, 0.25},
      {"gate", PowerupKind::Sandbag, 59, 14.75, 0, 0.25},
      {"gate", PowerupKind::Sandbag, 60, 14.5, 0, -0.25},  // turns on its 60th step
      {"gate", PowerupKind::Sandbag, 119, -0.25, 0, -0.25},
      {"gate", PowerupKind::Sandbag, 120, 0, 0, 0.25},
      {"gate", PowerupKind::Sandbag, 180, 14.5, 0, -0.25},
      // Empty: gravity -0.1 from the first step: y = 0.25 n - 0.05 n (n + 1).
      {"gate", PowerupKind::None, 10, -3, 0, -0.75},
      {"gate", PowerupKind::None, 20, -16, 0, -1.75},
      {"flying", PowerupKind::ShardVacuum, 10, 2.5, -5, 0.25},  // scrolls at -0.5
      {"flying", PowerupKind::None, 10, -3, -5, -0.75},
      {"popped", PowerupKind::SparkBlaster, 10, 2.5, 0, 0.25},
  };
  for (const Case& c : cases) {
    const std::string state = c.state;
    sbtest::Game g("Level1");
    eng::World& w = g.world();
    if (state != "gate") g.tapOn(k::oStart);
    clearLevel(w, {k::oStart});
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    if (state == "popped") w.destroy(*balloon);
    balloon = nullptr;
    eng::Entity& d = w.spawn(k::oPowerupDice, 0, 0);
    d.x = 300;
    d.y = 150;
    d.data<sb::PowerupDice::Data>().haveItem = c.item;
    g.frames(c.frames);
    ASSERT_TRUE(d.alive()) << state << " " << c.frames;
    EXPECT_NEAR(d.y - 150, c.dy, 1e-9) << state << " " << c.frames;
    EXPECT_NEAR(d.x - 300, c.dx, 1e-9) << state << " " << c.frames;
    EXPECT_NEAR(d.vSpeed, c.vSpeed, 1e-9) << state << " " << c.frames;
  }
}

TEST(PowerupDice, RemovalRules) {
  struct Case {
    Real x, y;
    const eng::KindRef* onTopOf;  // an entity of this kind placed on the dice, or none
    bool removed;
  };
  const Case cases[] = {
      {-32, 100, nullptr, true},   // left the room on the left
      {-31, 100, nullptr, false},  // ... not quite
      {300, 352, nullptr, true},   // 32 below the bottom edge
      {300, 351, nullptr, false},
      {300, -1, nullptr, true},  // above the top edge, at its first step
      {300, 0, nullptr, false},
      {300, 100, &k::oSpikeBall, true},  // a spiked hazard bursts it
      {300, 100, &k::oSpikeBallTemporary, true},
      {300, 100, &k::oShard, false},  // a shard does not
  };
  for (const Case& c : cases) {
    LevelRun r;
    r.park(100, 300);
    eng::Entity& d = r.dice(c.x, c.y, PowerupKind::Sandbag);
    if (c.onTopOf) {
      eng::Entity& other = r.w().spawn(*c.onTopOf, 0, 0);
      other.x = c.x;
      other.y = c.y;
      other.setSpeed(0);
    }
    const int poofs = r.w().count(k::oPoof);
    r.game.frame();
    EXPECT_EQ(!d.alive(), c.removed) << c.x << "," << c.y << " " << (c.onTopOf ? c.onTopOf->name() : "");
    // Only a hazard's burst leaves a puff, where the dice was.
    const bool puff = c.removed && c.onTopOf;
    EXPECT_EQ(r.w().count(k::oPoof), poofs + (puff ? 1 : 0)) << c.x << "," << c.y;
    if (puff) {
      const eng::Entity* poof = r.game.first(k::oPoof);
      ASSERT_NE(poof, nullptr);
      EXPECT_EQ(poof->xStart, c.x);
      EXPECT_EQ(poof->yStart, c.y);
    }
  }
}

TEST(PowerupDice, PickupHandsOverTheKindAndDropsAHeldSandbag) {
  struct Case {
    PowerupKind held, carried;
    PowerupKind heldAfter;
    int sandbags, sounds;
  };
  const Case cases[] = {
      {PowerupKind::None, PowerupKind::Sandbag, PowerupKind::Sandbag, 0, 1},
      {PowerupKind::Sandbag, PowerupKind::Sandbag, PowerupKind::Sandbag, 1, 1},  // the old one falls
      {PowerupKind::Sandbag, PowerupKind::SparkBlaster, PowerupKind::SparkBlaster, 1, 1},
      {PowerupKind::ShardVacuum, PowerupKind::Sandbag, PowerupKind::Sandbag, 0, 1},
      {PowerupKind::None, PowerupKind::ShardVacuum, PowerupKind::ShardVacuum, 0, 1},
      {PowerupKind::Sandbag, PowerupKind::None, PowerupKind::Sandbag, 0, 0},  // an empty dice gives nothing
  };
  for (const Case& c : cases) {
    LevelRun r;
    r.gs().heldPowerup = c.held;
    eng::Entity& d = r.dice(r.balloon->x, r.balloon->y - 8, c.carried);
    r.w().takeSoundCalls();
    r.game.frame();
    const int label = static_cast<int>(c.held) * 10 + static_cast<int>(c.carried);
    EXPECT_EQ(r.gs().heldPowerup, c.heldAfter) << label;
    EXPECT_EQ(d.data<sb::PowerupDice::Data>().haveItem, PowerupKind::None) << label;
    EXPECT_EQ(soundCount(r.w(), "snd_get_powerup"), c.sounds) << label;
    EXPECT_EQ(r.w().count(k::oSandbagPowerup), c.sandbags) << label;
    if (const eng::Entity* bag = r.game.first(k::oSandbagPowerup)) {
      EXPECT_EQ(bag->x, r.balloon->x) << label;
      EXPECT_EQ(bag->y, r.balloon->y + 16) << label;
      EXPECT_EQ(bag->depth, r.balloon->depth - 1) << label;
      EXPECT_EQ(soundCount(r.w(), "snd_drop_sandbag"), 1) << label;
    }
    // Once taken, the dice floats away upwards.
    r.game.frame();
    EXPECT_EQ(d.gravity, -0.1) << label;
  }
}

TEST(PowerupButton, UsesEachKindOnlyWhenNothingRuns) {
  struct Case {
    PowerupKind held;
    Real active, timer;  // before the tap
    bool balloon;
    // after the tap's frame (the controller counts a running timer down in the same frame)
    PowerupKind heldAfter;
    Real activeAfter, timerAfter, vacuumAfter;
    int alarm0, sandbags;
  };
  const Case cases[] = {
      {PowerupKind::Sandbag, 0, 0, true, PowerupKind::None, 0, 0, 0, -1, 1},
      {PowerupKind::ShardVacuum, 0, 0, true, PowerupKind::ShardVacuum, 1, 599, 1, -1, 0},
      {PowerupKind::SparkBlaster, 0, 0, true, PowerupKind::SparkBlaster, 1, 599, 0, 30, 0},
      {PowerupKind::None, 0, 0, true, PowerupKind::None, 0, 0, 0, -1, 0},
      // While a power-up runs the button does nothing.
      {PowerupKind::ShardVacuum, 1, 300, true, PowerupKind::ShardVacuum, 1, 299, 1, -1, 0},
      {PowerupKind::SparkBlaster, 1, 300, true, PowerupKind::SparkBlaster, 1, 299, 0, -1, 0},
      // A sandbag given by the developer key while a spark blaster runs stays held.
      {PowerupKind::Sandbag, 1, 300, true, PowerupKind::Sandbag, 1, 299, 0, -1, 0},
      // Without a balloon nothing is used.
      {PowerupKind::Sandbag, 0, 0, false, PowerupKind::Sandbag, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    LevelRun r;
    r.gs().heldPowerup = c.held;
    r.gs().powerupActive = c.active;
    r.gs().powerupTimer = c.timer;
    r.gs().shardVacuum = c.active > 0 && c.held == PowerupKind::ShardVacuum ? 1 : 0;
    const Real bx = r.balloon->x, by = r.balloon->y;
    if (!c.balloon) r.w().destroy(*r.balloon);
    eng::Entity* button = r.button;
    r.game.frame({sbtest::tap(r.buttonX(), r.buttonY())});
    const int label = static_cast<int>(c.held) * 10 + static_cast<int>(c.active);
    EXPECT_EQ(r.gs().heldPowerup, c.heldAfter) << label;
    EXPECT_EQ(r.gs().powerupActive, c.activeAfter) << label;
    EXPECT_EQ(r.gs().powerupTimer, c.timerAfter) << label;
    EXPECT_EQ(r.gs().shardVacuum, c.vacuumAfter) << label;
    EXPECT_EQ(r.w().count(k::oSandbagPowerup), c.sandbags) << label;
    if (c.balloon) {
      EXPECT_EQ(r.balloon->alarm[0], c.alarm0) << label;
      if (const eng::Entity* bag = r.game.first(k::oSandbagPowerup)) {
        EXPECT_EQ(bag->xStart, bx) << label;
        EXPECT_EQ(bag->yStart, by + 16) << label;
      }
    } else {
      EXPECT_FALSE(button->alive()) << "the button goes with the balloon";
    }
  }
}

TEST(PowerupButton, EachOfItsFourEventsUsesItAndTogetherOnlyOnce) {
  using E = std::vector<eng::InputEvent>;
  struct Case {
    const char* name;
    bool hoverFirst;  // the pointer rests over the button in the frame before
    E (*events)(Real bx, Real by);
    int sandbags;
  };
  const Case cases[] = {
      {"tap on it", false, [](Real x, Real y) { return E{sbtest::tap(x, y)}; }, 1},
      {"left release over it", false, [](Real x, Real y) { return E{sbtest::release(x, y)}; }, 1},
      {"right release anywhere", false,
       [](Real, Real) { return E{sbtest::pointer(eng::InputEvent::Type::RightRelease, 20, 300)}; }, 1},
      {"pointer leaving it", true, [](Real, Real) { return E{sbtest::pointer(eng::InputEvent::Type::Move, 300, 100)}; },
       1},
      {"release elsewhere", false, [](Real, Real) { return E{sbtest::release(300, 100)}; }, 0},
      {"all four at once", true,
       [](Real x, Real y) {
         return E{sbtest::release(x, y), sbtest::tap(x, y), sbtest::pointer(eng::InputEvent::Type::RightRelease, x, y),
                  sbtest::pointer(eng::InputEvent::Type::Move, 300, 100)};
       },
       1},
  };
  for (const PowerupKind held : {PowerupKind::Sandbag, PowerupKind::ShardVacuum, PowerupKind::SparkBlaster}) {
    for (const Case& c : cases) {
      LevelRun r;
      if (c.hoverFirst) r.game.frame({sbtest::pointer(eng::InputEvent::Type::Move, r.buttonX(), r.buttonY())});
      r.gs().heldPowerup = held;
      const bool used = c.sandbags > 0;
      r.game.frame(c.events(r.buttonX(), r.buttonY()));
      const std::string label = std::string(c.name) + " / " + sb::kPowerupKindNames[static_cast<int>(held)];
      if (held == PowerupKind::Sandbag) {
        EXPECT_EQ(r.w().count(k::oSandbagPowerup), c.sandbags) << label;
        EXPECT_EQ(r.gs().heldPowerup, used ? PowerupKind::None : PowerupKind::Sandbag) << label;
      } else {
        EXPECT_EQ(r.gs().powerupActive, used ? 1 : 0) << label;
        EXPECT_EQ(r.gs().powerupTimer, used ? 599 : 0) << label;
        EXPECT_EQ(r.gs().shardVacuum, used && held == PowerupKind::ShardVacuum ? 1 : 0) << label;
        EXPECT_EQ(r.balloon->alarm[0], used && held == PowerupKind::SparkBlaster ? 30 : -1) << label;
      }
    }
  }
}

TEST(PowerupButton, InvisibleWhenEmptyHalfSeenWhileRunningIconAlwaysOpaque) {
  struct Case {
    PowerupKind held;
    Real active;
    Real alpha;
    const char* icon;
  };
  const Case cases[] = {
      {PowerupKind::None, 0, 0, nullptr},
      {PowerupKind::Sandbag, 0, 1, "sSandbagAttachment"},
      {PowerupKind::ShardVacuum, 0, 1, "sVacuumPowerup"},
      {PowerupKind::ShardVacuum, 1, 0.5, "sVacuumPowerup"},
      {PowerupKind::SparkBlaster, 1, 0.5, "sSparkBlasterPowerupOff"},
  };
  for (const Case& c : cases) {
    LevelRun r;
    r.gs().heldPowerup = c.held;
    r.gs().powerupActive = c.active;
    r.gs().powerupTimer = c.active > 0 ? 600 : 0;
    r.game.frame();
    const int label = static_cast<int>(c.held) * 10 + static_cast<int>(c.active);
    EXPECT_EQ(r.button->alpha, c.alpha) << label;
    int buttons = 0, icons = 0;
    for (const eng::DrawCommand& d : r.w().drawList().commands) {
      if (d.type != eng::DrawCommand::Type::Sprite) continue;
      if (d.sprite == r.button->sprite && d.x == r.button->x && d.y == r.button->y) {
        ++buttons;
        EXPECT_EQ(d.alpha, c.alpha) << label;
      }
      if (c.icon && d.sprite == sbtest::game().assets.spriteId(c.icon) && d.x == r.buttonX() && d.y == r.buttonY()) {
        ++icons;
        EXPECT_EQ(d.alpha, 1) << label;
        EXPECT_EQ(d.frame, 0) << label;
      }
    }
    EXPECT_EQ(buttons, 1) << label;
    EXPECT_EQ(icons, c.icon ? 1 : 0) << label;
  }
}

TEST(SandbagPowerup, FallsFromRestWithoutScrollingEvenWhilePausedUntilItLeaves) {
  LevelRun r;
  eng::Entity& bag = r.w().spawn(k::oSandbagPowerup, 300, 100);
  EXPECT_EQ(bag.gravity, 0.075);
  EXPECT_EQ(bag.depth, r.balloon->depth - 1);
  // y after n frames: 100 + 0.075 n (n + 1) / 2; half of them paused.
  r.game.frames(20);
  r.gs().paused = 1;
  r.game.frames(20);
  EXPECT_NEAR(bag.y, 100 + 0.075 * 40 * 41 / 2, 1e-9);
  EXPECT_EQ(bag.x, 300) << "a sandbag does not scroll";
  r.gs().paused = 0;
  int frames = 0;
  while (bag.alive() && frames < 200) {
    r.game.frame();
    ++frames;
  }
  EXPECT_FALSE(bag.alive());
  EXPECT_GE(bag.y, 320) << "removed once it has left the room";
}

// Records the frames (counted from the use) in which a new spark ball appears.
std::vector<int> sparkFrames(LevelRun& r, int frames, int pauseFrom, int pauseTo) {
  std::set<std::uint32_t> seen;
  std::vector<int> at;
  for (int f = 1; f <= frames; ++f) {
    r.gs().paused = (f >= pauseFrom && f < pauseTo) ? 1 : 0;
    r.park();
    r.game.frame();
    r.w().forEach(k::oSparkBall, [&](eng::Entity& e) {
      if (seen.insert(e.id()).second) at.push_back(f);
    });
  }
  return at;
}

TEST(SparkBlaster, FiresTenSparkBallsAndNoneWhilePaused) {
  struct Case {
    int pauseFrom, pauseTo;
    std::vector<int> at;
  };
  const Case cases[] = {
      {0, 0, {30, 90, 150, 210, 270, 330, 390, 450, 510, 570}},
      // The alarm runs on while paused but fires nothing; the run's timer stands still.
      {100, 220, {30, 90, 270, 330, 390, 450, 510, 570, 630, 690}},
  };
  for (const Case& c : cases) {
    LevelRun r;
    // A target that nothing can hit: the parent kind itself has no mask.
    r.w().spawn(k::oHazardParent, 420, 100);
    r.gs().heldPowerup = PowerupKind::SparkBlaster;
    r.game.frame({sbtest::tap(r.buttonX(), r.buttonY())});
    ASSERT_EQ(r.gs().powerupActive, 1);
    EXPECT_EQ(sparkFrames(r, 800, c.pauseFrom, c.pauseTo), c.at) << c.pauseFrom;
    EXPECT_EQ(r.gs().powerupActive, 0);
    EXPECT_EQ(r.gs().heldPowerup, PowerupKind::None);
    EXPECT_EQ(r.balloon->alarm[0], -1) << "firing ends with the run";
  }
}

TEST(SparkBlaster, DeveloperKeyStartsALongRunWithASparkBallNextFrame) {
  LevelRun r;
  r.w().spawn(k::oHazardParent, 420, 100);
  // A running vacuum: B replaces the held kind, the vacuum's flag stays until this run ends.
  r.gs().heldPowerup = PowerupKind::ShardVacuum;
  r.gs().powerupActive = 1;
  r.gs().powerupTimer = 300;
  r.gs().shardVacuum = 1;
  r.game.frame({sbtest::keyDown(eng::Key::B)});
  EXPECT_EQ(r.gs().heldPowerup, PowerupKind::SparkBlaster);
  EXPECT_EQ(r.gs().powerupTimer, 9999);
  EXPECT_EQ(r.w().count(k::oSparkBall), 0);
  r.park();
  r.game.frame({sbtest::keyUp(eng::Key::B)});
  ASSERT_EQ(r.w().count(k::oSparkBall), 1);
  const eng::Entity* ball = r.game.first(k::oSparkBall);
  EXPECT_EQ(ball->xStart, 200);
  EXPECT_EQ(ball->yStart, 160 + 24);
  EXPECT_EQ(r.gs().shardVacuum, 1);
  EXPECT_EQ(r.balloon->alarm[0], 60);
}

TEST(SparkBall, NeedsItsNearestHazardInsideTheRoom) {
  struct Hazard {
    Real x, y;
  };
  struct Case {
    const char* name;
    std::vector<Hazard> hazards;
    bool alive;
  };
  const Case cases[] = {
      {"no hazard", {}, false},
      {"one at the right edge", {{568, 100}}, false},
      {"one just inside", {{567, 100}}, true},
      {"the nearest beyond the edge, another inside", {{600, 170}, {20, 20}}, false},
      {"the nearest inside, another beyond", {{400, 120}, {700, 170}}, true},
  };
  for (const Case& c : cases) {
    LevelRun r;
    const eng::Entity* nearest = nullptr;
    for (const Hazard& h : c.hazards) {
      eng::Entity& e = r.w().spawn(k::oHazardParent, h.x, h.y);
      if (!nearest) nearest = &e;
    }
    eng::Entity& ball = r.w().spawn(k::oSparkBall, 520, 170);
    ASSERT_EQ(ball.alive(), c.alive) << c.name;
    if (!c.alive) continue;
    EXPECT_EQ(ball.depth, -5);
    EXPECT_EQ(ball.data<sb::SparkBall::Data>().target, nearest->handle()) << c.name;
    EXPECT_NEAR(ball.speed(), 8, 1e-9) << c.name;
    EXPECT_NEAR(ball.direction(), eng::pointDirection(520, 170, nearest->x + 8, nearest->y + 8), 1e-9) << c.name;
  }
}

TEST(SparkBall, HomesEachStepFliesOnWhenItsTargetGoesAndIgnoresThePause) {
  LevelRun r;
  eng::Entity& target = r.w().spawn(k::oHazardParent, 400, 92);  // aimed at (408, 100)
  eng::Entity& ball = r.w().spawn(k::oSparkBall, 200, 100);
  r.gs().paused = 1;  // spark balls keep flying while paused
  r.game.frame();
  EXPECT_NEAR(ball.x, 208, 1e-9);
  target.y = 300;  // it steers after a moving target
  r.game.frame();
  EXPECT_NEAR(ball.direction(), eng::pointDirection(208, 100, 408, 308), 1e-9);
  const Real hs = ball.hSpeed, vs = ball.vSpeed;
  r.w().destroy(target);
  r.game.frame();
  ASSERT_TRUE(ball.alive()) << "a ball whose target is gone flies on unguided";
  EXPECT_EQ(ball.hSpeed, hs);
  EXPECT_EQ(ball.vSpeed, vs);
  // ... until it leaves the room.
  r.game.frames(100);
  EXPECT_FALSE(ball.alive());

  // A target that stands at the right edge ends the ball at its next step.
  eng::Entity& t2 = r.w().spawn(k::oHazardParent, 400, 100);
  eng::Entity& b2 = r.w().spawn(k::oSparkBall, 200, 100);
  r.game.frame();
  ASSERT_TRUE(b2.alive());
  t2.x = 568;
  r.game.frame();
  EXPECT_FALSE(b2.alive());
}

// A balloon resting on the bottom edge drops its sandbag and fires its spark
// balls from below the room: neither may live on out of sight, and a spark
// ball made there never reaches a hazard the player cannot see.
TEST(SparkBallAndSandbag, MadeWhollyBelowTheRoomAreGoneAtTheEndOfTheirFirstFrame) {
  LevelRun r;
  r.gs().levelSpeed = 0;
  r.park(200, 320);
  // Below the room, in the line of fire of a ball made at (200, 344).
  eng::Entity& hidden = r.w().spawn(k::oSpikeBall, 0, 0);
  hidden.x = 190;
  hidden.y = 400;

  r.gs().heldPowerup = PowerupKind::Sandbag;
  r.game.frame({sbtest::tap(r.buttonX(), r.buttonY())});
  EXPECT_EQ(r.gs().heldPowerup, PowerupKind::None) << "the fixture: the sandbag was dropped";
  EXPECT_EQ(r.w().count(k::oSandbagPowerup), 0) << "a sandbag made wholly below the room";

  r.gs().heldPowerup = PowerupKind::SparkBlaster;
  r.park(200, 320);
  r.game.frame({sbtest::tap(r.buttonX(), r.buttonY())});
  ASSERT_EQ(r.gs().powerupActive, 1);
  int fired = 0;
  for (int f = 1; f <= 200; ++f) {
    r.park(200, 320);
    const int before = r.balloon->alarm[0];
    r.game.frame();
    if (before == 1) ++fired;  // the alarm fired this frame: a ball was made and, at once, removed
    EXPECT_EQ(r.w().count(k::oSparkBall), 0) << "frame " << f;
  }
  EXPECT_EQ(fired, 3) << "the fixture: the blaster fired 30, 90 and 150 frames after its use";
  EXPECT_EQ(hidden.x, 190) << "the hidden spike ball was never knocked out";
  EXPECT_EQ(hidden.y, 400);
}

TEST(DiceRiders, RideTheDiceAndTheSparkBlasterOneGrantsNothing) {
  struct Case {
    const eng::KindRef* kind;
    bool removedByTouch;
  };
  const Case cases[] = {{&k::oSparkBlasterPowerup, true}, {&k::oShardMagnetPowerup, false}};
  for (const Case& c : cases) {
    LevelRun r;
    r.park(100, 280);
    eng::Entity& rider = r.w().spawn(*c.kind, 50, 50);
    EXPECT_EQ(rider.depth, -2) << c.kind->name();
    eng::Entity& dice = r.dice(300, 100, PowerupKind::Sandbag);
    r.game.frame();
    // It takes the dice's place (before the dice's own move) and scrolls with the level.
    EXPECT_NEAR(rider.x, 300 - 0.5, 1e-9) << c.kind->name();
    EXPECT_NEAR(rider.y, 108, 1e-9) << c.kind->name();
    EXPECT_EQ(rider.hSpeed, -0.5);
    r.w().destroy(dice);
    r.w().takeSoundCalls();
    rider.x = r.balloon->x;
    rider.y = r.balloon->y;
    r.park(r.balloon->x, r.balloon->y);
    r.game.frame();
    EXPECT_EQ(!rider.alive(), c.removedByTouch) << c.kind->name();
    EXPECT_EQ(soundCount(r.w(), "snd_get_powerup"), c.removedByTouch ? 1 : 0) << c.kind->name();
    EXPECT_EQ(r.gs().heldPowerup, PowerupKind::None) << c.kind->name();
  }
}

}  // namespace
