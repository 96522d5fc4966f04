// A long session: one level played by the built-in player without a break,
// as `--headless --room Level1 --seed 7 --autopilot --frames 1000000` plays
// it. The frames are timed in blocks of 100,000 so the cost per frame can be
// read as a curve over the session; a session that slows down as it goes on
// shows as a rising curve and a total above ten times its first block.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "core/kind_names.h"

namespace {

constexpr int kBlock = 100000;
constexpr int kBlocks = 10;

void BM_LongSession(benchmark::State& state, const char* room) {
  for (auto _ : state) {
    bench::LevelSession session(room, 7);
    double total = 0, first = 0;
    for (int b = 0; b < kBlocks; ++b) {
      double block = 0;
      for (int i = 0; i < kBlock; ++i) block += session.frame();
      total += block;
      if (b == 0) first = block;
      const std::string at = std::to_string((b + 1) * (kBlock / 1000)) + "k";
      state.counters["us_per_frame_to_" + at] = block / kBlock * 1e6;
      state.counters["entities_at_" + at] = session.world().entityCount();
      state.counters["shards_at_" + at] = session.world().count(sb::k::oShard);
    }
    state.SetIterationTime(total);
    state.counters["first_100k_s"] = first;
    state.counters["all_1m_s"] = total;
    state.counters["ratio_1m_to_100k"] = first > 0 ? total / first : 0;
  }
}
BENCHMARK_CAPTURE(BM_LongSession, Level1, "Level1")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
