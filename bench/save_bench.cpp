// Writing the saved game: the game's own save routine on a running world,
// into a data folder on the same file system as the system's temporary
// folder. The file is written whole: a new file, flushed to the disk, then
// renamed over the old one.
#include <benchmark/benchmark.h>

#include <sys/vfs.h>

#include <string>

#include "bench/bench_support.h"
#include "core/scripts.h"

namespace {

void BM_SaveGame(benchmark::State& state) {
  bench::LevelSession session("Level1", 7);
  for (int i = 0; i < 120; ++i) session.frame();
  bench::Samples samples(1 << 14);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    sb::scr_save(session.world());
    const double t = bench::seconds(t0, std::chrono::steady_clock::now());
    state.SetIterationTime(t);
    samples.add(t);
  }
  samples.report(state);
  struct statfs fs {};
  if (statfs(session.world().config().dataDir.c_str(), &fs) == 0) {
    state.counters["fs_magic"] =
        static_cast<double>(fs.f_type);  // 0x01021994 tmpfs, 0xef53 ext2/3/4, 0x794c7630 overlay
  }
}
BENCHMARK(BM_SaveGame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
