// A run from the start gate to game over: the gate, pause and resume, the
// back and restart buttons, the popped balloon and what is saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controller.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/run_flow.h"
#include "core/scripts.h"
#include "core_support.h"
#include "test_support.h"

namespace {

using coretest::countCalls;
using coretest::findText;
using coretest::readFile;
using eng::Real;
namespace k = sb::k;

// Reads the save file from disk, so it shows what was last written, not what the game state holds
// at the moment.
std::string saveText(sbtest::Game& g) { return readFile(g.dataDir().file("PLX.sav")); }

// Taps the gate of a freshly started level and lets the run go on.
void startRun(sbtest::Game& g) {
  // A failed ASSERT returns from this helper only; the calling test then carries on with the gate
  // still up and fails further down.
  ASSERT_NE(g.first(k::oStart), nullptr);
  g.tapOn(k::oStart);
}

// What the lethal-contact procedure does to the balloon.
void pop(sbtest::Game& g) {
  eng::Entity* balloon = g.first(k::oBalloon);
  ASSERT_NE(balloon, nullptr);
  // The change comes first and scr_gameover second, both outside a frame, so a test can look at
  // the result before the next frame moves anything. The change keeps the entity, so a pointer to
  // the balloon taken earlier stays good.
  g.world().changeInto(*balloon, k::oBalloonDestroyed);
  sb::scr_gameover(g.world());
}

// The gate's sign takes a tap anywhere on the sky; a tap on one of the run's
// buttons stays that button's.
TEST(StartGate, OpensOnATapAnywhereOnTheSkyButNotOnAButton) {
  struct Case {
    const char* where;
    const eng::KindRef* button;  // tapped at its middle, or the point below
    Real x, y;
    bool opens;
  };
  const Case cases[] = {
      {"the far corner of the sky", nullptr, 8, 300, true},
      {"the top right, beside the pause button", nullptr, 500, 20, true},
      {"the sign itself", nullptr, 284, 64, true},
      {"the pause button", &k::oPauseButton, 0, 0, false},
      {"the power-up button", &k::oPowerupButton, 0, 0, false},
  };
  // Each case gets its own game, because a gate opened by one case would be gone for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    sbtest::Game g("Level2");
    Real x = c.x, y = c.y;
    if (c.button) {
      // For a button case the table's 0, 0 is unused; the point is worked out from the button's
      // bounding box, so the case holds wherever the level puts the button.
      eng::Entity* b = g.first(*c.button);
      ASSERT_NE(b, nullptr);
      const eng::BBox box = b->bbox();
      x = (box.left + box.right) / 2;
      y = (box.top + box.bottom) / 2;
    }
    g.frame({sbtest::tap(x, y)});
    EXPECT_EQ(g.world().exists(k::oStart), !c.opens);
    EXPECT_EQ(g.state().gamesPlayed, c.opens ? 1 : 0);
  }
}

