// What the benchmarks share: the game loaded once per process, a level world
// driven by the built-in player, per-frame timing samples and their figures.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "engine/world.h"

namespace bench {

// The game's catalogue, built once and put in use on the thread that first
// asks for it; exits on a problem.
const eng::Catalogue& setupGame();

// A folder under the system's temporary folder for the benchmark's saves.
std::string scratchDir(const std::string& name);

// A world launched in the title room as the game launches it, then taken
// straight to `room`, with the built-in player at the controls.
class LevelSession {
 public:
  LevelSession(const std::string& room, std::uint64_t seed);
  eng::World& world() { return *world_; }
  // One frame with the player's input. Returns the frame's own time in
  // seconds (the player's thinking is not timed). When the run leaves the
  // level (the player's "back to the title room"), the world goes straight
  // back to it after the frame.
  double frame();
  // Whether the last frame started a room (a restart, or coming back).
  bool roomChanged() const { return roomChanged_; }
  // Whether the balloon popped in the last frame: the run ends, the game
  // saves and the game-over buttons appear.
  bool popped() const { return popped_; }
  long long allocationsInLastFrame() const { return allocations_; }

 private:
  std::string room_;
  std::unique_ptr<eng::World> world_;
  app::Autopilot pilot_;
  std::vector<eng::InputEvent> input_;
  bool roomChanged_ = false;
  bool popped_ = false;
  long long allocations_ = 0;
};

// Per-frame samples in seconds; reports median, 99th percentile and maximum
// as counters in microseconds.
class Samples {
 public:
  explicit Samples(std::size_t reserve = 1 << 16) { s_.reserve(reserve); }
  void add(double seconds) {
    if (s_.size() < s_.capacity()) s_.push_back(seconds);
  }
  void report(benchmark::State& state, const std::string& prefix = "");

 private:
  std::vector<double> s_;
};

inline double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace bench

namespace bench {

// Times one call of frame() for each iteration, one sample a frame: with
// ->Iterations(n) the same frames whatever the harness would have picked
// (the caller runs its warm-up first). population() is sampled after every
// timed frame and its mean reported as `entities`.
template <class Frame, class Population>
void timeSteadyFrames(benchmark::State& state, Frame&& frame, Population&& population) {
  Samples samples;
  double entities = 0;
  long long frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const double t = seconds(t0, std::chrono::steady_clock::now());
    state.SetIterationTime(t);
    samples.add(t);
    entities += static_cast<double>(population());
    ++frames;
  }
  samples.report(state);
  state.counters["entities"] = frames ? entities / static_cast<double>(frames) : 0;
}

}  // namespace bench
