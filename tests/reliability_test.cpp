// Long play: a monkey let loose on every room, a soak of autopilot play
// across the levels, and a recorded stretch of monkey play replayed frame for
// frame. Each runs a short form here; docs/reliability.md gives the long
// forms (the same tests with a bigger count in the environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/game_setup.h"
#include "app/run.h"
#include "hazards/hazard_rules.h"
#include "platform/local/local_game_services.h"
#include "reliability_support.h"
#include "test_support.h"

namespace {

using reltest::fromEnv;

// The game as a player starts it: the embedded services with the data
// folder's settings and leaderboards, a player signed in.
struct Launch {
  Launch(const std::string& dir, std::uint64_t seed)
      : services(app::makeLocalServices(app::loadSettings(dir), dir, "Monkey")),
        game(std::make_unique<sbtest::Game>("TitleScreen", seed, dir, services.get())) {}
  std::unique_ptr<plat::LocalServices> services;
  std::unique_ptr<sbtest::Game> game;
};

TEST(Monkey, RandomPlayInEveryRoomKeepsOneControllerWholeCountersAndAValidSave) {
  const long long frames = fromEnv("SKYBALLOON_MONKEY_FRAMES", 20000);
  const auto seed = static_cast<std::uint64_t>(fromEnv("SKYBALLOON_MONKEY_SEED", 1789));
  sbtest::TempDir dir;
  reltest::Monkey monkey(seed);
  auto launch = std::make_unique<Launch>(dir.str(), seed);
  std::set<std::string> rooms;
  int launches = 1, mostEntities = 0;
  long long roomChanges = 0;

  for (long long f = 1; f <= frames; ++f) {
    eng::World* w = &launch->game->world();
    if (w->ended()) {
      // The quit button: what was saved is what the next launch loads.
      sb::GameState saved = sb::gameState(*w);
      const std::string problem = reltest::saveFileProblem(dir.str(), &saved);
      ASSERT_EQ(problem, "") << "after quitting at frame " << f;
      launch.reset();
      launch = std::make_unique<Launch>(dir.str(), seed + static_cast<std::uint64_t>(f));
      ++launches;
      w = &launch->game->world();
      for (const sb::SaveKey& k : sb::saveKeys()) {
        ASSERT_EQ(sb::gameState(*w).*k.field, saved.*k.field) << k.key << " after relaunching at frame " << f;
      }
    }
    reltest::MonkeyStep step = monkey.next(w);
    launch->game->frame(step.events);
    if (!step.room.empty() && !w->ended()) {
      w->gotoRoom(step.room);
      ++roomChanges;
    }
    rooms.insert(w->roomName());
    mostEntities = std::max(mostEntities, w->entityCount());

    ASSERT_EQ(w->count(sb::k::oController), 1) << "frame " << f << " in " << w->roomName();
    const std::vector<std::string> problems = reltest::counterProblems(*w);
    ASSERT_TRUE(problems.empty()) << "frame " << f << " in " << w->roomName() << ": " << problems.front();
    ASSERT_LE(w->entityCount(), 2000) << "frame " << f << " in " << w->roomName();
  }
  eng::World& w = launch->game->world();
  w.shutdown();
  sb::GameState last = sb::gameState(w);
  EXPECT_EQ(reltest::saveFileProblem(dir.str(), &last), "");
  EXPECT_EQ(rooms.size(), sbtest::game().assets.rooms().size()) << "the monkey visits every room";
  std::printf("monkey: %lld frames, seed %llu, %lld room changes, %d launches, %zu rooms, at most %d entities\n",
              frames, static_cast<unsigned long long>(seed), roomChanges, launches, rooms.size(), mostEntities);
}

TEST(Soak, AutopilotPlayAcrossTheLevelsKeepsMemoryFlatAndEntityCountsBounded) {
  const long long frames = fromEnv("SKYBALLOON_SOAK_FRAMES", 60000);
  sbtest::TempDir dir;
  reltest::writeFile(dir.file(sb::kSaveFileName), reltest::everyLevelOpen());
  app::Options o;
  o.headless = true;
  o.autopilot = true;
  o.frames = frames;
  o.dataDir = dir.str();
  o.seed = 11;
  o.signedIn = "Soak";
  app::Run run;
  ASSERT_FALSE(run.start(o).has_value());

  // Memory is measured once the game has warmed up (every level seen once,
  // the leaderboard file's cache filled), then at the end.
  const long long warmAt = std::min<long long>(frames / 2, 200000);
  long warmKb = 0;
  int mostEntities = 0;
  long long f = 0;
  std::set<std::string> rooms;
  // The autopilot can fly one level for ever: after five minutes in a level
  // (less in a short soak) the run ends there as a hazard would end it. The
  // autopilot waits on the game-over screen, as a player reads the score,
  // long enough for the score to be posted, then plays again or goes back
  // to the title room and picks the next level.
  const long long stay = std::clamp<long long>(frames / 40, 600, 18000);
  long long inLevel = 0;
  for (bool more = true; more;) {
    more = run.step();
    ++f;
    eng::World& w = *run.world();
    mostEntities = std::max(mostEntities, w.entityCount());
    rooms.insert(w.roomName());
    ASSERT_EQ(w.count(sb::k::oController), 1) << "frame " << f;
    ASSERT_LE(w.entityCount(), 400) << "frame " << f << " in " << w.roomName();
    eng::Entity* balloon = w.first(sb::k::oBalloon);
    inLevel = balloon ? inLevel + 1 : 0;
    if (balloon && inLevel >= stay) sb::lethalContact(*balloon, &sb::GameState::spikeDeaths, false);
    if (f == warmAt) warmKb = reltest::residentKb();
  }
  const long endKb = reltest::residentKb();
  const sb::GameState last = sb::gameState(*run.world());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(f, frames);
  EXPECT_EQ(rooms.size(), 9u) << "the autopilot plays every level and the title room";
  EXPECT_GT(last.gamesPlayed, 8);
  sb::GameState saved = last;
  EXPECT_EQ(reltest::saveFileProblem(dir.str(), &saved), "");

  // The autopilot waits on the game-over screen as a player does, long
  // enough for the run's score to be posted: the leaderboards fill as they
  // would over the same hours of play.
  plat::LocalGameServicesOptions board;
  board.databasePath = dir.file("leaderboards.db");
  plat::LocalGameServices scores(board);
  ASSERT_TRUE(scores.databaseOk());
  std::size_t posted = 0, levelsPosted = 0;
  for (const std::string& id : app::loadSettings(dir.str()).leaderboards.leaderboardIds) {
    const auto rows = scores.posted(id);
    posted += rows.size();
    levelsPosted += rows.empty() ? 0 : 1;
    for (const auto& row : rows) EXPECT_EQ(row.player, "Soak") << id;
  }
  EXPECT_GE(posted, static_cast<std::size_t>(last.gamesPlayed) / 2) << "the runs' scores are posted";
  EXPECT_GE(levelsPosted, 3u) << "scores are posted from more than one level";
  auto bytes = [](const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? std::uintmax_t{0} : n;
  };
  std::printf(
      "soak: %lld frames, resident %ld kB at frame %lld and %ld kB at the end, at most %d entities, %g games, "
      "%zu scores posted on %zu leaderboards, leaderboard file %ju bytes (its write-ahead log %ju bytes)\n",
      frames, warmKb, warmAt, endKb, mostEntities, last.gamesPlayed, posted, levelsPosted, bytes(board.databasePath),
      bytes(board.databasePath + "-wal"));
  // The sanitizers keep freed memory in quarantine: there only the bounds are checked.
  if (!reltest::underSanitizer()) {
    EXPECT_LE(endKb - warmKb, 4096) << "resident memory grows while playing";
  }
}

// Every frame's state, as the dump writes it, hashed.
struct Hashes {
  std::vector<std::uint64_t> frames;
  std::set<std::string> rooms;
};

Hashes play(const app::Options& o) {
  Hashes h;
  app::Run run;
  if (run.start(o).has_value()) {
    ADD_FAILURE() << "the run did not start";
    return h;
  }
  run.world()->onFrameDrawn = [&h](eng::World& w) {
    h.frames.push_back(
        reltest::hashOf(app::frameJson(w).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    h.rooms.insert(w.roomName());
  };
  while (run.step()) {
  }
  EXPECT_EQ(run.finish(), 0);
  return h;
}

TEST(Determinism, AReplayOfRecordedMonkeyPlayGivesTheSameStateHashAtEveryFrame) {
  const long long frames = fromEnv("SKYBALLOON_REPLAY_FRAMES", 3000);
  const auto seed = static_cast<std::uint64_t>(fromEnv("SKYBALLOON_REPLAY_SEED", 4242));
  sbtest::TempDir dir;
  const std::string script = dir.file("monkey.txt"), recording = dir.file("recording.txt");
  reltest::writeFile(script, reltest::monkeyScript(seed, frames));
  for (const char* d : {"a", "b"}) {
    std::filesystem::create_directories(dir.file(d));
    reltest::writeFile(dir.file(d) + "/" + sb::kSaveFileName, reltest::everyLevelOpen());
  }

  app::Options first;
  first.headless = true;
  first.inputFile = script;
  first.recordFile = recording;
  first.dataDir = dir.file("a");
  first.seed = seed;
  first.frames = frames;
  first.signedIn = "Monkey";
  first.dumpFile = "/dev/null";  // sound and service calls are recorded for the hash
  const Hashes played = play(first);

  app::Options again;  // the recording alone: seed, player and length come from it
  again.headless = true;
  again.replayFile = recording;
  again.dataDir = dir.file("b");
  again.dumpFile = "/dev/null";
  const Hashes replayed = play(again);

  // A pass of the loop under the rewarded video or the leaderboard view runs
  // no frame of the game: the monkey may open them.
  ASSERT_LE(played.frames.size(), static_cast<std::size_t>(frames));
  ASSERT_GT(played.frames.size(), static_cast<std::size_t>(frames) / 2);
  ASSERT_EQ(replayed.frames.size(), played.frames.size());
  for (std::size_t i = 0; i < played.frames.size(); ++i) {
    ASSERT_EQ(replayed.frames[i], played.frames[i]) << "the replay parts from the recording at frame " << i + 1;
  }
  const std::set<std::uint64_t> distinct(played.frames.begin(), played.frames.end());
  EXPECT_GT(distinct.size(), played.frames.size() / 2) << "the frames hashed are not all the same";
  EXPECT_GE(played.rooms.size(), 2u) << "the monkey leaves the title room";
  std::printf("determinism: %lld frames, seed %llu, %zu rooms, %zu distinct states, every hash equal\n", frames,
              static_cast<unsigned long long>(seed), played.rooms.size(), distinct.size());
}

}  // namespace
