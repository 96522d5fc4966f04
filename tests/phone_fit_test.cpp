// The game on a phone in landscape: an 844 x 390 screen of 3 device pixels
// per CSS pixel shows the room at the size that fits, and every button a
// finger must hit is at least 44 CSS pixels across and down there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kind_names.h"
#include "platform/common/letterbox.h"
#include "test_support.h"

namespace {

namespace k = sb::k;

constexpr int kPhoneW = 844, kPhoneH = 390;  // CSS pixels
constexpr double kPixelRatio = 3;

plat::Letterbox phone() {
  return plat::fitRoom(static_cast<int>(kPhoneW * kPixelRatio), static_cast<int>(kPhoneH * kPixelRatio), 568, 320,
                       plat::scalingFor(kPixelRatio));
}

TEST(Phone, ThePictureFillsTheScreensHeight) {
  const plat::Letterbox box = phone();
  EXPECT_GE(box.h / kPixelRatio, 380);
  EXPECT_LE(box.w / kPixelRatio, kPhoneW);
  // A desktop window keeps whole multiples.
  EXPECT_EQ(plat::scalingFor(1), plat::Scaling::WholeMultiples);
  EXPECT_EQ(plat::scalingFor(1.5), plat::Scaling::WholeMultiples);
  EXPECT_EQ(plat::scalingFor(2), plat::Scaling::Fractional);
}

TEST(Phone, EveryButtonAFingerMustHitIsFortyFourCssPixels) {
  const double cssPerRoomPixel = phone().scale / kPixelRatio;
  struct Button {
    const char* room;
    const eng::KindRef* kind;
    double x, y;  // where the game puts it; placed ones are measured where the room has them
    bool placed;
  };
  const std::vector<Button> buttons = {
      {"Level1", &k::oPauseButton, 0, 0, true},
      {"Level1", &k::oPowerupButton, 0, 0, true},
      {"Level1", &k::oResumeButton, 96, 272, false},
      {"Level1", &k::oLevelSelect, 16, 250, false},
      {"Level1", &k::oRestartButton, 96, 250, false},
      {"Level1", &k::Obj_GooglePlayServices_Leaderboard_Show, 96, 48, false},
      {"TitleScreen", &k::oWatchAd, 16, 224, false},
      {"TitleScreen", &k::oLevelOneButton, 0, 0, true},
      {"TitleScreen", &k::oLevelTwoButton, 0, 0, true},
      {"TitleScreen", &k::oLevelEightButton, 0, 0, true},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.kind->name());
    sbtest::Game g(b.room);
    eng::Entity* e = b.placed ? g.first(*b.kind) : &g.world().spawn(*b.kind, b.x, b.y);
    ASSERT_NE(e, nullptr);
    const eng::BBox box = e->bbox();
    EXPECT_GE((box.right - box.left) * cssPerRoomPixel, 44);
    EXPECT_GE((box.bottom - box.top) * cssPerRoomPixel, 44);
    // Still wholly on the screen.
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, g.world().roomWidth());
    EXPECT_LE(box.bottom, g.world().roomHeight());
  }
}

}  // namespace
