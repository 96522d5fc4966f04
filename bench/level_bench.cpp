// A simulation frame of each level while the built-in player plays it: the
// game's real kinds in the level's room, headless, as `--autopilot` runs.
// Frames that start a room (a restart after a pop, or coming back from the
// title room) and the frames in which the balloon pops (the run ends and the
// game saves) are timed but kept out of the steady-state figures; their
// allocations are counted apart.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"

namespace {

constexpr int kWarmUpFrames = 600;  // through the start gate and into the run

void BM_LevelFrame(benchmark::State& state, const char* room) {
  bench::LevelSession session(room, 7);
  for (int i = 0; i < kWarmUpFrames; ++i) session.frame();
  bench::Samples steady;
  long long steadyFrames = 0, steadyAllocations = 0, allocatingFrames = 0, roomStarts = 0, pops = 0;
  long long eventAllocations = 0;
  for (auto _ : state) {
    const double t = session.frame();
    state.SetIterationTime(t);
    if (session.roomChanged() || session.popped()) {
      // Not steady: a room start, or the frame a run ends (it saves).
      roomStarts += session.roomChanged() ? 1 : 0;
      pops += session.popped() ? 1 : 0;
      eventAllocations += session.allocationsInLastFrame();
      continue;
    }
    steady.add(t);
    ++steadyFrames;
    steadyAllocations += session.allocationsInLastFrame();
    allocatingFrames += session.allocationsInLastFrame() > 0 ? 1 : 0;
  }
  steady.report(state);
  state.counters["entities"] = session.world().entityCount();
  state.counters["room_starts"] = static_cast<double>(roomStarts);
  state.counters["pops"] = static_cast<double>(pops);
  state.counters["allocations_per_frame"] =
      steadyFrames ? static_cast<double>(steadyAllocations) / static_cast<double>(steadyFrames) : 0;
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
  state.counters["allocations_in_events"] = static_cast<double>(eventAllocations);
}

#define SB_LEVEL(n)                                      \
  BENCHMARK_CAPTURE(BM_LevelFrame, Level##n, "Level" #n) \
      ->UseManualTime()                                  \
      ->Iterations(20000)                                \
      ->Unit(benchmark::kMicrosecond)
SB_LEVEL(1);
SB_LEVEL(2);
SB_LEVEL(3);
SB_LEVEL(4);
SB_LEVEL(5);
SB_LEVEL(6);
SB_LEVEL(7);
SB_LEVEL(8);
#undef SB_LEVEL

}  // namespace
