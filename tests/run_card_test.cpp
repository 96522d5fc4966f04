// The game-over card: the run's shards, the level's best and "NEW BEST" when
// the run set it, drawn clear of the game-over buttons and the banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controller.h"
#include "core/kind_names.h"
#include "core/run_card.h"
#include "core/scripts.h"
#include "core_support.h"
#include "test_support.h"

namespace {

using coretest::findText;
using coretest::texts;
using eng::Real;
namespace k = sb::k;

// Plays one run of Level1 in `dataDir`: the gate is tapped, `shards` of the
// opening's one-off shards are flown into, then a spike ball meets the
// balloon. Returns the texts of the frame after the pop and whether the
// fanfare played.
struct RunEnd {
  std::vector<coretest::Text> texts;
  bool fanfare = false;
  Real shards = 0;
};

RunEnd playRun(const std::string& dataDir, int shards) {
  sbtest::Game g("Level1", 1, dataDir);
  g.tapOn(k::oStart);
  eng::World& w = g.world();
  eng::Entity* balloon = g.first(k::oBalloon);
  EXPECT_NE(balloon, nullptr);
  if (!balloon) return {};
  for (int i = 0; i < shards; ++i) {
    eng::Entity* shard = g.first(k::oShardTemporary);
    EXPECT_NE(shard, nullptr) << "the opening has shards to fly into";
    if (!shard) break;
    coretest::centreOn(*shard, *balloon);
    g.frame();
  }
  w.forEach(k::oHazardParent, [](eng::Entity& e) { e.x = 2000; });  // nothing else may end the run
  eng::Entity& ball = w.spawn(k::oSpikeBall, 0, 0);
  coretest::centreOn(ball, *balloon);
  w.takeSoundCalls();
  g.frame();  // the pop
  EXPECT_TRUE(w.exists(k::oBalloonDestroyed));
  g.frame();  // the card comes up
  RunEnd end;
  end.texts = texts(w);
  end.shards = g.controller().shards;
  for (const eng::Call& c : w.takeSoundCalls()) {
    if (c.name == "playSound" && !c.args.empty() && std::get<std::string>(c.args[0]) == "snd_new_best") {
      end.fanfare = true;
    }
  }
  // The card stays up, saying the same, while the balloon falls.
  g.frames(30);
  const std::vector<coretest::Text> later = texts(w);
  EXPECT_EQ(findText(later, "NEW BEST") != nullptr, findText(end.texts, "NEW BEST") != nullptr);
  return end;
}

TEST(RunCard, ShowsTheRunAndTheBestAndSaysWhenTheRunSetIt) {
  const sbtest::TempDir dir;
  // A fresh data folder: any run with a shard is a new best.
  const RunEnd first = playRun(dir.str(), 3);
  EXPECT_EQ(first.shards, 3);
  EXPECT_NE(findText(first.texts, "SHARDS: 3"), nullptr);
  EXPECT_NE(findText(first.texts, "BEST: 3"), nullptr);
  EXPECT_NE(findText(first.texts, "NEW BEST"), nullptr);
  EXPECT_TRUE(first.fanfare);

  // A later run with fewer shards (the best read back from the save).
  const RunEnd fewer = playRun(dir.str(), 1);
  EXPECT_NE(findText(fewer.texts, "SHARDS: 1"), nullptr);
  EXPECT_NE(findText(fewer.texts, "BEST: 3"), nullptr);
  EXPECT_EQ(findText(fewer.texts, "NEW BEST"), nullptr);
  EXPECT_FALSE(fewer.fanfare);

  // Equalling the best is not beating it; beating it is.
  EXPECT_EQ(findText(playRun(dir.str(), 3).texts, "NEW BEST"), nullptr);
  EXPECT_NE(findText(playRun(dir.str(), 4).texts, "NEW BEST"), nullptr);
}

TEST(RunCard, ARunWithoutShardsSetsNoBestAndTheCardWaitsForThePop) {
  const sbtest::TempDir dir;
  const RunEnd none = playRun(dir.str(), 0);
  EXPECT_NE(findText(none.texts, "SHARDS: 0"), nullptr);
  EXPECT_EQ(findText(none.texts, "NEW BEST"), nullptr);
  EXPECT_FALSE(none.fanfare);

  sbtest::Game g("Level2", 1, dir.str());
  g.tapOn(k::oStart);
  g.frames(10);
  for (const coretest::Text& t : texts(g.world())) {
    EXPECT_EQ(t.text.find("BEST: "), std::string::npos) << "no card while the balloon flies: " << t.text;
  }
}

// The card covers none of the game-over buttons nor the banner's place at
// the bottom centre of the screen.
TEST(RunCard, StandsClearOfTheButtonsAndTheBanner) {
  sbtest::Game g("Level3");
  g.tapOn(k::oStart);
  eng::World& w = g.world();
  eng::Entity* balloon = g.first(k::oBalloon);
  ASSERT_NE(balloon, nullptr);
  w.changeInto(*balloon, k::oBalloonDestroyed);
  sb::scr_gameover(w);
  const eng::BBox card{sb::kRunCardLeft, sb::kRunCardTop, sb::kRunCardRight, sb::kRunCardBottom};
  int buttons = 0;
  for (const eng::KindRef* kind : {&k::oRestartButton, &k::oLevelSelect, &k::Obj_GooglePlayServices_Leaderboard_Show,
                                   &k::oPauseButton, &k::oPowerupButton}) {
    w.forEach(*kind, [&](eng::Entity& e) {
      ++buttons;
      EXPECT_FALSE(e.bbox().overlaps(card)) << kind->name();
    });
  }
  EXPECT_GE(buttons, 3);
  // A banner of 320 x 50 at the bottom centre, in room pixels at the
  // smallest scale (a 568 x 320 display).
  const eng::BBox banner{w.roomWidth() / 2.0 - 160, w.roomHeight() - 50.0, w.roomWidth() / 2.0 + 160,
                         static_cast<Real>(w.roomHeight())};
  EXPECT_FALSE(banner.overlaps(card));
}

}  // namespace
