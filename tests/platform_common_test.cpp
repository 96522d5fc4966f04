// The rules every platform shares, checked once without any device: the
// 60 Hz step clock at any refresh rate, the letterbox and its scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/common/letterbox.h"
#include "platform/common/step_clock.h"

namespace {

// ---- the clock ----

// A browser's animation-frame timestamp (milliseconds) in the clock's ticks.
std::int64_t us(double ms) { return plat::StepClock::micros(ms); }

int framesOver(plat::StepClock& clock, double hz, double seconds, double start = 0) {
  int total = 0;
  const int refreshes = static_cast<int>(std::lround(hz * seconds));
  for (int i = 1; i <= refreshes; ++i) total += clock.due(us(start + i * 1000.0 / hz));
  return total;
}

TEST(StepClock, PlaysSixtyFramesASecondAtAnyRefreshRate) {
  for (double hz : {30.0, 50.0, 60.0, 75.0, 90.0, 120.0, 144.0, 240.0}) {
    plat::StepClock clock;
    EXPECT_EQ(clock.due(us(0)), 1) << "the first refresh shows a frame at once";
    EXPECT_EQ(framesOver(clock, hz, 10), 600) << hz << " Hz";
  }
  // At 120 Hz every other refresh runs a frame; at 30 Hz each runs two.
  plat::StepClock fast;
  fast.due(0);
  std::vector<int> pattern;
  for (int i = 1; i <= 6; ++i) pattern.push_back(fast.due(us(i * 1000.0 / 120)));
  EXPECT_EQ(pattern, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  plat::StepClock slow;
  slow.due(0);
  EXPECT_EQ(slow.due(us(1000.0 / 30)), 2);
}

TEST(StepClock, CatchesUpAFewFramesAfterAStallAndNothingAfterBeingHidden) {
  plat::StepClock clock;
  clock.due(0);
  EXPECT_EQ(clock.due(us(16.667)), 1);
  EXPECT_EQ(clock.due(us(1016.667)), plat::StepClock::kMaxCatchUp) << "a second's stall";
  EXPECT_EQ(clock.due(us(1033.334)), 1) << "then the usual pace";
  clock.restart(us(50000));
  EXPECT_EQ(clock.due(us(50000)), 0) << "back from hiding: the time away is not owed";
  EXPECT_EQ(clock.due(us(50016.667)), 1);
  EXPECT_EQ(clock.due(us(40000)), 0) << "a clock going backwards owes nothing";
  EXPECT_EQ(clock.due(us(40016.7)), 1);
}

TEST(StepClock, AnyTimerResolutionPacesTheSameAndSaysHowLongToSleep) {
  // A desktop's performance counter ticks at whatever rate it has.
  for (std::int64_t second : {std::int64_t{1000}, std::int64_t{3579545}, std::int64_t{1000000000}}) {
    plat::StepClock clock(second);
    int frames = clock.due(0);
    for (int i = 1; i <= 1440; ++i) frames += clock.due(second * i / 144);  // ten seconds at 144 Hz
    EXPECT_EQ(frames, 601) << second << " ticks a second";

    // Sleeping as long as the clock says always brings the next frame, and
    // never more than one; a moment less is too early (outside the slack).
    const std::int64_t now = second * 10;
    const std::int64_t wait = clock.ticksUntilNext();
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, second / 60 + 1) << second;
    plat::StepClock early = clock;
    if (wait > second / 100) {
      EXPECT_EQ(early.due(now + wait - second / 100), 0) << second;
    }
    EXPECT_EQ(clock.due(now + wait), 1) << second;
  }
}

// ---- the letterbox ----

TEST(Letterbox, ScalesByWholeMultiplesOnEveryPlatform) {
  struct Case {
    int dw, dh;
    double scale;
    int x, y, w, h;
  };
  const std::vector<Case> cases = {
      {568, 320, 1, 0, 0, 568, 320},        {1136, 640, 2, 0, 0, 1136, 640},     {1688, 780, 2, 276, 70, 1136, 640},
      {2532, 1170, 3, 414, 105, 1704, 960}, {1000, 1000, 1, 216, 340, 568, 320}, {284, 320, 0.5, 0, 80, 284, 160},
  };
  for (const Case& c : cases) {
    const plat::Letterbox lb = plat::fitRoom(c.dw, c.dh, 568, 320);
    EXPECT_DOUBLE_EQ(lb.scale, c.scale) << c.dw << " x " << c.dh;
    EXPECT_EQ(std::vector<int>({lb.x, lb.y, lb.w, lb.h}), std::vector<int>({c.x, c.y, c.w, c.h}))
        << c.dw << " x " << c.dh;
  }
  const plat::Letterbox none = plat::fitRoom(0, 0, 568, 320);
  EXPECT_EQ(none.w, 0);
}

TEST(Letterbox, FractionalScalingFillsAsMuchAsFitsAndMapsBack) {
  struct Case {
    int dw, dh;
    double scale;
    int x, y, w, h;
  };
  const std::vector<Case> cases = {
      {1688, 780, 780.0 / 320, 151, 0, 1385, 780},  // a phone held sideways: full height
      {1136, 640, 2, 0, 0, 1136, 640},              // a whole multiple stays whole
      {284, 320, 0.5, 0, 80, 284, 160},             // smaller than the room: as before
      {852, 1000, 1.5, 0, 260, 852, 480},
  };
  for (const Case& c : cases) {
    const plat::Letterbox lb = plat::fitRoom(c.dw, c.dh, 568, 320, plat::Scaling::Fractional);
    EXPECT_DOUBLE_EQ(lb.scale, c.scale) << c.dw << " x " << c.dh;
    EXPECT_EQ(std::vector<int>({lb.x, lb.y, lb.w, lb.h}), std::vector<int>({c.x, c.y, c.w, c.h}))
        << c.dw << " x " << c.dh;
  }
  // A display position maps back to the room pixel under it, bars included.
  const plat::Letterbox lb = plat::fitRoom(852, 1000, 568, 320, plat::Scaling::Fractional);
  EXPECT_DOUBLE_EQ(lb.roomX(0), 0);
  EXPECT_DOUBLE_EQ(lb.roomY(260 + 1.5 * 100), 100);
  EXPECT_DOUBLE_EQ(lb.roomY(0), -260 / 1.5) << "above the picture is above the room";
}

}  // namespace
