// The leaderboard file in every bad state a player's machine can leave it:
// locked by another program, unusable, corrupt, read-only. The game plays the
// same run as with a healthy file, says what is wrong once, keeps the same
// progress and leaves the file as it found it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "core/save_file.h"
#include "core/scripts.h"
#include "reliability_support.h"
#include "test_support.h"

namespace {

using reltest::readFile;
using reltest::writeFile;

// Level 1 three times over, a player signed in, in a child process (so
// that it can run as another user): the gate opened, the balloon popped (as
// a spike ball pops it), the score posted, the restart tapped; then back to
// the title room, which saves. Standard error is kept.
reltest::Outcome signedInRuns(const std::string& data, const std::function<void()>& before = {}) {
  char name[] = "/tmp/skyballoon-stderr-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(name, "w", stderr)) ::_exit(126);
    if (before) before();
    auto services = app::makeLocalServices(app::loadSettings(data), data, "Ada");
    auto game = std::make_unique<sbtest::Game>("Level1", 5, data, services.get());
    sbtest::Game& g = *game;
    for (int run = 0; run < 3; ++run) {
      g.frames(30);
      if (!g.first(sb::k::oStart)) ::_exit(3);
      g.tapOn(sb::k::oStart);
      g.frames(90);
      eng::Entity* balloon = g.first(sb::k::oBalloon);
      if (!balloon) ::_exit(4);
      g.world().changeInto(*balloon, sb::k::oBalloonDestroyed);
      sb::scr_gameover(g.world());
      g.frames(60);
      if (!g.first(sb::k::oRestartButton)) ::_exit(5);
      g.tapOn(sb::k::oRestartButton);
      g.frame();
    }
    g.world().gotoRoom("TitleScreen");
    g.frames(2);
    game.reset();  // as the game ends: the world, then the services, which close the leaderboard file
    services.reset();
    std::fflush(stderr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  reltest::Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  o.err = readFile(name);
  ::unlink(name);
  return o;
}

int scoresIn(const std::string& db) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return -1;
  }
  int n = -1;
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM scores", -1, &q, nullptr) == SQLITE_OK &&
      sqlite3_step(q) == SQLITE_ROW)
    n = sqlite3_column_int(q, 0);
  sqlite3_finalize(q);
  sqlite3_close(h);
  return n;
}

// What a healthy run leaves: the save file and the number of scores kept.
struct Healthy {
  std::string save;
  int scores = 0;
  std::string db;  // a copy of its leaderboard file
};

const Healthy& healthy() {
  static const Healthy h = [] {
    Healthy out;
    sbtest::TempDir dir;
    const reltest::Outcome o = signedInRuns(dir.str());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    out.save = readFile(dir.file(sb::kSaveFileName));
    out.scores = scoresIn(dir.file("leaderboards.db"));
    // The healthy file, closed, to start the locked and read-only cases from.
    out.db = readFile(dir.file("leaderboards.db"));
    return out;
  }();
  return h;
}

void expectSameGame(const reltest::Outcome& o, const std::string& data, const char* what) {
  EXPECT_EQ(o.status, 0) << what << ": " << o.err;
  EXPECT_EQ(readFile(data + "/" + sb::kSaveFileName), healthy().save) << what << ": the same progress is saved";
  const auto lines = reltest::linesOf(o.err);
  ASSERT_EQ(lines.size(), 1u) << what << ": one warning, got:\n" << o.err;
  EXPECT_NE(lines[0].find(data + "/leaderboards.db: "), std::string::npos) << what << ": " << lines[0];
  EXPECT_NE(lines[0].find("the game goes on without its leaderboards"), std::string::npos) << what << ": " << lines[0];
}

TEST(LeaderboardFile, AHealthyRunKeepsEveryPostedScore) {
  EXPECT_EQ(healthy().scores, 3) << "each of the three pops posts a score";
  // No file at all: it is made, and the run is the same.
  sbtest::TempDir dir;
  const reltest::Outcome o = signedInRuns(dir.str());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(scoresIn(dir.file("leaderboards.db")), healthy().scores);
  EXPECT_EQ(readFile(dir.file(sb::kSaveFileName)), healthy().save);
}

TEST(LeaderboardFile, LockedByAnotherProgram) {
  sbtest::TempDir dir;
  const std::string db = dir.file("leaderboards.db");
  writeFile(db, healthy().db);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const reltest::Outcome o = signedInRuns(dir.str());
  expectSameGame(o, dir.str(), "locked");
  EXPECT_NE(o.err.find("locked"), std::string::npos) << o.err;
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(scoresIn(db), healthy().scores) << "the scores it had are all there";
  // Unlocked, the next game keeps its scores again.
  const reltest::Outcome next = signedInRuns(dir.str());
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(scoresIn(db), 2 * healthy().scores);
}

TEST(LeaderboardFile, MissingBecauseAFolderStandsInItsPlace) {
  sbtest::TempDir dir;
  std::filesystem::create_directories(dir.file("leaderboards.db"));
  const reltest::Outcome o = signedInRuns(dir.str());
  expectSameGame(o, dir.str(), "a folder");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("leaderboards.db"))) << "left as it was";
}

TEST(LeaderboardFile, Corrupt) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string torn = healthy().db.substr(0, 100) + std::string(4000, '\xa5');  // a header, then rubbish
  const Case cases[] = {
      {"text", "these are not the leaderboards you are looking for\n"},
      {"a torn file", torn},
      {"an empty-looking header", std::string("SQLite format 3\0", 16) + std::string(2000, '\0')},
  };
  for (const Case& c : cases) {
    sbtest::TempDir dir;
    const std::string db = dir.file("leaderboards.db");
    writeFile(db, c.bytes);
    const reltest::Outcome o = signedInRuns(dir.str());
    EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
    EXPECT_EQ(readFile(dir.file(sb::kSaveFileName)), healthy().save) << c.what;
    ASSERT_EQ(reltest::linesOf(o.err).size(), 1u) << c.what << ": one warning:\n" << o.err;
    EXPECT_NE(o.err.find(db + ": "), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(readFile(db), c.bytes) << c.what << ": a file it cannot read is left for the player to rescue";
  }
}

TEST(LeaderboardFile, ReadOnly) {
  sbtest::TempDir dir;
  const std::string db = dir.file("leaderboards.db");
  writeFile(db, healthy().db);
  ::chmod(db.c_str(), 0444);
  std::function<void()> asUser;
  if (::geteuid() == 0) {
    // Permissions do not bind the superuser: the game runs as nobody, in a
    // folder of its own, with the leaderboard file still the superuser's.
    ASSERT_EQ(::chown(dir.str().c_str(), 65534, 65534), 0);
    asUser = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    };
  }
  const reltest::Outcome o = signedInRuns(dir.str(), asUser);
  expectSameGame(o, dir.str(), "read-only");
  EXPECT_NE(o.err.find("read-only"), std::string::npos) << o.err;
  EXPECT_EQ(readFile(db), healthy().db) << "the file is as it was";
  EXPECT_EQ(scoresIn(db), healthy().scores);
}

}  // namespace
