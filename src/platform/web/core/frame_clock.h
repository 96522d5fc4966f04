// The fixed 60 Hz step on a browser's animation frames: every display
// refresh brings a timestamp, and the clock says how many simulation frames
// are due, so a 120 Hz screen plays at the same speed as a 60 Hz one.
#pragma once

#include <cstdint>

namespace plat::web {

class FrameClock {
 public:
  static constexpr int kFramesPerSecond = 60;
  // After a stall (a slow load, a busy phone) at most this many frames are
  // caught up; the rest of the lost time is dropped.
  static constexpr int kMaxCatchUp = 4;

  // The frames due at this refresh (timestamp in milliseconds). The very
  // first refresh runs one frame at once.
  int due(double nowMs);
  // Starts counting afresh at nowMs, owing nothing: after the page was hidden,
  // the time away is not caught up.
  void restart(double nowMs);

 private:
  bool started_ = false;
  std::int64_t lastUs_ = 0;
  std::int64_t owed_ = 0;  // microseconds times the frame rate: a frame is exactly 1e6
};

}  // namespace plat::web
