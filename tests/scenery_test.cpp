// Scenery: backdrop clouds at two speeds with their re-entries, gap and
// sprites by room; rain clouds pushing the balloon after its motion; updrafts
// lifting it with no cap on the climb; speed-up strips changing the scroll and
// dropping one-off shards; the pause freezing animations and contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "hazards/scenery.h"
#include "player/balloon.h"
#include "test_support.h"

namespace {

using eng::Real;
using sb::PowerupKind;
namespace k = sb::k;

using sbtest::clearLevel;

int soundCount(const eng::World& w, const std::string& name) { return sbtest::soundCalls(w, "playSound", name); }

// A level with its gate opened and nothing but the controller and the
// balloon left; the balloon hangs at (200, 160).
struct Flight {
  sbtest::Game game;
  // Points into the game's world, so it must not be followed once a test has destroyed the
  // balloon.
  eng::Entity* balloon = nullptr;
  explicit Flight(const char* room = "Level1", std::uint64_t seed = 1) : game(room, seed) {
    // The tap has to come before clearLevel, which removes the gate along with the rest of the
    // level. The cloud test below passes oStart to clearLevel to keep it.
    game.tapOn(k::oStart);
    clearLevel(game.world());
    balloon = game.first(k::oBalloon);
    EXPECT_NE(balloon, nullptr);
    park();
  }
  eng::World& w() { return game.world(); }
  sb::GameState& gs() { return game.state(); }
  // Cancels the fall and climb left over from earlier frames. Tests that run many frames call it
  // again before a frame, so that the balloon's contacts don't depend on how far it has sunk.
  void park(Real vSpeed = 0) {
    balloon->x = 200;
    balloon->y = 160;
    balloon->vSpeed = vSpeed;
    balloon->gravity = 0;
  }
  // Sets the position after spawning, because some kinds change it on creation: a rain cloud moves
  // beyond the right edge and an updraft sits 2 pixels lower. A test that depends on the height of
  // creation must call spawn itself, since here that height is 0.
  eng::Entity& place(const eng::KindRef& kind, Real x, Real y) {
    eng::Entity& e = w().spawn(kind, 0, 0);
    e.x = x;
    e.y = y;
    return e;
  }
};

TEST(Clouds, EveryRoomHasBothKindsWithItsOwnSprites) {
  struct Case {
    const char* room;
    const char* far;
    const char* near;
  };
  // From Level3 on both kinds share one sprite, so there the depth, 2 for far and 1 for near, is
  // what tells the layers apart.
  const Case cases[] = {
      {"TitleScreen", "sCloud", "sCloud2"},
      {"Level1", "sCloud", "sCloud2"},
      {"Level2", "sCloud", "sCloud2"},
      {"Level3", "sCloudLevel3", "sCloudLevel3"},
      {"Level4", "sCloudNebula", "sCloudNebula"},
      {"Level5", "sCloudGammus", "sCloudGammus"},
      {"Level6", "sWispyCloud", "sWispyCloud"},
      {"Level7", "sCloudSmog", "sCloudSmog"},
      {"Level8", "sCloudDusk", "sCloudDusk"},
  };
  for (const Case& c : cases) {
    sbtest::Game g(c.room);
    // With no cloud in the room the forEach checks below would pass without running, so the counts
    // are checked first.
    EXPECT_GE(g.world().count(k::oCloud), 1) << c.room;
    EXPECT_GE(g.world().count(k::oCloud2), 1) << c.room;
    g.world().forEach(k::oCloud, [&](eng::Entity& e) {
      EXPECT_EQ(e.sprite, sbtest::game().assets.spriteId(c.far)) << c.room;
      EXPECT_EQ(e.depth, 2) << c.room;
    });
    g.world().forEach(k::oCloud2, [&](eng::Entity& e) {
      EXPECT_EQ(e.sprite, sbtest::game().assets.spriteId(c.near)) << c.room;
      EXPECT_EQ(e.depth, 1) << c.room;
    });
    if (std::string(c.room) != "TitleScreen") {
      EXPECT_EQ(g.world().count(k::oPowerupButton), 1) << c.room << " places a power-up button";
    }
  }
}

TEST(Clouds, FarOnesScrollAtEightTenthsNearOnesAtTheLevelSpeed) {
  struct Case {
    const char* room;
    const char* state;  // "gate", "flying", "popped" (no balloon), "fast" (levelSpeed -1.7)
    Real far, near;
  };
  // The far speed is 0.8 times the near one: -0.5 gives -0.4, and -1.7 gives -1.36. Neither kind
  // moves while the gate is closed or after the balloon is gone.
  const Case cases[] = {
      {"Level1", "gate", 0, 0},   {"Level1", "flying", -0.4, -0.5},     {"Level1", "fast", -1.36, -1.7},
      {"Level1", "popped", 0, 0}, {"TitleScreen", "title", -0.4, -0.5},  // no balloon there, and still they drift
  };
  for (const Case& c : cases) {
    const std::string state = c.state;
    sbtest::Game g(c.room);
    eng::World& w = g.world();
    if (state != "gate" && state != "title") g.tapOn(k::oStart);
    // Keeping oStart leaves the gate closed in the "gate" case. The room's own clouds go, so the
    // two spawned below are not disturbed by them.
    clearLevel(w, {k::oStart});
    if (state == "popped") w.destroy(*g.first(k::oBalloon));
    if (state == "fast") g.state().levelSpeed = -1.7;
    // Both clouds start well inside the room, so the frame shows the scroll and not a re-entry.
    eng::Entity& far = w.spawn(k::oCloud, 100, 60);
    eng::Entity& near = w.spawn(k::oCloud2, 300, 200);
    g.frame();
    EXPECT_NEAR(far.hSpeed, c.far, 1e-9) << c.room << " " << state;
    EXPECT_NEAR(near.hSpeed, c.near, 1e-9) << c.room << " " << state;
    // The new speed already applies in the frame that sets it: from x 100 a far cloud at -0.4 ends
    // at 99.6.
    EXPECT_NEAR(far.x, 100 + c.far, 1e-9) << c.room << " " << state;
    EXPECT_NEAR(near.x, 300 + c.near, 1e-9) << c.room << " " << state;
  }
}

TEST(Clouds, ReenterFromTheRightAndFarOnesKeepTheirGap) {
  struct Case {
    const char* name;
    const eng::KindRef* first;
    Real firstX;
    const eng::KindRef* second;  // placed at y 100 too, or none
    Real secondX;
    bool firstMoves, secondMoves;
  };
  // A cloud re-enters at x -64 but not yet at -63, before the frame's scroll is added. The last
  // row shows that the gap is kept among far clouds and not between a far and a near one.
  const Case cases[] = {
      {"far cloud at -64", &k::oCloud, -64, nullptr, 0, true, false},
      {"far cloud at -63", &k::oCloud, -63, nullptr, 0, false, false},
      {"near cloud at -64", &k::oCloud2, -64, nullptr, 0, true, false},
      {"near cloud at -63", &k::oCloud2, -63, nullptr, 0, false, false},
      // Boxes 64 wide: a gap of 63 moves the one whose step runs first.
      {"far clouds 63 apart", &k::oCloud, 200, &k::oCloud, 200 + 64 + 63, true, false},
      {"far clouds 64 apart", &k::oCloud, 200, &k::oCloud, 200 + 64 + 64, false, false},
      {"a near cloud on a far one", &k::oCloud, 200, &k::oCloud2, 210, false, false},
  };
  for (const Case& c : cases) {
    Flight f("Level1", 5);
    eng::Entity& a = f.place(*c.first, c.firstX, 100);
    eng::Entity* b = c.second ? &f.place(*c.second, c.secondX, 100) : nullptr;
    const Real speedA = *c.first == k::oCloud ? -0.4 : -0.5;
    f.game.frame();
    // A cloud that stayed differs from its start by the scroll alone. A larger difference means
    // that it re-entered.
    const bool aMoved = std::fabs(a.x - (c.firstX + speedA)) > 1e-9;
    EXPECT_EQ(aMoved, c.firstMoves) << c.name;
    if (aMoved) {
      // x = 32 + roomWidth + random(320), y = random(roomHeight), then this frame's scroll.
      EXPECT_GE(a.x - speedA, 600) << c.name;
      // The room is 568 wide, so the place before the scroll runs from 600 up to, but not
      // including, 920. Taking off speedA, which is negative, undoes the scroll.
      EXPECT_LT(a.x - speedA, 920) << c.name;
      EXPECT_GE(a.y, 0) << c.name;
      EXPECT_LT(a.y, 320) << c.name;
    }
    // In the pair 63 apart the second cloud must stay. The first has already jumped away by the
    // time the second checks its gap, so a close pair loses one cloud and not both.
    if (b) {
      const Real speedB = *c.second == k::oCloud ? -0.4 : -0.5;
      EXPECT_EQ(std::fabs(b->x - (c.secondX + speedB)) > 1e-9, c.secondMoves) << c.name;
    }
  }
}

TEST(Raincloud, StartsBeyondTheRightEdgeWhereverItIsPlaced) {
  sbtest::Game g("Level3", 11);
  eng::World& w = g.world();
  EXPECT_GE(w.count(k::oRaincloud), 1) << "Level3 has rain clouds";
  // The place is random, so many clouds are made to try the range. The x of 100 asked for lies
  // outside it, which shows that the given x is replaced.
  for (int i = 0; i < 60; ++i) {
    eng::Entity& r = w.spawn(k::oRaincloud, 100, 100);
    EXPECT_GE(r.x, 600);
    EXPECT_LT(r.x, 760);
    EXPECT_GE(r.y, -64);
    EXPECT_LT(r.y, 256);
    EXPECT_EQ(r.depth, -1);
  }
}

TEST(Raincloud, PushesTheBalloonDownAfterItsOwnMotion) {
  struct Case {
    const char* name;
    bool inside, pointer, paused;
    Real vSpeed;  // the balloon's at the start of the frame
    Real dy;      // its move over the frame
  };
  // The push is 1 pixel added to the position, not to the speed. A balloon climbing at -1 with the
  // pointer held speeds up to -1.05, moves by that, and is then pushed back to a net -0.05.
  const Case cases[] = {
      {"sinking inside", true, false, false, 0, 0.1 + 1},  // gravity 0.1 inside, then the push
      {"climbing inside", true, true, false, -1, -1.05 + 1},
      {"sinking outside", false, false, false, 0, 0.05},
      {"paused inside", true, false, true, 0.5, 0},  // the pause stops it and the push does nothing
  };
  for (const Case& c : cases) {
    Flight f;
    f.park(c.vSpeed);
    eng::Entity& cloud = f.place(k::oRaincloud, 0, 0);
    // An offset of 48 left and 32 up lays the cloud over the balloon. At x 400 it is 200 pixels to
    // the right of it and out of reach.
    cloud.x = c.inside ? f.balloon->x - 48 : 400;
    cloud.y = f.balloon->y - 32;
    f.gs().paused = c.paused ? 1 : 0;
    const Real y0 = f.balloon->y;
    std::vector<eng::InputEvent> input;
    if (c.pointer) input.push_back(sbtest::press(400, 300));
    f.game.frame(input);
    EXPECT_NEAR(f.balloon->y - y0, c.dy, 1e-9) << c.name;
  }
}

TEST(Updraft, LiftsAndMarksTheBalloonWithNoCapOnTheClimb) {
  struct Case {
    const char* name;
    bool pointer, sandbag, paused;
    Real vSpeed;
    int frames;
    Real vSpeedAfter;
    Real mark;
  };
  // Ten frames of contact from -1.75 end at -2.25, and at -2.75 with the pointer held, which adds
  // another -0.05 a frame. In the paused row the pause sets the speed to 0 and the contact leaves
  // no mark.
  const Case cases[] = {
      // Gravity 0 inside; -0.05 a frame of contact, past the -1.75 cap once marked.
      {"rising", false, false, false, -1.75, 10, -1.75 - 0.05 * 10, 1},
      {"rising, pointer held", true, false, false, -1.75, 10, -1.75 - 0.1 * 10, 1},
      {"from rest", false, false, false, 0, 4, -0.2, 1},
      // A sandbag falling at 2 (+0.1 gravity) is marked but not lifted.
      {"falling at 2 with a sandbag", false, true, false, 2, 1, 2.1, 1},
      {"paused", false, false, true, -1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Flight f;
    f.park(c.vSpeed);
    if (c.sandbag) f.gs().heldPowerup = PowerupKind::Sandbag;
    f.gs().paused = c.paused ? 1 : 0;
    eng::Entity& up = f.place(k::oUpdraft, f.balloon->x - 16, f.balloon->y - 40);
    for (int i = 0; i < c.frames; ++i) {
      std::vector<eng::InputEvent> input;
      // One press is enough: the pointer counts as held in the later frames until a release
      // arrives.
      if (c.pointer && i == 0) input.push_back(sbtest::press(400, 300));
      f.game.frame(input);
      // The expected speeds count one lift for each frame, so losing contact during the climb
      // would make them wrong. Checking here names the cause instead of a puzzling speed.
      ASSERT_TRUE(up.bbox().overlaps(f.balloon->bbox())) << c.name << " left the updraft";
    }
    EXPECT_NEAR(f.balloon->vSpeed, c.vSpeedAfter, 1e-9) << c.name;
    EXPECT_EQ(f.balloon->data<sb::Balloon::Data>().updraft, c.mark) << c.name;
  }
}

TEST(Updraft, ReentersInItsOwnBandAndSlidesOffRainClouds) {
  Flight f("Level1", 9);
  // Spawned directly and not through place, because the band it returns to is measured from the
  // height given here.
  eng::Entity& up = f.w().spawn(k::oUpdraft, 300, 50);
  EXPECT_EQ(up.y, 52) << "it sits 2 pixels below where it was made";
  for (int i = 0; i < 40; ++i) {
    // Putting it back at the left edge before each frame forces one re-entry a round, so the
    // ranges below are tried 40 times.
    up.x = -32;
    f.game.frame();
    // Adding 0.5 undoes the frame's scroll, leaving the x that the re-entry chose.
    EXPECT_GE(up.x + 0.5, 600);
    EXPECT_LT(up.x + 0.5, 1080);
    EXPECT_GE(up.y, 50) << "back within 240 pixels below the height it was made at";
    EXPECT_LT(up.y, 290);
  }

  // Overlapping a rain cloud it jumps 32 pixels left on every step until clear.
  eng::Entity& rain = f.place(k::oRaincloud, 300, 100);
  up.x = 330;
  up.y = 110;
  f.game.frames(3);
  // Two jumps take it from 330 to 266, where it is clear, so the third step adds none. The three
  // frames also scroll it by 0.5 each, which gives 264.5.
  EXPECT_NEAR(up.x, 330 - 64 - 1.5, 1e-9);
  EXPECT_NEAR(rain.x, 300 - 1.5, 1e-9) << "the rain cloud is not moved";
}

TEST(Updraft, TheControllerAddsOneInLevel3AtTenShards) {
  Flight f("Level3");
  // The count lives on the controller, which clearLevel leaves in place, so the threshold can be
  // set without collecting shards.
  f.game.controller().shards = 10;
  f.game.frame();
  // Exactly one also shows that no updraft of the level itself was left, so first below returns
  // the new one.
  ASSERT_EQ(f.w().count(k::oUpdraft), 1);
  const eng::Entity* up = f.game.first(k::oUpdraft);
  EXPECT_EQ(up->yStart, 24);
  // The 2 pixels below yStart are the same shift that an updraft gets when a test spawns it.
  EXPECT_EQ(up->y, 26);
  EXPECT_EQ(up->depth, -1);
}

TEST(Updraft, MarksATouchingSalmon) {
  Flight f("Level1");
  eng::Entity& salmon = f.place(k::oSalmon, 300, 100);
  // With no speed and no path the salmon stays on the updraft during the frame. Otherwise it could
  // swim out before the contact.
  salmon.setSpeed(0);
  salmon.path = eng::kNone;
  f.place(k::oUpdraft, 300, 100);
  f.game.frame();
  // Finds the salmon's mark by its field name, without needing the type of its data. The start
  // value of -1 tells a field that was never visited from one that holds 0.
  struct Reader final : eng::FieldVisitor {
    Real updraft = -1;
    void field(std::string_view name, Real& v) override {
      if (name == "updraft") updraft = v;
    }
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, eng::Handle&) override {}
    void enumField(std::string_view, int&, const char* const*, int) override {}
  } reader;
  salmon.visitData(reader);
  EXPECT_EQ(reader.updraft, 1);
}

TEST(Scenery, RainAndUpdraftAnimationsStandStillWhilePaused) {
  for (const eng::KindRef* kind : {&k::oRaincloud, &k::oUpdraft}) {
    Flight f;
    eng::Entity& e = f.place(*kind, 300, 200);
    const Real speed = sbtest::game().assets.sprite(e.sprite)->speed;
    // A sprite with speed 0 would look the same paused and running, and the checks below would
    // prove nothing.
    ASSERT_GT(speed, 0) << kind->name() << " is animated";
    // The speed is remembered from creation on. The pause sets frameSpeed to 0, so this copy is
    // what it can be restored from.
    EXPECT_EQ(e.data<sb::FrozenWhilePaused>().previousImageSpeed, speed);
    f.gs().paused = 1;
    // Starting from frame 1 and not 0 shows that the pause holds the current frame and does not
    // rewind it.
    e.frame = 1;
    f.game.frames(10);
    EXPECT_EQ(e.frameSpeed, 0) << kind->name();
    EXPECT_EQ(e.frame, 1) << kind->name();
    f.gs().paused = 0;
    f.game.frames(2);
    EXPECT_EQ(e.frameSpeed, speed) << kind->name();
    // Two running frames advance the animation by two full steps, so the first frame after the
    // pause already counts.
    EXPECT_NEAR(e.frame, 1 + 2 * speed, 1e-9) << kind->name();
  }
}

TEST(SpeedUp, ScrollsFasterWhileTouchedAndTwoStripsAddUp) {
  struct Case {
    int strips;         // touching the balloon
    Real touching;      // levelSpeed while they are touched
    Real afterPopping;  // once the balloon is gone
  };
  // Each touching strip adds -0.5 to the level speed of -0.5. After popping the speed is 0 in
  // every row, however many strips were touched.
  const Case cases[] = {{0, -0.5, 0}, {1, -1.0, 0}, {2, -1.5, 0}};
  for (const Case& c : cases) {
    Flight f;
    const eng::BBox b = f.balloon->bbox();
    // Two strips side by side over the balloon, 4 pixels apart so they never touch.
    eng::Entity& left = f.place(k::oSpeedUp, b.left - 42, b.top);
    // The strips are 48 pixels wide, so the left one covers b.left - 42 to b.left + 6 and this one
    // starts at b.left + 10. Touching strips would move each other off.
    eng::Entity& right = f.place(k::oSpeedUp, b.left + 10, b.top);
    EXPECT_EQ(left.depth, 1);
    // Puts everything back before a frame, since the strips scroll and the balloon moves. Strips
    // not meant to touch wait near x 400 and 460, clear of the balloon and of each other.
    auto put = [&](bool touching) {
      f.park();
      left.x = touching && c.strips >= 1 ? b.left - 42 : 400;
      left.y = b.top;
      right.x = touching && c.strips >= 2 ? b.left + 10 : 460;
      right.y = touching && c.strips >= 2 ? b.top : 200;
    };
    // Drops the sounds recorded so far, so the count below covers just the frame of the first
    // touch.
    f.w().takeSoundCalls();
    put(true);
    f.game.frame();
    EXPECT_NEAR(f.gs().levelSpeed, c.touching, 1e-9) << c.strips;
    EXPECT_EQ(soundCount(f.w(), "snd_gravity"), c.strips) << c.strips;
    EXPECT_EQ(left.depth, 100) << "from its first running step";
    put(true);
    f.game.frame();
    // Adding the change again on a second frame of contact would take one strip from -1.0 to -1.5.
    EXPECT_NEAR(f.gs().levelSpeed, c.touching, 1e-9) << c.strips << ": once per touch";

    // A pause freezes the strips: no scroll, no change.
    f.gs().paused = 1;
    // The strips leave the balloon during the pause, yet the speed keeps its change. It is
    // restored in the first running frame after it.
    put(false);
    f.game.frame();
    EXPECT_EQ(left.hSpeed, 0);
    EXPECT_NEAR(f.gs().levelSpeed, c.touching, 1e-9) << c.strips;
    f.gs().paused = 0;

    put(false);
    f.game.frame();
    EXPECT_NEAR(f.gs().levelSpeed, -0.5, 1e-9) << c.strips << ": restored on leaving";
    // Touches again so that the balloon is destroyed in the middle of a contact. The end of that
    // contact must not bring back -0.5 when the level speed should rest at 0.
    put(true);
    f.game.frame();
    f.w().destroy(*f.balloon);
    f.game.frame();
    EXPECT_NEAR(f.gs().levelSpeed, c.afterPopping, 1e-9) << c.strips << ": a popped balloon leaves 0";
  }
}

TEST(SpeedUp, ReentryDropsOneOffShardsAheadOfItself) {
  Flight f("Level1", 21);
  f.park();
  eng::Entity& strip = f.place(k::oSpeedUp, -48, 100);
  std::set<eng::SpriteId> sprites;
  int extra = 0;
  const int rounds = 200;
  for (int i = 0; i < rounds; ++i) {
    std::set<std::uint32_t> before;
    f.w().forEach(k::oShardTemporary, [&](eng::Entity& e) { before.insert(e.id()); });
    strip.x = -48;
    // Without this the balloon would keep sinking through the 200 rounds.
    f.park();
    f.game.frame();
    const Real x = strip.x - strip.hSpeed;  // where the re-entry put it
    EXPECT_EQ(std::fmod(x, 16), 0) << i;
    // The sum starts at 888, which is no multiple of 16, so 896 is the lowest place on the grid.
    // The top, 1048, snaps to 1056 at most.
    EXPECT_GE(x, 896) << i;  // 320 + 568 + random(160), snapped
    EXPECT_LE(x, 1056) << i;
    EXPECT_GE(strip.y, 32) << i;
    EXPECT_LE(strip.y, 256) << i;
    EXPECT_EQ(std::fmod(strip.y, 16), 0) << i;
    sprites.insert(strip.sprite);
    int at64 = 0;
    f.w().forEach(k::oShardTemporary, [&](eng::Entity& e) {
      if (before.count(e.id())) return;
      // The start position is compared because it keeps the place of creation even if the shard
      // has moved within the frame.
      EXPECT_EQ(e.yStart, strip.y) << i;
      // Ahead means further left, so the scroll brings the shard to the balloon before the strip.
      const Real ahead = x - e.xStart;
      EXPECT_TRUE(ahead == 64 || ahead == 128 || ahead == 256) << i << ": " << ahead;
      if (ahead == 64)
        ++at64;
      else
        ++extra;
    });
    EXPECT_EQ(at64, 1) << i << ": always one, 64 pixels ahead";
    f.w().destroyAll(k::oShardTemporary);
  }
  // Each of the two extra shards comes with a chance of 9 in 100.
  EXPECT_GT(extra, 10);
  // 200 rounds with two chances of 0.09 give 36 extra shards on average. The limits are wide
  // enough for the spread around that.
  EXPECT_LT(extra, 60);
  EXPECT_EQ(sprites.size(), 2u) << "two strip sprites, chosen at random";
  EXPECT_TRUE(sprites.count(sbtest::game().assets.spriteId("sSpeedUp")));
  EXPECT_TRUE(sprites.count(sbtest::game().assets.spriteId("sSpeedUp2")));
}

TEST(SpeedUp, AStripOnAnotherMovesOff) {
  Flight f("Level1", 4);
  // Lowers the balloon out of the way of both strips, so they meet nothing but each other.
  f.balloon->y = 300;
  eng::Entity& a = f.place(k::oSpeedUp, 300, 100);
  // At 48 pixels wide, strips 20 pixels apart overlap.
  eng::Entity& b = f.place(k::oSpeedUp, 320, 100);
  f.game.frame();
  // The first one's contact moves it; then the second no longer touches anything.
  EXPECT_GE(a.x, 896);
  EXPECT_LE(a.x, 1216);
  EXPECT_GE(a.y, 32);
  EXPECT_LE(a.y, 256);
  // The second strip shows just the normal scroll of -0.5 from 320.
  EXPECT_NEAR(b.x, 319.5, 1e-9);
}

}  // namespace
