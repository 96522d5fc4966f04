#include "platform/web/core/frame_clock.h"

#include <cmath>

namespace plat::web {

namespace {

constexpr std::int64_t kFrame = 1000000;
// A refresh this close before a frame falls due runs it: timestamps come in
// whole microseconds (or coarser), so an exact multiple of 1/60 s may read
// as a hair early. What is run early is owed back, so no frame is gained.
constexpr std::int64_t kSlack = kFrame / 8;

std::int64_t micros(double ms) { return static_cast<std::int64_t>(std::llround(ms * 1000.0)); }

}  // namespace

void FrameClock::restart(double nowMs) {
  started_ = true;
  lastUs_ = micros(nowMs);
  owed_ = 0;
}

int FrameClock::due(double nowMs) {
  const std::int64_t now = micros(nowMs);
  if (!started_) {
    restart(nowMs);
    return 1;
  }
  // A clock that went backwards (it should not) owes nothing for it.
  if (now > lastUs_) owed_ += (now - lastUs_) * kFramesPerSecond;
  lastUs_ = now;
  const std::int64_t frames = (owed_ + kSlack) / kFrame;
  if (frames > kMaxCatchUp) {
    owed_ %= kFrame;
    return kMaxCatchUp;
  }
  owed_ -= frames * kFrame;
  return static_cast<int>(frames);
}

}  // namespace plat::web
