/*
 * Gives the benchmarks a game loaded once per process and a level that plays itself. A
 * LevelSession builds a world on that catalogue, goes through the title room into its level, and
 * from then on frame() asks the autopilot for input, times the world's frame and notes what
 * happened in it. Samples turns the collected times into counters.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/game_setup.h"
#include "bench/alloc_counter.h"
#include "core/kind_names.h"

namespace bench {

const eng::Catalogue& setupGame() {
  static const eng::Catalogue* const game = [] {
    std::string error;
    const eng::Catalogue* loaded = app::setupGame(app::assetDir(), &error);
    if (!loaded) {
      std::fprintf(stderr, "skyballoon_bench: %s\n", error.c_str());
      std::exit(2);
    }
    return loaded;
  }();
  static const eng::Catalogue::Use inUse(*game);
  return *game;
}

std::string scratchDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("skyballoon-bench-" + name);
  std::error_code ec;
  // Emptied first, so that saves of an earlier benchmark do not carry over into this one.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

LevelSession::LevelSession(const std::string& room, std::uint64_t seed) : room_(room) {
  eng::WorldConfig config = app::baseConfig(setupGame());
  config.dataDir = scratchDir("level-" + room);
  config.seed = seed;
  config.recordCalls = false;  // as the game runs without --dump
  world_ = std::make_unique<eng::World>(setupGame(), config);
  app::prepareWorld(*world_);
  world_->launch("TitleScreen");
  world_->gotoRoom(room);
  world_->applyPendingRoomChange();
  input_.reserve(16);
}

double LevelSession::frame() {
  eng::World& w = *world_;
  input_ = pilot_.next(w);
  const std::uint64_t starts = w.roomsStarted();
  const bool flying = w.exists(sb::k::oBalloon);
  const long long before = allocations();
  const auto t0 = std::chrono::steady_clock::now();
  w.frame(input_);
  const auto t1 = std::chrono::steady_clock::now();
  allocations_ = allocations() - before;
  roomChanged_ = w.roomsStarted() != starts;
  popped_ = flying && !w.exists(sb::k::oBalloon);
  // The way back comes after the second clock reading and the allocation count, so neither figure
  // includes it.
  if (w.roomName() != room_) {
    w.gotoRoom(room_);
    w.applyPendingRoomChange();
    roomChanged_ = true;
  }
  return seconds(t0, t1);
}

void Samples::report(benchmark::State& state, const std::string& prefix) {
  if (s_.empty()) return;
  std::vector<double> v = s_;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    // With 5 samples the median is index 2, the middle one; with 4 it is also index 2, the upper
    // of the middle two.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  state.counters[prefix + "median_us"] = at(0.5) * 1e6;
  state.counters[prefix + "p99_us"] = at(0.99) * 1e6;
  state.counters[prefix + "max_us"] = v.back() * 1e6;
}

}  // namespace bench
