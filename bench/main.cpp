// The benchmarks' main, and the first-frame probe the start-up benchmarks
// start: `skyballoon_bench --first-frame-probe OPTIONS...` runs the game as
// `skyballoon OPTIONS...` does, writes one byte to file descriptor 3 as
// soon as its first frame has been drawn and shown, then lets the run finish.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/options.h"
#include "app/run.h"

namespace {

// With SKYBALLOON_PROBE_TIMES set, the probe says on stderr how long each
// part took since main() began.
void mark(const char* what) {
  static const auto begin = std::chrono::steady_clock::now();
  if (!std::getenv("SKYBALLOON_PROBE_TIMES")) return;
  std::fprintf(stderr, "probe: %7.1f ms %s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() * 1e3, what);
}

int firstFrameProbe(int argc, char** argv) {
  mark("main");
  app::Options options;
  if (const std::optional<int> status = app::parseOptions(argc, argv, options)) return *status;
  app::Run run;
  if (const std::optional<int> status = run.start(options)) return *status;
  mark("started: assets, platform, world, launch");
  const bool more = run.step();  // the first frame, drawn and presented
  mark("first frame shown");
  const char shown = 1;
  if (::write(3, &shown, 1) != 1) return 3;
  ::close(3);
  if (more) {
    while (run.step()) {
    }
  }
  const int status = run.finish();
  mark("finished");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--first-frame-probe") == 0) {
    // The game's own options follow; argv[1] stands for its program name.
    return firstFrameProbe(argc - 1, argv + 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
