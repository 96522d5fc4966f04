// The game as a process: start-up to the first frame drawn, headless and
// with a window, and the peak resident memory of a level played by the
// built-in player, each with a fresh data folder.
//
// Start-up: this binary starts itself as the first-frame probe (bench/main.cpp),
// which runs the game's own start and first loop pass and says on a pipe when
// that first frame has been shown; the time is from the spawn to that word.
// The whole process, exit included, is a counter beside it. Memory: the real
// `skyballoon` binary built beside this benchmark.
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

std::string selfBinary() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

struct Outcome {
  bool ok = false;
  double seconds = 0;            // spawn to exit
  double firstFrameSeconds = 0;  // spawn to the probe's word, when it is the probe
  long maxRssKb = 0;
  std::string error;
};

// Runs the binary with these arguments; stdout and stderr go to /dev/null.
// With a probe, its file descriptor 3 is a pipe whose first byte marks the
// first frame shown.
Outcome runGame(std::vector<std::string> args, bool probe = false, const std::vector<std::string>& extraEnv = {}) {
  Outcome out;
  const std::string binary = probe ? selfBinary() : gameBinary();
  if (probe) args.insert(args.begin(), "--first-frame-probe");
  int pipeFds[2] = {-1, -1};
  if (probe && ::pipe(pipeFds) != 0) {
    out.error = "cannot make a pipe";
    return out;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (probe) {
    // The read end first: the pipe's ends may be 3 and 4 themselves.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  }
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::string> envText = extraEnv;
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(nullptr);
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (probe) ::close(pipeFds[1]);
  if (rc != 0) {
    if (probe) ::close(pipeFds[0]);
    out.error = "cannot start " + binary;
    return out;
  }
  if (probe) {
    char shown = 0;
    const bool said = ::read(pipeFds[0], &shown, 1) == 1;
    out.firstFrameSeconds = bench::seconds(t0, std::chrono::steady_clock::now());
    ::close(pipeFds[0]);
    if (!said) out.error = "the probe never showed a frame";
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    out.error = "lost the game process";
    return out;
  }
  out.seconds = bench::seconds(t0, std::chrono::steady_clock::now());
  out.maxRssKb = usage.ru_maxrss;
  out.ok = out.error.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!out.ok && out.error.empty()) out.error = binary + " exited with status " + std::to_string(WEXITSTATUS(status));
  return out;
}

void startUp(benchmark::State& state, bool window, const std::vector<std::string>& extraEnv = {}) {
  if (window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  const std::string data = bench::scratchDir(window ? "startup-window" : "startup-headless");
  bench::Samples samples(1024), whole(1024);
  for (auto _ : state) {
    std::vector<std::string> args = {"--frames", "1", "--seed", "1", "--data-dir", data};
    if (!window) args.insert(args.begin(), "--headless");
    const Outcome o = runGame(args, true, extraEnv);
    if (!o.ok) {
      state.SkipWithError(o.error.c_str());
      return;
    }
    state.SetIterationTime(o.firstFrameSeconds);
    samples.add(o.firstFrameSeconds);
    whole.add(o.seconds);
  }
  samples.report(state);
  whole.report(state, "to_exit_");
}

void BM_StartUpHeadless(benchmark::State& state) { startUp(state, false); }
BENCHMARK(BM_StartUpHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartUpWindow(benchmark::State& state) { startUp(state, true); }
BENCHMARK(BM_StartUpWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same with SDL's dummy audio driver, standing in for a sound card: on a
// machine without one SDL tries the real drivers, fails, and the game shuts
// the audio subsystem down again, which costs about 100 ms by itself.
void BM_StartUpWindowDummyAudio(benchmark::State& state) { startUp(state, true, {"SDL_AUDIODRIVER=dummy"}); }
BENCHMARK(BM_StartUpWindowDummyAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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

// The long session as a player's machine runs it: the whole command
// `skyballoon --headless --room Level1 --seed 7 --autopilot --frames N`
// (start-up, the built-in player's thinking and the frames), for 100,000 and
// 1,000,000 frames, each with a fresh data folder; the shorter run goes before
// and after the long one and the ratio is taken to their mean.
void BM_LongSessionCommand(benchmark::State& state) {
  auto play = [&](int frames) {
    const std::string data = bench::scratchDir("session-" + std::to_string(frames));
    return runGame({"--headless", "--room", "Level1", "--seed", "7", "--autopilot", "--frames", std::to_string(frames),
                    "--data-dir", data});
  };
  for (auto _ : state) {
    const Outcome before = play(100000), whole = play(1000000), after = play(100000);
    for (const Outcome* o : {&before, &whole, &after}) {
      if (!o->ok) {
        state.SkipWithError(o->error.c_str());
        return;
      }
    }
    const double shortRun = (before.seconds + after.seconds) / 2;
    state.SetIterationTime(whole.seconds);
    state.counters["command_100k_s"] = shortRun;
    state.counters["command_100k_before_s"] = before.seconds;
    state.counters["command_100k_after_s"] = after.seconds;
    state.counters["command_1m_s"] = whole.seconds;
    state.counters["ratio_1m_to_100k"] = whole.seconds / shortRun;
  }
}
BENCHMARK(BM_LongSessionCommand)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
