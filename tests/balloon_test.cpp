// The balloon's flight: gravity by state, the speed limits, tilt, keys, the
// tap kick, the attachment drawing and the developer keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "core_support.h"
#include "player/balloon.h"
#include "test_support.h"

namespace {

using eng::Real;
using sb::PowerupKind;
namespace k = sb::k;

// A level with only the controller and the balloon left, the run going.
struct Flight {
  sbtest::Game game{"Level2"};
  eng::Entity* balloon = nullptr;
  // The level's own objects are cleared first, so nothing in the room can push, pop or lift the
  // balloon while a test measures it. The fixed spot leaves space on every side: the tilt tests
  // count their moves from x 200, and no case meant for free flight starts against an edge of the
  // room.
  Flight() {
    coretest::isolate(game.world());
    balloon = game.first(k::oBalloon);
    EXPECT_NE(balloon, nullptr);
    balloon->x = 200;
    balloon->y = 160;
  }
  sb::GameState& gs() { return game.state(); }
  sb::Balloon::Data& data() { return balloon->data<sb::Balloon::Data>(); }
  // Puts an entity of kind `kind` right over the balloon.
  void cover(const eng::KindRef& kind) {
    // Whatever motion the new entity was created with is cleared before it is centred. Otherwise
    // it could drift off the balloon in the very frame whose overlap the test relies on.
    eng::Entity& e = game.world().spawn(kind, 0, 0);
    e.hSpeed = 0;
    e.vSpeed = 0;
    e.gravity = 0;
    e.setSpeed(0);
    coretest::centreOn(e, *balloon);
  }
};

// The table fixes which influence wins. A held finger gives -0.05 whatever else applies. Released,
// a raincloud or a sandbag gives 0.1, the two together still 0.1, and either one overrules an
// updraft. An updraft alone cancels gravity to 0, and with nothing in play the balloon sinks at
// 0.05.
TEST(Balloon, GravityByPointerSceneryAndSandbag) {
  coretest::standIn("oUpdraft");
  coretest::standIn("oRaincloud");
  struct Case {
    bool held, updraft, raincloud, sandbag;
    Real gravity;
  };
  const Case cases[] = {
      {true, false, false, false, -0.05}, {true, true, true, true, -0.05},  {false, false, false, false, 0.05},
      {false, true, false, false, 0},     {false, false, true, false, 0.1}, {false, false, false, true, 0.1},
      {false, false, true, true, 0.1},    {false, true, true, false, 0.1},  {false, true, false, true, 0.1},
  };
  for (const Case& c : cases) {
    // Each case gets its own game, so no gravity, powerup or covering entity carries over from the
    // case before.
    Flight f;
    if (c.updraft) f.cover(k::oUpdraft);
    if (c.raincloud) f.cover(k::oRaincloud);
    if (c.sandbag) f.gs().heldPowerup = PowerupKind::Sandbag;
    // A press without a release counts as held for the whole frame. The point lies well away from
    // the balloon at 200,160, so holding anywhere is enough to lift it.
    if (c.held)
      f.game.frame({sbtest::press(400, 300)});
    else
      f.game.frame();
    EXPECT_NEAR(f.balloon->gravity, c.gravity, 1e-12)
        << "held " << c.held << " updraft " << c.updraft << " rain " << c.raincloud << " sandbag " << c.sandbag;
  }
}

// The expected sums show the order of the step: the speed is cut to its limit, then gravity is
// added. Falling at 3 becomes 1.25 and ends the frame at 1.3; with the two steps swapped it would
// end at 1.25. The end speed may therefore lie one frame's gravity beyond the limit.
TEST(Balloon, SpeedLimitsComeBeforeTheFramesGravity) {
  struct Case {
    Real vSpeed;
    bool held, sandbag, updraft;
    Real after;  // vSpeed at the end of the frame
  };
  const Case cases[] = {
      {3, false, false, false, 1.25 + 0.05},   // falling limit
      {3, false, true, false, 2 + 0.1},        // a sandbag lets it fall faster
      {1, false, false, false, 1 + 0.05},      // under the limit: untouched
      {-3, true, false, false, -1.75 - 0.05},  // rising limit
      {-3, true, false, true, -3 - 0.05},      // no rising limit under an updraft's lift
      {-1.2, true, false, false, -1.2 - 0.05},
  };
  for (const Case& c : cases) {
    Flight f;
    f.balloon->vSpeed = c.vSpeed;
    if (c.sandbag) f.gs().heldPowerup = PowerupKind::Sandbag;
    // The flag is set by hand, with no updraft entity over the balloon, so the case shows that the
    // flag alone lifts the rising limit: -3 stays and gravity takes it to -3.05.
    if (c.updraft) f.data().updraft = 1;
    if (c.held)
      f.game.frame({sbtest::press(400, 300)});
    else
      f.game.frame();
    EXPECT_NEAR(f.balloon->vSpeed, c.after, 1e-9) << c.vSpeed << " held " << c.held << " sandbag " << c.sandbag;
    EXPECT_EQ(f.balloon->hSpeed, 0) << "the balloon never scrolls";
  }
}

// The timer goes up by one a frame while the flag is set. After 28 frames it reads 28 and the flag
// still holds; the 29th frame clears both, so a later updraft counts from 0 again.
TEST(Balloon, UpdraftFlagLastsTwentyNineSteps) {
  Flight f;
  f.data().updraft = 1;
  f.data().updraftTimer = 0;
  f.game.frames(28);
  EXPECT_EQ(f.data().updraft, 1);
  EXPECT_EQ(f.data().updraftTimer, 28);
  f.game.frame();
  EXPECT_EQ(f.data().updraft, 0);
  EXPECT_EQ(f.data().updraftTimer, 0);
}

// Tilt moves the balloon -4 px a frame per unit of one axis, and the two axes get different values
// to show which one is read. Landscape uses y: -4 * -0.5 = 2. The other three orientations use x:
// -4 * 0.25 = -1, or -4 * -0.5 = 2 for flipped portrait. An arrow key adds 3 px its own way, both
// keys cancel out, and keys and tilt add up: -4 + 3 = -1.
TEST(Balloon, TiltByOrientationAndArrowKeys) {
  struct Case {
    eng::Orientation orientation;
    Real tiltX, tiltY;
    std::vector<eng::Key> keys;
    Real dx;
  };
  using O = eng::Orientation;
  const std::vector<Case> cases = {
      {O::Landscape, 0.25, -0.5, {}, 2},
      {O::LandscapeFlipped, 0.25, -0.5, {}, -1},
      {O::Portrait, 0.25, -0.5, {}, -1},
      {O::PortraitFlipped, -0.5, 0.25, {}, 2},
      {O::Landscape, 0, 0, {eng::Key::Left}, -3},
      {O::Landscape, 0, 0, {eng::Key::Right}, 3},
      {O::Landscape, 0, 0, {eng::Key::Left, eng::Key::Right}, 0},
      {O::Landscape, 0, 1, {eng::Key::Right}, -1},
  };
  for (const Case& c : cases) {
    Flight f;
    std::vector<eng::InputEvent> input;
    eng::InputEvent o;
    o.type = eng::InputEvent::Type::Orientation;
    o.orientation = c.orientation;
    input.push_back(o);
    eng::InputEvent t;
    t.type = eng::InputEvent::Type::Tilt;
    t.x = c.tiltX;
    t.y = c.tiltY;
    input.push_back(t);
    for (eng::Key key : c.keys) input.push_back(sbtest::keyDown(key));
    f.game.frame(input);
    EXPECT_NEAR(f.balloon->x, 200 + c.dx, 1e-9) << static_cast<int>(c.orientation) << " keys " << c.keys.size();
    f.game.frame();  // tilt and held keys last
    EXPECT_NEAR(f.balloon->x, 200 + 2 * c.dx, 1e-9) << static_cast<int>(c.orientation);
  }
}

TEST(Balloon, ATiltThatIsNoSensibleReadingIsClampedWhereItEnters) {
  const Real inf = std::numeric_limits<Real>::infinity();
  struct Case {
    Real tiltY;  // steers in landscape
    Real seen;   // what the world takes it for
  };
  const Case cases[] = {
      {1e308, eng::kMostTilt}, {-1e308, -eng::kMostTilt}, {inf, eng::kMostTilt}, {-inf, -eng::kMostTilt},
      {std::nan(""), 0},       {1e-300, 1e-300},          {-0.75, -0.75},        {eng::kMostTilt, eng::kMostTilt},
  };
  for (const Case& c : cases) {
    Flight f;
    eng::InputEvent t;
    t.type = eng::InputEvent::Type::Tilt;
    t.x = 1e-300;
    t.y = c.tiltY;
    // The reading is sent in the first frame and the next two get no input, so the clamped value
    // has to be the one the world keeps and steers by.
    for (int i = 0; i < 3; ++i) f.game.frame(i == 0 ? std::vector<eng::InputEvent>{t} : std::vector<eng::InputEvent>{});
    // The comparison is exact on purpose: a tiny reading such as 1e-300 must come through
    // unchanged, while not-a-number counts as level, 0.
    EXPECT_EQ(f.game.world().tiltY(), c.seen) << c.tiltY;
    EXPECT_TRUE(std::isfinite(f.balloon->x)) << c.tiltY;
    // Three frames of steering, kept inside the room.
    EXPECT_NEAR(f.balloon->x, std::clamp(200 - 3 * 4 * c.seen, 0.0, 568.0), 1e-9) << c.tiltY;
  }
}

// The position is brought back into the room before the frame's motion is applied. A balloon at y
// 400 is put at 320 and then sinks to 320.05, so y can end a frame slightly past its limit.
TEST(Balloon, StepKeepsItInsideTheRoom) {
  struct Case {
    Real x, y;
    Real expectX, expectY;  // after one frame at rest, released: gravity 0.05 moves y
  };
  const Case cases[] = {{-10, 100, 0, 100.05}, {600, 100, 568, 100.05}, {300, -5, 300, 0.05}, {300, 400, 300, 320.05}};
  for (const Case& c : cases) {
    Flight f;
    f.balloon->x = c.x;
    f.balloon->y = c.y;
    f.game.frame();
    EXPECT_NEAR(f.balloon->x, c.expectX, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(f.balloon->y, c.expectY, 1e-9) << c.x << "," << c.y;
  }
}

// Space or Up held does what a held finger does: the balloon rises; let go,
// it sinks again.
TEST(Balloon, RisesWhileSpaceOrUpIsHeld) {
  for (const eng::Key key : {eng::Key::Space, eng::Key::Up}) {
    SCOPED_TRACE(std::string(eng::keyName(key)));
    sbtest::Game g("Level2");
    coretest::isolate(g.world());
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    const Real y = balloon->y;
    g.frame({sbtest::keyDown(key)});
    // The key went down once and no further event is sent, so the world must remember it as held
    // until the key-up. From rest, 0.05 more speed a frame gives 0.05 * 210 = 10.5 px after 20
    // frames, so 40 leave plenty over the 10 px asked for.
    g.frames(40);
    EXPECT_EQ(balloon->gravity, -0.05);
    EXPECT_LT(balloon->y, y - 10) << "it rose";
    g.frame({sbtest::keyUp(key)});
    g.frames(2);
    EXPECT_EQ(balloon->gravity, 0.05);
  }
}

// The kick sets the speed to -1 and does not add to it: rising at 1.75 and falling at 1.2 both end
// at -0.95, once the frame's released gravity of 0.05 is in. Paused or behind the gate, the tap
// gives no kick and the speed is brought to 0.
TEST(Balloon, TapKickAndTheStatesThatStopIt) {
  struct Case {
    const char* state;
    Real vSpeed;
    Real after;
  };
  const Case cases[] = {{"flying", -1.75, -1 + 0.05}, {"flying", 1.2, -1 + 0.05}, {"paused", 0.8, 0}, {"gate", 0, 0}};
  for (const Case& c : cases) {
    sbtest::Game g("Level2");
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    const std::string state = c.state;
    // Isolating the room also takes the gate away, which sets the run going; the gate case needs
    // the room as it loads.
    if (state != "gate") coretest::isolate(g.world());
    if (state == "paused") g.state().paused = 1;
    balloon->vSpeed = c.vSpeed;
    const Real x = balloon->x, y = balloon->y;
    // A tap far from the buttons; behind the gate, one on the pause button,
    // which the gate leaves to the button.
    Real tx = 560, ty = 316;
    if (state == "gate") {
      const eng::BBox b = g.first(k::oPauseButton)->bbox();
      tx = (b.left + b.right) / 2;
      ty = (b.top + b.bottom) / 2;
    }
    g.frame({sbtest::tap(tx, ty)});
    EXPECT_NEAR(balloon->vSpeed, c.after, 1e-9) << c.state << " " << c.vSpeed;
    // A standing balloon must lose its gravity as well as its speed, or it would start to creep as
    // soon as frames pass. The expected speed is 0 in these cases, so y must not change.
    if (state != "flying") {
      EXPECT_EQ(balloon->x, x) << c.state;
      EXPECT_NEAR(balloon->y, y + c.after, 1e-9) << c.state;
      EXPECT_EQ(balloon->gravity, 0) << c.state;
    }
  }
}

TEST(Balloon, PlayerPositionIsTakenOnlyInRunningSteps) {
  struct Case {
    const char* state;
    bool taken;
  };
  const Case cases[] = {{"flying", true}, {"paused", false}, {"gate", false}};
  for (const Case& c : cases) {
    sbtest::Game g("Level2");
    const std::string state = c.state;
    if (state != "gate") coretest::isolate(g.world());
    if (state == "paused") g.state().paused = 1;
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    balloon->x = 150;
    balloon->y = 90;
    balloon->vSpeed = 1;
    // No balloon inside the room can be at a negative position, so finding -7 and -8 afterwards
    // proves the step left the fields alone.
    g.state().playerX = -7;
    g.state().playerY = -8;
    g.frame();
    EXPECT_EQ(g.state().playerX, c.taken ? 150 : -7) << c.state;
    EXPECT_EQ(g.state().playerY, c.taken ? 90 : -8) << c.state << ": the position before the step's own motion";
  }
}

// The counter grows by 0.1 a frame while an active powerup is held, even with the game paused, and
// its whole part picks the picture: 2.5 draws frame 2 and becomes 2.6. For the sandbag, a blaster
// that is off and empty hands it goes back to 0.
TEST(Balloon, AttachmentSpriteFrameAndAnimation) {
  struct Case {
    PowerupKind held;
    Real active;
    const char* sprite;  // empty: nothing drawn under the balloon
    int frame;
    Real nextAnimation;
  };
  const Case cases[] = {
      {PowerupKind::Sandbag, 0, "sSandbagAttachment", 0, 0},
      {PowerupKind::ShardVacuum, 1, "sVacuumPowerup", 2, 2.6},
      {PowerupKind::SparkBlaster, 1, "sSparkBlasterPowerup", 2, 2.6},
      {PowerupKind::SparkBlaster, 0, "sSparkBlasterPowerupOff", 0, 0},
      {PowerupKind::None, 0, "", 0, 0},
  };
  const char* const all[] = {"sSandbagAttachment", "sVacuumPowerup", "sSparkBlasterPowerup", "sSparkBlasterPowerupOff"};
  for (const Case& c : cases) {
    Flight f;
    f.gs().paused = 1;  // hold the balloon where it is
    f.gs().heldPowerup = c.held;
    f.gs().powerupActive = c.active;
    f.gs().powerupTimer = 600;
    f.data().animationSpeed = 2.5;
    f.game.frame();
    // All four sprites are looked up in every case, so a leftover attachment drawn beside the
    // right one fails too.
    for (const char* name : all) {
      const auto draws = coretest::spriteDraws(f.game.world(), sbtest::game().assets.spriteId(name));
      if (std::string(name) != c.sprite) {
        EXPECT_TRUE(draws.empty()) << name << " drawn for " << static_cast<int>(c.held);
        continue;
      }
      ASSERT_EQ(draws.size(), 1u) << name;
      EXPECT_EQ(draws[0].x, f.balloon->x) << name;
      EXPECT_EQ(draws[0].y, f.balloon->y + 24) << name;
      const int frames = sbtest::game().assets.sprite(draws[0].sprite)->frameCount();
      // The picture number wraps at the sprite's length, so the test holds for a sprite with fewer
      // than three frames.
      EXPECT_EQ(draws[0].frame, c.frame % frames) << name;
    }
    EXPECT_NEAR(f.data().animationSpeed, c.nextAnimation, 1e-9) << static_cast<int>(c.held);
  }
}

TEST(Balloon, DrawsItsShadowThenItself) {
  Flight f;
  f.gs().paused = 1;
  f.game.frame();
  // Shadow and balloon share one sprite, so the list holds both in drawing order; swapped, the
  // shadow would darken the balloon.
  const auto draws = coretest::spriteDraws(f.game.world(), f.balloon->sprite);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].colour, eng::kBlack) << "the shadow comes first";
  EXPECT_LT(draws[0].alpha, 1);
  EXPECT_EQ(draws[1].colour, eng::kWhite);
  EXPECT_EQ(draws[1].x, f.balloon->x);
  EXPECT_EQ(draws[1].y, f.balloon->y);
  EXPECT_EQ(draws[1].alpha, 1);
}

