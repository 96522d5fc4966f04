// The game as a process: start-up to the first frame drawn, headless and
// with a window, and the peak resident memory of a level played by the
// built-in player. Each run starts the real `skyballoon` binary (the one
// built beside this benchmark) with a fresh data folder and times it from
// the spawn to its exit, so the figure is an upper bound: it includes the
// exit itself (the room-end save) after the first frame.
//
// The window runs need a display: run them under `xvfb-run -a`; without one
// they are skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

namespace {

std::string gameBinary() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "skyballoon").string();
}

struct Outcome {
  bool ok = false;
  double seconds = 0;
  long maxRssKb = 0;
  std::string error;
};

// Runs the game with these arguments; stdout and stderr go to /dev/null.
Outcome runGame(std::vector<std::string> args) {
  Outcome out;
  const std::string binary = gameBinary();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    out.error = "cannot start " + binary;
    return out;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    out.error = "lost the game process";
    return out;
  }
  out.seconds = bench::seconds(t0, std::chrono::steady_clock::now());
  out.maxRssKb = usage.ru_maxrss;
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!out.ok) out.error = binary + " exited with status " + std::to_string(WEXITSTATUS(status));
  return out;
}

void startUp(benchmark::State& state, bool window) {
  if (window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  const std::string data = bench::scratchDir(window ? "startup-window" : "startup-headless");
  bench::Samples samples(1024);
  for (auto _ : state) {
    std::vector<std::string> args = {"--frames", "1", "--seed", "1", "--data-dir", data};
    if (!window) args.insert(args.begin(), "--headless");
    const Outcome o = runGame(args);
    if (!o.ok) {
      state.SkipWithError(o.error.c_str());
      return;
    }
    state.SetIterationTime(o.seconds);
    samples.add(o.seconds);
  }
  samples.report(state);
}

void BM_StartUpHeadless(benchmark::State& state) { startUp(state, false); }
BENCHMARK(BM_StartUpHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartUpWindow(benchmark::State& state) { startUp(state, true); }
BENCHMARK(BM_StartUpWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A minute of play in a level, headless; the counter is the process's peak
// resident set.
void BM_PeakMemory(benchmark::State& state, const char* room, bool window) {
  if (window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  const std::string data = bench::scratchDir(std::string("memory-") + room);
  long peak = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {"--room", room, "--autopilot", "--frames", "3600",
                                     "--seed", "1",  "--data-dir",  data};
    if (!window) args.insert(args.begin(), "--headless");
    const Outcome o = runGame(args);
    if (!o.ok) {
      state.SkipWithError(o.error.c_str());
      return;
    }
    state.SetIterationTime(o.seconds);
    peak = std::max(peak, o.maxRssKb);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}

#define SB_LEVEL(n)                                             \
  BENCHMARK_CAPTURE(BM_PeakMemory, Level##n, "Level" #n, false) \
      ->UseManualTime()                                         \
      ->Iterations(1)                                           \
      ->Unit(benchmark::kMillisecond);
SB_LEVEL(1)
SB_LEVEL(2)
SB_LEVEL(3)
SB_LEVEL(4)
SB_LEVEL(5)
SB_LEVEL(6)
SB_LEVEL(7)
SB_LEVEL(8)
#undef SB_LEVEL
BENCHMARK_CAPTURE(BM_PeakMemory, Level8Window, "Level8", true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
