#include "platform/common/step_clock.h"

#include <algorithm>
#include <cmath>

namespace plat {

// A moment this close before a frame falls due runs it: timestamps come in
// whole ticks (or coarser), so an exact multiple of 1/60 s may read as a hair
// early. What is run early is owed back, so no frame is gained.
StepClock::StepClock(std::int64_t ticksPerSecond)
    : second_(std::max<std::int64_t>(1, ticksPerSecond)), slack_(second_ / 8) {}

std::int64_t StepClock::micros(double ms) { return static_cast<std::int64_t>(std::llround(ms * 1000.0)); }

void StepClock::restart(std::int64_t now) {
  started_ = true;
  last_ = now;
  owed_ = 0;
}

int StepClock::due(std::int64_t now) {
  if (!started_) {
    restart(now);
    return 1;
  }
  // A clock that went backwards (it should not) owes nothing for it.
  if (now > last_) owed_ += (now - last_) * kFramesPerSecond;
  last_ = now;
  const std::int64_t frames = (owed_ + slack_) / second_;
  if (frames > kMaxCatchUp) {
    // A stall: catch up a few frames and let the rest of the time go, so a
    // slow moment never snowballs into ever more frames.
    owed_ %= second_;
    return kMaxCatchUp;
  }
  owed_ -= frames * second_;
  return static_cast<int>(frames);
}

std::int64_t StepClock::ticksUntilNext() const {
  const std::int64_t left = second_ - slack_ - owed_;
  return std::max<std::int64_t>(1, (left + kFramesPerSecond - 1) / kFramesPerSecond);
}

}  // namespace plat