TEST(Balloon, RoomStartSetsDepthAndTheGoldSpriteOnlyAfterAnAd) {
  sbtest::Game g("Level1");
  eng::Entity* balloon = g.first(k::oBalloon);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->depth, -5);
  EXPECT_EQ(balloon->sprite, sbtest::game().assets.spriteId("sBalloon"));
  EXPECT_EQ(balloon->data<sb::Balloon::Data>().animationSpeed, 6);
  g.state().adWatched = 1;
  g.frame();
  EXPECT_EQ(balloon->sprite, sbtest::game().assets.spriteId("sBalloon"))
      << "a balloon already in the room keeps its sprite";
  // The sprite is chosen at room start, and the ad flag lives in the game state, which outlasts
  // the restart.
  g.world().restartRoom();
  g.frame();
  // The restarted room has a balloon of its own, so the pointer must be fetched again before it is
  // used.
  balloon = g.first(k::oBalloon);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->sprite, sbtest::game().assets.spriteId("sGoldBalloon"));
}

TEST(Balloon, DeveloperKeysWorkInEveryState) {
  const bool diceStandIn = coretest::standIn("oPowerupDice");
  (void)diceStandIn;
  for (const char* state : {"gate", "paused", "flying"}) {
    sbtest::Game g("Level2");
    const std::string s = state;
    if (s != "gate") coretest::isolate(g.world());
    if (s == "paused") g.state().paused = 1;
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    // The level may already hold dice, so the test compares with the count before the key.
    const int dice = g.world().count(k::oPowerupDice);
    g.frame({sbtest::keyDown(eng::Key::S), sbtest::keyDown(eng::Key::Tab)});
    EXPECT_EQ(g.state().heldPowerup, PowerupKind::Sandbag) << state;
    EXPECT_EQ(g.controller().shards, 5) << state << ": the controller answers S too";
    EXPECT_EQ(g.world().count(k::oPowerupDice), dice + 1) << state;
    g.frame({sbtest::keyDown(eng::Key::B)});
    EXPECT_EQ(g.state().heldPowerup, PowerupKind::SparkBlaster) << state;
    EXPECT_EQ(g.state().powerupActive, 1) << state;
    // The controller counts the timer down in the same frame unless the run stands still.
    EXPECT_EQ(g.state().powerupTimer, s == "flying" ? 9999 : 10000) << state;
    // The alarm still reads 1 at the end of the key's frame, so the first spark is due in the next
    // frame.
    EXPECT_EQ(balloon->alarm[0], 1) << state;
  }
}

