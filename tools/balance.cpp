// The balance tool: the autopilot plays each level a number of times, headless
// and seeded, and the table shows how long the balloon stays up.
//
//   skyballoon_balance [--runs N] [--seed N] [--max-seconds N] [ROOM ...]
//
// With no room named, Level1 to Level8. Prints a Markdown table (the one in
// docs/balance.md) and exits with 1 when a level misses its target: a median of
// 20 seconds in Level1 and 8 seconds in every other level.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "app/balance.h"

namespace {

double targetSeconds(const std::string& room) { return room == "Level1" ? 20 : 8; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Plays every level with the autopilot and reports how long the balloon survives."};
  app::BalanceOptions options;
  double maxSeconds = 120;
  std::vector<std::string> rooms;
  cli.add_option("--runs", options.runs, "seeded runs per level")->check(CLI::Range(1, 100000));
  cli.add_option("--seed", options.firstSeed, "the first run's seed; the others follow it");
  cli.add_option("--max-seconds", maxSeconds, "a run still flying after this long is cut off")
      ->check(CLI::Range(1.0, 36000.0));
  cli.add_option("--data-dir", options.dataDir, "scratch folder for the runs' save files");
  cli.add_option("rooms", rooms, "the levels to play (default Level1 to Level8)");
  CLI11_PARSE(cli, argc, argv);
  options.maxFrames = static_cast<long long>(maxSeconds * 60);
  if (rooms.empty()) {
    for (int i = 1; i <= 8; ++i) rooms.push_back("Level" + std::to_string(i));
  }

  std::printf(
      "| Level | Median survival | 10th percentile | Shortest | Cut off at %.0f s | Median shards | First shard | "
      "First hazard | Target | Met | Popped by |\n",
      maxSeconds);
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  bool allMet = true;
  for (const std::string& room : rooms) {
    app::LevelBalance level;
    std::string error;
    if (!app::measureLevel(room, options, level, &error)) {
      std::fprintf(stderr, "skyballoon_balance: %s\n", error.c_str());
      return 2;
    }
    const double median = level.medianSeconds();
    const double target = targetSeconds(room);
    const bool met = median >= target;
    allMet = allMet && met;
    std::printf("| %s | %.1f s | %.1f s | %.1f s | %d of %zu | %.0f | %.1f s | %.1f s | >= %.0f s | %s | %s |\n",
                room.c_str(), median, level.percentileSeconds(0.1), level.shortestSeconds(), level.survivors(),
                level.runs.size(), level.medianShards(), level.medianFirstShardSeconds(),
                level.medianFirstHazardSeconds(), target, met ? "yes" : "no", level.causes().c_str());
    std::fflush(stdout);
  }
  return allMet ? 0 : 1;
}
