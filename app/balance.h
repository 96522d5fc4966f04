// Balance runs: the autopilot plays a level headless, once per seed, and the
// time each balloon stays up is measured. The balance tool prints the table
// of docs/balance.md from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalogue.h"

namespace app {

struct BalanceRun {
  std::uint64_t seed = 0;
  long long frames = 0;   // from the start gate's opening until the pop
  bool survived = false;  // still flying when the run was cut off
  double shards = 0;      // the run's score
  std::string cause;      // what popped the balloon: "spike ball", "salmon", ...; empty while flying
  // The opening, in frames from the gate's tap; -1 when it never came.
  long long firstShardFrame = -1;   // the first pickup that scored
  long long firstHazardFrame = -1;  // the first lethal thing to reach the balloon's column
};

struct LevelBalance {
  std::string room;
  std::vector<BalanceRun> runs;
  // Seconds (frames / 60) over the runs; a run cut off counts with its length.
  double medianSeconds() const;
  double percentileSeconds(double p) const;  // p in 0..1, nearest rank
  double shortestSeconds() const;
  double medianShards() const;
  // Seconds from the gate to the first shard and to the first hazard at the
  // balloon's column, over the runs where it came.
  double medianFirstShardSeconds() const;
  double medianFirstHazardSeconds() const;
  int survivors() const;
  // The causes of death, most frequent first, as "spike ball 12, salmon 3".
  std::string causes() const;
};

struct BalanceOptions {
  int runs = 50;
  std::uint64_t firstSeed = 1;
  long long maxFrames = 120 * 60;  // a run still flying after this is cut off
  std::string dataDir;             // a scratch folder for the runs' save files
};

// Plays `room` once per seed (firstSeed, firstSeed + 1, ...) in a fresh
// headless game each time. Returns false with one line in error when the
// game cannot be set up or the room does not exist.
bool measureLevel(const std::string& room, const BalanceOptions& options, LevelBalance& out, std::string* error);

// One run: the autopilot plays `room` with `seed` until the balloon pops or
// maxFrames have passed since the gate opened.
BalanceRun playOnce(const eng::Catalogue& game, const std::string& room, std::uint64_t seed, long long maxFrames,
                    const std::string& dataDir);

}  // namespace app
