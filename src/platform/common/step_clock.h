// The fixed 60 Hz step: the simulation always advances by whole frames of
// 1/60 s, whatever the display's refresh rate or the host's timer. A
// platform reads its own clock in whatever ticks it has and asks how many
// frames are due; a 120 Hz screen then plays at the same speed as a 60 Hz one.
#pragma once

#include <cstdint>

namespace plat {

class StepClock {
 public:
  static constexpr int kFramesPerSecond = 60;
  // After a stall (a dragged window, a slow load, a busy phone) at most this
  // many frames are caught up; the rest of the lost time is dropped.
  static constexpr int kMaxCatchUp = 4;

  // ticksPerSecond: the resolution of the times passed in (1000000 for
  // microseconds, or a performance counter's frequency).
  explicit StepClock(std::int64_t ticksPerSecond = 1000000);

  // The frames due at this moment. The very first call runs one frame at once.
  int due(std::int64_t now);
  // Starts counting afresh at now, owing nothing: after the game was hidden,
  // the time away is not caught up.
  void restart(std::int64_t now);
  // Ticks from the last call to due() until the next frame falls due, for a
  // platform that sleeps in between (at least 1).
  std::int64_t ticksUntilNext() const;

  // A browser timestamp in milliseconds as microsecond ticks.
  static std::int64_t micros(double ms);

 private:
  std::int64_t second_;
  std::int64_t slack_;
  bool started_ = false;
  std::int64_t last_ = 0;
  std::int64_t owed_ = 0;  // ticks times the frame rate: a frame is exactly second_ of it
};

}  // namespace plat
