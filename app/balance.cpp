#include "app/balance.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/autopilot.h"
#include "app/game_setup.h"
#include "core/controller.h"
#include "core/kind_names.h"
#include "engine/world.h"

namespace app {

namespace {

std::vector<double> sortedSeconds(const std::vector<BalanceRun>& runs) {
  std::vector<double> s;
  s.reserve(runs.size());
  for (const BalanceRun& r : runs) s.push_back(static_cast<double>(r.frames) / 60.0);
  std::sort(s.begin(), s.end());
  return s;
}

double medianOf(const std::vector<double>& sorted) {
  if (sorted.empty()) return 0;
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace

double LevelBalance::medianSeconds() const { return medianOf(sortedSeconds(runs)); }

double LevelBalance::percentileSeconds(double p) const {
  const std::vector<double> s = sortedSeconds(runs);
  if (s.empty()) return 0;
  const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(s.size()));
  const std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return s[std::min(i, s.size() - 1)];
}

double LevelBalance::shortestSeconds() const {
  const std::vector<double> s = sortedSeconds(runs);
  return s.empty() ? 0 : s.front();
}

double LevelBalance::medianShards() const {
  std::vector<double> s;
  for (const BalanceRun& r : runs) s.push_back(r.shards);
  std::sort(s.begin(), s.end());
  return medianOf(s);
}

int LevelBalance::survivors() const {
  return static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const BalanceRun& r) { return r.survived; }));
}

BalanceRun playOnce(const std::string& room, std::uint64_t seed, long long maxFrames, const std::string& dataDir) {
  BalanceRun run;
  run.seed = seed;
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
  std::filesystem::create_directories(dataDir, ec);

  eng::WorldConfig config = baseConfig();
  config.dataDir = dataDir;
  config.seed = seed;
  config.recordCalls = false;
  eng::World world(config);
  prepareWorld(world);
  world.launch("TitleScreen");
  world.gotoRoom(room);
  world.applyPendingRoomChange();

  Autopilot pilot;
  // The gate opens within the autopilot's first second; a level without one
  // starts at once.
  long long waited = 0;
  while (world.exists(sb::k::oStart) && waited < 600) {
    world.frame(pilot.next(world));
    ++waited;
  }
  while (world.exists(sb::k::oBalloon) && run.frames < maxFrames && world.roomName() == room) {
    world.frame(pilot.next(world));
    ++run.frames;
  }
  run.survived = world.exists(sb::k::oBalloon);
  if (const sb::Controller::Data* c = sb::controllerData(world)) run.shards = c->shards;
  std::filesystem::remove_all(dataDir, ec);
  return run;
}

bool measureLevel(const std::string& room, const BalanceOptions& options, LevelBalance& out, std::string* error) {
  if (!setupGame(assetDir(), error)) return false;
  if (eng::assets().roomId(room) == eng::kNone) {
    if (error) *error = "there is no room " + room;
    return false;
  }
  const std::string base = options.dataDir.empty()
                               ? (std::filesystem::temp_directory_path() / "skyballoon-balance").string()
                               : options.dataDir;
  out.room = room;
  out.runs.clear();
  for (int i = 0; i < options.runs; ++i) {
    const std::uint64_t seed = options.firstSeed + static_cast<std::uint64_t>(i);
    out.runs.push_back(playOnce(room, seed, options.maxFrames, base + "/" + room + "-" + std::to_string(seed)));
  }
  return true;
}

}  // namespace app