// On a keyboard Space and Up do what a finger does and Return opens the
// gate: a short press opens it (and kicks the balloon), a long one is a hold.
TEST(StartGate, OpensOnAShortPressOfSpaceOrUpAndOnReturn) {
  using eng::Key;
  struct Case {
    const char* what;
    Key key;
    int heldFrames;  // frames between the key going down and up; -1: never up
    bool opens;
    bool kicks;
  };
  // The two long presses of Space pin the limit from both sides: 15 frames still counts as a tap,
  // 16 does not, and then neither the gate nor the balloon reacts.
  const Case cases[] = {
      {"Space tapped", Key::Space, 3, true, true},
      {"Up tapped", Key::Up, 3, true, true},
      {"Space held as long as a tap may be", Key::Space, 15, true, true},
      {"Space held longer than a tap", Key::Space, 16, false, false},
      {"Return pressed", Key::Enter, -1, true, false},
      {"Left tapped", Key::Left, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sbtest::Game g("Level1");
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    g.frame({sbtest::keyDown(c.key)});
    // Return is never released here, so its case passes only if the gate opens on the press
    // itself, without waiting for the key to come up.
    if (c.heldFrames >= 0) {
      // Starts at 1 because the frame with the key going down counts as the first. With heldFrames
      // 3 there are two idle frames, and the release arrives in the third frame after the press.
      for (int i = 1; i < c.heldFrames; ++i) g.frame();
      g.frame({sbtest::keyUp(c.key)});
    }
    EXPECT_EQ(g.world().exists(k::oStart), !c.opens);
    EXPECT_EQ(g.state().gamesPlayed, c.opens ? 1 : 0);
    // The kick sets vSpeed to -1 before the frame's gravity.
    EXPECT_EQ(balloon->vSpeed < -0.5, c.kicks) << balloon->vSpeed;
  }
}

TEST(StartGate, HoldsTheLevelUntilTappedThenStartsTheRun) {
  sbtest::Game g("Level1");
  sb::GameState& gs = g.state();
  EXPECT_EQ(gs.paused, 1);
  // A speed the gate has to override: the two frames below must bring it back to 0, which shows
  // the level is held still on each frame and not just once at the start.
  gs.levelSpeed = -3;
  g.frames(2);
  EXPECT_EQ(gs.paused, 1);
  EXPECT_EQ(gs.levelSpeed, 0);
  EXPECT_EQ(findText(coretest::texts(g.world()), "PAUSED"), nullptr) << "no pause text behind the gate";
  EXPECT_EQ(g.first(k::oStart)->depth, -10);

  // The pause button is hidden and does nothing while the gate is up.
  eng::Entity* pause = g.first(k::oPauseButton);
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->alpha, 0);
  g.tapOn(k::oPauseButton);
  EXPECT_EQ(g.world().count(k::oResumeButton), 0);

  g.world().spawn(k::oLevelSelect, 16, 272);  // a back button left over
  // Opening the gate must do everything checked below: remove itself and the stray back button,
  // lift the pause, set the starting speed, count the game and show the pause button again.
  startRun(g);
  EXPECT_FALSE(g.world().exists(k::oStart));
  EXPECT_FALSE(g.world().exists(k::oLevelSelect));
  EXPECT_EQ(gs.paused, 0);
  EXPECT_DOUBLE_EQ(gs.levelSpeed, -0.5);
  EXPECT_EQ(gs.gamesPlayed, 1);
  EXPECT_EQ(pause->alpha, 1);
}

TEST(PauseButton, PausesAndResumesRestoringTheSavedSpeed) {
  enum class Resume { PauseButton, ResumeButton, Escape };
  for (Resume how : {Resume::PauseButton, Resume::ResumeButton, Resume::Escape}) {
    sbtest::Game g("Level2");
    startRun(g);
    sb::GameState& gs = g.state();
    // Differs from the -0.5 a run starts with, so a resume that merely reset the speed would be
    // caught.
    gs.levelSpeed = -1.3;
    // Empties the recorded calls, so the counts below cover only what the tap on the pause button
    // causes.
    g.world().takeSoundCalls();
    g.world().takeServiceCalls();
    g.tapOn(k::oPauseButton);
    eng::Entity* pause = g.first(k::oPauseButton);
    EXPECT_EQ(gs.paused, 1);
    EXPECT_EQ(pause->frame, 1);
    EXPECT_EQ(pause->data<sb::PauseButton::Data>().oldLevelSpeed, -1.3);
    EXPECT_EQ(gs.levelSpeed, 0);
    eng::Entity* resume = g.first(k::oResumeButton);
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->x, 96);
    EXPECT_EQ(resume->y, 272);
    EXPECT_EQ(resume->depth, -4);
    const std::vector<eng::Call> soundCalls = g.world().takeSoundCalls();
    const std::vector<std::string> sounds = coretest::callNames(soundCalls);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0], "pauseAllSounds");
    EXPECT_EQ(sounds[1], "playSound") << "the pause sound plays after the pause, so it is heard";
    EXPECT_EQ(soundCalls[1].args, (eng::ValueList{std::string("snd_pause"), Real(0), false}));
    EXPECT_EQ(countCalls(g.world().takeServiceCalls(), "addBannerAt"), 1);

    // The HUD shows the pause text and the way back.
    g.frame();
    const auto texts = coretest::texts(g.world());
    const coretest::Text* paused = findText(texts, "PAUSED");
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->x, 284);
    EXPECT_EQ(paused->y, 160);
    EXPECT_EQ(paused->command->hAlign, eng::HAlign::Center);
    // A second paused frame gives the HUD the chance to add another back button; the count must
    // stay at 1.
    g.frame();
    ASSERT_EQ(g.world().count(k::oLevelSelect), 1) << "one back button, however long the pause";
    EXPECT_EQ(g.first(k::oLevelSelect)->x, 16);
    EXPECT_EQ(g.first(k::oLevelSelect)->y, 272);

    // Resuming has to take the speed from the pause button's saved oldLevelSpeed, -1.3, and not
    // from this value.
    gs.levelSpeed = -7;  // whatever it holds while paused
    g.world().takeSoundCalls();
    g.world().takeServiceCalls();
    switch (how) {
      case Resume::PauseButton:
        g.tapOn(k::oPauseButton);
        break;
      case Resume::ResumeButton:
        g.tapOn(k::oResumeButton);
        break;
      case Resume::Escape:
        g.frame({sbtest::keyDown(eng::Key::Escape)});
        break;
    }
    EXPECT_EQ(gs.paused, 0);
    EXPECT_EQ(pause->frame, 0);
    EXPECT_DOUBLE_EQ(gs.levelSpeed, -1.3);
    EXPECT_FALSE(g.world().exists(k::oResumeButton)) << "it removes itself once the run goes on";
    EXPECT_FALSE(g.world().exists(k::oLevelSelect));
    EXPECT_EQ(countCalls(g.world().takeSoundCalls(), "resumeAllSounds"), 1);
    EXPECT_EQ(countCalls(g.world().takeServiceCalls(), "removeBanner"), 1);
  }
}

