// Writing the saved game: the game's own save routine on a running world,
// into a data folder on the same file system as the system's temporary
// folder. The file is written whole: a new file, flushed to the disk, then
// renamed over the old one. And reading one: a save grown (by hand or by
// accident) to many keys loads in time in proportion to its size.
#include <benchmark/benchmark.h>

#include <sys/vfs.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "core/scripts.h"
#include "engine/storage.h"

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

// A save of state.range(0) distinct keys in one section (100,000 keys are
// about 0.9 MB, under the storage's 1 MiB limit), read from the disk and
// parsed, as the game's loader does.
void BM_LoadSaveOfManyKeys(benchmark::State& state) {
  const auto keys = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("skyballoon-bench-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "PLX.sav", std::ios::binary);
    out << "[Stats]\n";
    for (int i = 0; i < keys; ++i) out << "k" << i << "=1\n";
  }
  const eng::Storage storage(dir.string());
  std::size_t loaded = 0;
  for (auto _ : state) {
    std::string warning;
    const eng::IniFile file = storage.open("PLX.sav", &warning);
    if (!warning.empty() || !file.has("Stats", "k" + std::to_string(keys - 1))) {
      state.SkipWithError(("the save did not load whole: " + warning).c_str());
      break;
    }
    benchmark::DoNotOptimize(file);
    ++loaded;
  }
  state.counters["keys"] = keys;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "PLX.sav"));
  std::filesystem::remove_all(dir);
  benchmark::DoNotOptimize(loaded);
}
BENCHMARK(BM_LoadSaveOfManyKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