// An alarm at 1 fires in the coming frame. While paused it makes no spark but is set to 60 again,
// so firing carries on after the pause. With the powerup inactive it stays off at -1, and the
// chain ends until something sets the alarm anew.
TEST(Balloon, SparkFiringEverySixtyFramesWhileThePowerupRuns) {
  const bool sparkStandIn = coretest::standIn("oSparkBall");
  struct Case {
    Real paused, active;
    int sparks;  // spark balls made when the alarm fires
    int rearmed;
  };
  const Case cases[] = {{0, 1, 1, 60}, {1, 1, 0, 60}, {0, 0, 0, -1}};
  for (const Case& c : cases) {
    Flight f;
    f.gs().heldPowerup = PowerupKind::SparkBlaster;
    f.gs().powerupTimer = 600;
    f.gs().powerupActive = c.active;
    f.gs().paused = c.paused;
    f.balloon->alarm[0] = 1;
    const int before = f.game.world().count(k::oSparkBall);
    eng::Entity* spark = nullptr;
    f.game.frame();
    EXPECT_EQ(f.balloon->alarm[0], c.rearmed) << c.paused << c.active;
    // Where the real spark ball is in the game it removes itself with no hazard to chase.
    if (sparkStandIn) {
      EXPECT_EQ(f.game.world().count(k::oSparkBall), before + c.sparks) << c.paused << c.active;
      spark = f.game.first(k::oSparkBall);
      if (c.sparks) {
        ASSERT_NE(spark, nullptr);
        // The spark starts from where the balloon was before this frame's motion, 24 px lower, the
        // same offset at which the attachment is drawn.
        EXPECT_EQ(spark->xStart, f.balloon->xPrevious);
        EXPECT_EQ(spark->yStart, f.balloon->yPrevious + 24);
      }
    }
  }
}

}  // namespace