TEST(PauseButton, IgnoresTapsOnceTheBalloonHasPopped) {
  sbtest::Game g("Level2");
  startRun(g);
  // The pop alone does not hide the pause button in this check; a frame is run before its alpha is
  // read.
  pop(g);
  g.frame();
  EXPECT_EQ(g.first(k::oPauseButton)->alpha, 0);
  g.tapOn(k::oPauseButton);
  EXPECT_EQ(g.state().paused, 0);
  EXPECT_FALSE(g.world().exists(k::oResumeButton));
}

TEST(BackButton, LeavingAPausedRunSavesAndBanksIt) {
  sbtest::Game g("Level3");
  startRun(g);
  // Shards 7 and bank 10 make 17 once banked. The streak of 4 is there to show that leaving does
  // not reset it, as a death does.
  g.controller().shards = 7;
  g.state().shardStreak = 4;
  g.state().shardBank = 10;
  g.tapOn(k::oPauseButton);
  g.frame();  // the HUD brings the back button
  ASSERT_NE(g.first(k::oLevelSelect), nullptr);
  EXPECT_EQ(g.first(k::oLevelSelect)->depth, -10);
  g.tapOn(k::oLevelSelect);
  EXPECT_EQ(g.world().roomName(), "TitleScreen");
  EXPECT_EQ(g.state().shardBank, 17);
  EXPECT_EQ(g.state().shardStreak, 4) << "leaving is not a death";
  EXPECT_EQ(g.state().spikeDeaths, 0);
  EXPECT_EQ(g.state().paused, 0);
  // The file was written on the way out, before the next room banked the shards, so it has the new
  // high score of 7 beside the old bank of 10, while the state already says 17.
  const std::string text = saveText(g);
  EXPECT_NE(text.find("Games Played=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Level 3 Highscore=7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Shard Bank=10\n"), std::string::npos) << "the bank grows at the next room start";
}

TEST(DeathSequence, PopSavesStopsTheScrollAndOffersTheButtons) {
  struct Case {
    Real adWatched;
    const char* sprite;
  };
  // The same death runs twice, since adWatched picks which popped sprite the balloon gets.
  const Case cases[] = {{0, "sBalloonPopped"}, {1, "sGoldBallooonPopped"}};
  for (const Case& c : cases) {
    sbtest::Game g("Level4");
    startRun(g);
    sb::GameState& gs = g.state();
    gs.adWatched = c.adWatched;
    gs.shardStreak = 9;
    g.controller().shards = 6;
    // Without this frame the high score would not yet have caught up with the 6 shards set by
    // hand, and the save made at the pop would miss them.
    g.frame();  // the high score follows the run
    g.world().takeSoundCalls();
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    // Copied now, because the popped balloon is the same entity and reading it later would compare
    // its position with itself.
    const Real x = balloon->x, y = balloon->y;
    pop(g);
    EXPECT_FALSE(g.world().exists(k::oBalloon));
    ASSERT_EQ(g.world().count(k::oBalloonDestroyed), 1);
    eng::Entity* popped = g.first(k::oBalloonDestroyed);
    EXPECT_EQ(popped, balloon) << "the same entity, changed";
    EXPECT_EQ(popped->x, x);
    EXPECT_EQ(popped->y, y);
    EXPECT_EQ(popped->sprite, sbtest::game().assets.spriteId(c.sprite));
    EXPECT_EQ(gs.levelSpeed, 0);
    EXPECT_EQ(gs.shardStreak, 0);
    EXPECT_EQ(countCalls(g.world().takeSoundCalls(), "stopAudioGroup"), 1);
    EXPECT_NE(saveText(g).find("Level 4 Highscore=6\n"), std::string::npos) << "saved as it popped";

    struct Button {
      const eng::KindRef* kind;
      Real x, y;
    };
    for (const Button& b : {Button{&k::oRestartButton, 96, 250}, Button{&k::oLevelSelect, 16, 250}}) {
      ASSERT_EQ(g.world().count(*b.kind), 1) << b.kind->name();
      eng::Entity* e = g.first(*b.kind);
      EXPECT_EQ(e->x, b.x) << b.kind->name();
      EXPECT_EQ(e->y, b.y) << b.kind->name();
      EXPECT_EQ(e->depth, -10) << b.kind->name();
    }

    // The popped balloon falls faster and faster.
    g.frame();
    EXPECT_EQ(popped->gravity, 0.05);
    // Ten frames of gravity 0.05 add 0.5 to the speed. The sum is built up in floating point,
    // hence the tolerance.
    const Real v1 = popped->vSpeed;
    g.frames(10);
    EXPECT_NEAR(popped->vSpeed, v1 + 0.5, 1e-9);
    // The level stands still after a death through its speed alone; the game is not paused, which
    // is why the balloon can go on falling.
    EXPECT_EQ(gs.levelSpeed, 0);
    EXPECT_EQ(gs.paused, 0);
  }
}

