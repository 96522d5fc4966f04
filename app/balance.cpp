/*
 * Plays one level repeatedly with the autopilot and reduces the runs to summary figures.
 * measureLevel sets the game up once, then calls playOnce for each seed; every run gets its own
 * world and scratch folder and comes back as a BalanceRun. The LevelBalance methods work from
 * those stored runs afresh on each call. Run lengths are counted in frames and turned into seconds
 * at 60 frames a second.
 */
#include "app/balance.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app/autopilot.h"
#include "app/game_setup.h"
#include "core/controller.h"
#include "core/game_state.h"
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

// Needs ascending input. An even count averages the two middle values: 2, 4, 6, 10 gives 5. An
// empty list gives 0.
double medianOf(const std::vector<double>& sorted) {
  if (sorted.empty()) return 0;
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The death counters, in the order the statistics panel lists them; a pop
// that raises none of them was the eye demon's.
struct Deaths {
  double spike, salmon, endoloon, meteor, sparkbot, crushbot, cargobot;
};

// Filled by position, so the order here must match the members of Deaths.
Deaths deathsOf(const sb::GameState& gs) {
  return {gs.spikeDeaths,    gs.salmonDeaths,   gs.endoloonDeaths, gs.meteorDeaths,
          gs.sparkbotDeaths, gs.crushbotDeaths, gs.cargobotDeaths};
}

// Works on the difference between two snapshots, so counts from before the run do not matter. If
// several counters rose, the first test that matches names the cause.
std::string causeOf(const Deaths& before, const Deaths& after) {
  if (after.spike > before.spike) return "spike ball";
  if (after.salmon > before.salmon) return "salmon";
  if (after.endoloon > before.endoloon) return "rival balloon";
  if (after.meteor > before.meteor) return "meteorite";
  if (after.sparkbot > before.sparkbot) return "spark gate";
  if (after.crushbot > before.crushbot) return "crush pair";
  if (after.cargobot > before.cargobot) return "cargo robot";
  return "eye demon";
}

// Whether something lethal has reached the balloon's column this frame.
void watchOpening(eng::World& world, long long frame, BalanceRun& run) {
  namespace k = sb::k;
  const eng::Entity* balloon = world.first(k::oBalloon);
  auto look = [&](eng::Entity& e) {
    if (e.kind() == k::oGhostHand.id()) return;  // it grips, it does not pop
    const eng::BBox box = e.bbox();
    // Height is ignored and both edges count: a box from 140 to 170 has reached a balloon at x
    // 150. Once set, the frame is kept.
    if (run.firstHazardFrame < 0 && balloon && box.left <= balloon->x && box.right >= balloon->x) {
      run.firstHazardFrame = frame;
    }
  };
  world.forEach(k::oHazardParent, look);
  world.forEach(k::oGhostSpikeball, look);
  world.forEach(k::oEnemySparkball, look);
}

// Runs holding -1 are left out, not counted as zero: frames 60, -1 and 180 give 1 and 3 seconds,
// so a median of 2.
double medianFrameSeconds(const std::vector<BalanceRun>& runs, long long BalanceRun::*field) {
  std::vector<double> s;
  for (const BalanceRun& r : runs) {
    if (r.*field >= 0) s.push_back(static_cast<double>(r.*field) / 60.0);
  }
  std::sort(s.begin(), s.end());
  return medianOf(s);
}

}  // namespace

double LevelBalance::medianFirstShardSeconds() const { return medianFrameSeconds(runs, &BalanceRun::firstShardFrame); }

double LevelBalance::medianFirstHazardSeconds() const {
  return medianFrameSeconds(runs, &BalanceRun::firstHazardFrame);
}

std::string LevelBalance::causes() const {
  std::map<std::string, int> counts;
  for (const BalanceRun& r : runs) {
    if (!r.cause.empty()) ++counts[r.cause];
  }
  std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());
  // The map hands the causes over in alphabetical order and the stable sort keeps that order for
  // equal counts, so ties print the same way each time.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [cause, n] : sorted) text += (text.empty() ? "" : ", ") + cause + " " + std::to_string(n);
  return text.empty() ? "none" : text;
}

double LevelBalance::medianSeconds() const { return medianOf(sortedSeconds(runs)); }

double LevelBalance::percentileSeconds(double p) const {
  const std::vector<double> s = sortedSeconds(runs);
  if (s.empty()) return 0;
  // With 10 runs, p 0.25 gives 2.5, rounded up to rank 3, so index 2. p 0 gives rank 0, which the
  // next line maps to the first entry.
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

BalanceRun playOnce(const eng::Catalogue& game, const std::string& room, std::uint64_t seed, long long maxFrames,
                    const std::string& dataDir) {
  const eng::Catalogue::Use inUse(game);
  BalanceRun run;
  run.seed = seed;
  std::error_code ec;
  // The whole folder is deleted here and again at the end, so a caller must not pass one with
  // anything to keep. Clearing it first keeps an earlier run's files out of this one.
  std::filesystem::remove_all(dataDir, ec);
  std::filesystem::create_directories(dataDir, ec);

  eng::WorldConfig config = baseConfig(game);
  config.dataDir = dataDir;
  config.seed = seed;
  config.recordCalls = false;
  eng::World world(game, config);
  prepareWorld(world);
  world.launch("TitleScreen");
  world.gotoRoom(room);
  // Makes the room change take effect now, so the loops below look for the gate and balloon in the
  // level.
  world.applyPendingRoomChange();

  const Deaths before = deathsOf(sb::gameState(world));
  Autopilot pilot;
  // The gate opens within the autopilot's first second; a level without one
  // starts at once.
  long long waited = 0;
  // Frames spent here are not part of run.frames; the wait gives up after 600, ten seconds of
  // play.
  while (world.exists(sb::k::oStart) && waited < 600) {
    world.frame(pilot.next(world));
    ++waited;
  }
  while (world.exists(sb::k::oBalloon) && run.frames < maxFrames && world.roomName() == room) {
    world.frame(pilot.next(world));
    ++run.frames;
    const sb::Controller::Data* c = sb::controllerData(world);
    if (run.firstShardFrame < 0 && c && c->shards > 0) run.firstShardFrame = run.frames;
    watchOpening(world, run.frames, run);
  }
  run.survived = world.exists(sb::k::oBalloon);
  if (!run.survived) run.cause = causeOf(before, deathsOf(sb::gameState(world)));
  if (const sb::Controller::Data* c = sb::controllerData(world)) run.shards = c->shards;
  std::filesystem::remove_all(dataDir, ec);
  return run;
}

// Both failures return before out is touched, so its earlier content stays.
bool measureLevel(const std::string& room, const BalanceOptions& options, LevelBalance& out, std::string* error) {
  const eng::Catalogue* game = setupGame(assetDir(), error);
  if (!game) return false;
  if (game->assets.roomId(room) == eng::kNone) {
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
    // Each seed has a subfolder of its own because playOnce deletes the folder it is given; base
    // itself stays.
    out.runs.push_back(playOnce(*game, room, seed, options.maxFrames, base + "/" + room + "-" + std::to_string(seed)));
  }
  return true;
}

}  // namespace app