TEST(DeathSequence, ABannerFollowsTheDeathsWhoseRollExceedsFifty) {
  int banners = 0;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    sbtest::Game g("Level5", seed);
    startRun(g);
    eng::Entity* balloon = g.first(k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    g.world().takeServiceCalls();
    // The roll is the next number the generator gives: the score submitter
    // spawned just before it draws none.
    eng::Random next = g.world().rng();
    const bool expectBanner = next.real(100) > 50;
    // Only the change is made, without scr_gameover, so the banner is shown to come from the
    // change itself.
    g.world().changeInto(*balloon, k::oBalloonDestroyed);
    const int added = countCalls(g.world().takeServiceCalls(), "addBannerAt");
    EXPECT_EQ(added, expectBanner ? 1 : 0) << "seed " << seed;
    banners += added;
  }
  // Guards the loop against proving nothing: among the 16 seeds there must be 3 to 13 banners, so
  // both outcomes were really met.
  EXPECT_GT(banners, 2);
  EXPECT_LT(banners, 14);
}

TEST(RestartButton, RestartAfterADeathShowsTheGateWithTheRunBanked) {
  sbtest::Game g("Level1");
  startRun(g);
  // With 3 already in the bank, these 11 make the 14 expected after the restart, while the
  // controller's own count goes back to 0.
  g.controller().shards = 11;
  g.state().shardBank = 3;
  pop(g);
  g.frame();
  g.world().takeServiceCalls();
  g.tapOn(k::oRestartButton);
  EXPECT_EQ(g.world().roomName(), "Level1");
  EXPECT_TRUE(g.world().exists(k::oStart));
  EXPECT_TRUE(g.world().exists(k::oBalloon));
  EXPECT_FALSE(g.world().exists(k::oBalloonDestroyed));
  EXPECT_FALSE(g.world().exists(k::oRestartButton));
  EXPECT_FALSE(g.world().exists(k::oLevelSelect));
  EXPECT_EQ(g.controller().shards, 0);
  EXPECT_EQ(g.state().shardBank, 14);
  EXPECT_EQ(g.state().paused, 1);
  EXPECT_EQ(countCalls(g.world().takeServiceCalls(), "removeBanner"), 1);
  g.frame();
  EXPECT_EQ(g.state().levelSpeed, 0);
  EXPECT_EQ(g.state().gamesPlayed, 1) << "a game counts when the gate is tapped";
}

TEST(RunFlow, QuittingAfterOneRunWritesGamesPlayed) {
  sbtest::Game g("Level1");
  startRun(g);
  g.frames(30);
  // The run is neither lost nor left through a button, so the shutdown is what has to put the game
  // count in the file.
  g.world().shutdown();
  const std::string text = saveText(g);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // file begins with the section header.
  EXPECT_EQ(text.rfind("[Scores]\n", 0), 0u) << text;
  // The line breaks on both sides tie the match to a whole line, so a count such as 10 would not
  // pass for 1.
  EXPECT_NE(text.find("\nGames Played=1\n"), std::string::npos) << text;
}

}  // namespace
