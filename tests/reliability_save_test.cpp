// The save file against the worst a machine does: the game killed at any
// moment of a save, a data folder that cannot be written, a full disk.
// Progress on disk is always one whole save, the old or the new, and the
// game plays on.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/save_file.h"
#include "core/scripts.h"
#include "engine/file_read.h"
#include "engine/storage.h"
#include "reliability_support.h"
#include "test_support.h"

namespace {

using reltest::readFile;
using reltest::writeFile;

// The file save n of the save loop writes: the i-th key holds n + i.
std::string saveNumber(long long n) {
  eng::IniFile f;
  const auto keys = sb::saveKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    f.writeReal(keys[i].section, keys[i].key, static_cast<eng::Real>(n + static_cast<long long>(i)));
  }
  return f.text();
}

// Reads "n\n" lines from fd until it closes; the last n, or `last` if none.
long long lastAck(int fd, long long last) {
  std::string got;
  char buf[4096];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) != 0;) {
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got.append(buf, static_cast<std::size_t>(r));
  }
  std::size_t end = got.rfind('\n');
  if (end == std::string::npos) return last;
  std::size_t start = got.rfind('\n', end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return std::stoll(got.substr(start, end - start));
}

// How many temporaries of unfinished writes the folder holds.
int temporariesIn(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    n += eng::Storage::isScratch(name) && name != eng::Storage::kLockName;
  }
  return n;
}

// The save number a file of the save loop holds, or -1 when it is not one
// whole save of the loop (empty, torn, mixed).
long long wholeSaveIn(const std::string& text) {
  const std::string first = "[Scores]\nLevel 1 Highscore=";
  if (text.rfind(first, 0) != 0) return -1;
  const long long n = std::atoll(text.c_str() + first.size());
  return text == saveNumber(n) ? n : -1;
}

TEST(SaveCrash, KilledAtRandomMomentsTheSaveFileIsAlwaysTheOldOrTheNewOne) {
  const long long kills = reltest::fromEnv("SKYBALLOON_KILLS", 300);
  sbtest::TempDir dir;
  const std::string path = dir.file(sb::kSaveFileName);
  reltest::Dice dice(static_cast<std::uint64_t>(reltest::fromEnv("SKYBALLOON_KILL_SEED", 99)));
  long long onDisk = 0;  // the save the file holds: 0 for no file yet
  long long inFlight = 0, leftNew = 0, withoutSave = 0;

  for (long long k = 0; k < kills; ++k) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(SKYBALLOON_SAVE_LOOP, SKYBALLOON_SAVE_LOOP, dir.str().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Half the kills come at any moment from the start, the other half once
    // the loop is saving, a random fraction of a save or two later.
    if (dice.chance(0.5)) {
      pollfd p{out[0], POLLIN, 0};
      ::poll(&p, 1, 10000);
      std::this_thread::sleep_for(std::chrono::microseconds(dice.below(3000)));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(dice.below(30000)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the save loop ended by itself (status " << status << ") at kill " << k;
    const long long acked = lastAck(out[0], onDisk);
    ::close(out[0]);

    const bool exists = std::filesystem::exists(path);
    const std::string text = exists ? readFile(path) : "";
    long long now = -1;
    if (!exists && acked == 0) {
      now = 0;
    } else if (text == saveNumber(acked)) {
      now = acked;
    } else if (text == saveNumber(acked + 1)) {
      now = acked + 1;  // renamed into place, killed before it said so
      ++inFlight;
    }
    ASSERT_NE(now, -1) << "after kill " << k << " the save file is neither save " << acked << " nor save " << acked + 1
                       << ":\n"
                       << text;
    if (temporariesIn(dir.str()) > 0) ++leftNew;  // a new file not yet renamed: killed inside a save
    if (now == onDisk) ++withoutSave;
    onDisk = now;
  }
  // The loader reads the last save back as the game would.
  sbtest::Game g("TitleScreen", 1, dir.str());
  EXPECT_EQ(g.state().level1Highscore, onDisk);
  EXPECT_GT(onDisk, kills / 4) << "most runs got to save";
  EXPECT_GT(leftNew + inFlight, 0) << "some kills came in the middle of a save";
  std::printf(
      "save crash: %lld kills, %lld saves on disk at the end, %lld kills left a temporary file beside it, "
      "%lld after a rename not yet reported, %lld before any new save\n",
      kills, onDisk, leftNew, inFlight, withoutSave);
}

// ---- the game itself, in a data folder it cannot write ----

// A run that changes the progress: level 1 played for ten seconds, three
// times round (the gate tapped, the balloon let fall, the restart tapped).
std::vector<std::string> aRunIn(const std::string& dataDir, const std::string& scriptDir) {
  std::string script;
  for (int run = 0; run < 3; ++run) {
    const int at = 1 + run * 200;
    script += std::to_string(at + 10) + " tap 96 272\n";   // restart (after a pop)
    script += std::to_string(at + 40) + " tap 284 160\n";  // the start gate
    script += std::to_string(at + 60) + " tap 284 160\n";
  }
  writeFile(scriptDir + "/run.txt", script);
  return {"--headless", "--seed", "5",       "--data-dir",          dataDir, "--room", "Level1",
          "--frames",   "700",    "--input", scriptDir + "/run.txt"};
}

// The old progress, and what the same run makes of it where it can write.
struct Baseline {
  std::string old;
  std::string played;
};

Baseline baseline() {
  Baseline b;
  eng::IniFile f;
  for (const sb::SaveKey& k : sb::saveKeys()) f.writeReal(k.section, k.key, 7);
  b.old = f.text();
  sbtest::TempDir free;
  writeFile(free.file(sb::kSaveFileName), b.old);
  const reltest::Outcome o = reltest::runGame(aRunIn(free.str(), free.str()));
  EXPECT_EQ(o.status, 0) << o.err;
  b.played = readFile(free.file(sb::kSaveFileName));
  EXPECT_NE(b.played, b.old) << "the run changes the progress, so a kept old file means something";
  return b;
}

void expectOldKeptAndGamePlayed(const reltest::Outcome& o, const std::string& dir, const Baseline& b,
                                const char* what) {
  EXPECT_EQ(o.status, 0) << what << ": the game plays on to the end: " << o.err;
  EXPECT_EQ(readFile(dir + "/" + sb::kSaveFileName), b.old) << what << ": the old save file stays whole";
  EXPECT_EQ(temporariesIn(dir), 0) << what;
  const std::string failed = "progress not saved: " + dir + "/PLX.sav";
  const std::size_t first = o.err.find(failed);
  EXPECT_NE(first, std::string::npos) << what << ": " << o.err;
  EXPECT_EQ(o.err.find(failed, first + 1), std::string::npos) << what << ": told once, not at every save: " << o.err;
  for (std::size_t start = 0; start < o.err.size();) {
    const std::size_t end = o.err.find('\n', start);
    const std::string line = o.err.substr(start, end - start);
    EXPECT_EQ(line.rfind("skyballoon: ", 0), 0u) << what << ": every message is one line of the game's: " << line;
    start = end == std::string::npos ? o.err.size() : end + 1;
  }
}

// A tiny tmpfs of our own, when this machine lets us mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool readOnly() { return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string at_;
  bool mounted_ = false;
};

TEST(SaveFolder, AFileSizeLimitLikeAFullDiskKeepsTheOldSaveAndTheGameRuns) {
  const Baseline b = baseline();
  sbtest::TempDir dir;
  writeFile(dir.file(sb::kSaveFileName), b.old);
  // Any file written past 300 bytes fails with EFBIG, as on a full disk.
  const reltest::Outcome o = reltest::runGame(aRunIn(dir.str(), dir.str()), [] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300, 300};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  expectOldKeptAndGamePlayed(o, dir.str(), b, "file-size limit");
}

TEST(SaveFolder, AFullDiskKeepsTheOldSaveAndTheGameRuns) {
  const Baseline b = baseline();
  sbtest::TempDir dir;
  SmallDisk disk(dir.file("disk"), "64k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs; the file-size test stands in";
  const std::string data = dir.file("disk");
  writeFile(data + "/" + sb::kSaveFileName, b.old);
  // Fill the disk to the last byte.
  {
    std::FILE* fill = std::fopen((data + "/filler").c_str(), "wb");
    ASSERT_NE(fill, nullptr);
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
    }
    std::fclose(fill);
    std::FILE* byte = std::fopen((data + "/filler2").c_str(), "wb");
    while (byte && std::fputc('x', byte) != EOF && std::fflush(byte) == 0) {
    }
    if (byte) std::fclose(byte);
  }
  const reltest::Outcome o = reltest::runGame(aRunIn(data, dir.str()));
  expectOldKeptAndGamePlayed(o, data, b, "full tmpfs");
  EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
}

TEST(SaveFolder, AReadOnlyDataFolderKeepsTheOldSaveAndTheGameRuns) {
  const Baseline b = baseline();
  sbtest::TempDir dir;
  SmallDisk disk(dir.file("disk"), "1m");
  std::string data = dir.file("disk");
  std::function<void()> asUser;
  const char* how = "read-only mount";
  if (disk.mounted()) {
    writeFile(data + "/" + sb::kSaveFileName, b.old);
    ASSERT_TRUE(disk.readOnly());
  } else {
    // No mount: a folder without write permission, entered as a user it binds.
    data = dir.file("locked");
    std::filesystem::create_directories(data);
    writeFile(data + "/" + sb::kSaveFileName, b.old);
    ::chmod(data.c_str(), 0555);
    how = "folder without write permission";
    if (::geteuid() == 0) {
      asUser = [] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
      };
    }
  }
  const reltest::Outcome o = reltest::runGame(aRunIn(data, dir.str()), asUser);
  expectOldKeptAndGamePlayed(o, data, b, how);
  ::chmod(data.c_str(), 0755);
}

// ---- two copies of the game on one data folder ----

// Two save loops started together on one folder, both killed at random
// moments: one copy holds the folder and saves, the other plays on without
// saving, so the file is always one whole save and no write gets in another's
// way.
TEST(SaveCrash, TwoCopiesOnOneFolderKilledAtRandomLeaveOneWholeSave) {
  const long long rounds = reltest::fromEnv("SKYBALLOON_TWO_COPY_ROUNDS", 300);
  const long long longestMs = reltest::fromEnv("SKYBALLOON_TWO_COPY_MS", 40);
  sbtest::TempDir dir;
  const std::string path = dir.file(sb::kSaveFileName);
  reltest::Dice dice(static_cast<std::uint64_t>(reltest::fromEnv("SKYBALLOON_KILL_SEED", 7)));
  long long torn = 0, tornBackups = 0, cannotReplace = 0, heldOff = 0, otherLines = 0;
  long long lastSave = 0;

  for (long long r = 0; r < rounds; ++r) {
    pid_t pids[2];
    std::string errs[2];
    pollfd acks[2];
    for (int c = 0; c < 2; ++c) {
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      errs[c] = dir.file("err" + std::to_string(c));
      pids[c] = ::fork();
      ASSERT_GE(pids[c], 0);
      if (pids[c] == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (!std::freopen(errs[c].c_str(), "w", stderr)) ::_exit(126);
        ::execl(SKYBALLOON_SAVE_LOOP, SKYBALLOON_SAVE_LOOP, dir.str().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(out[1]);
      acks[c] = pollfd{out[0], POLLIN, 0};
    }
    // Half the rounds kill at any moment from the start (loading included),
    // the other half once a loop has got through its first save, however
    // long a start takes on this machine.
    if (dice.chance(0.5)) ::poll(acks, 2, 10000);
    for (int c = 0; c < 2; ++c) {
      std::this_thread::sleep_for(std::chrono::microseconds(dice.below(static_cast<int>(longestMs * 1000)) / 2));
      ::kill(pids[c], SIGKILL);
    }
    for (int c = 0; c < 2; ++c) {
      ::close(acks[c].fd);
      int status = 0;
      ::waitpid(pids[c], &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a save loop ended by itself (status " << status << ") in round " << r;
      for (const std::string& line : reltest::linesOf(readFile(errs[c]))) {
        if (line.find("cannot replace") != std::string::npos) {
          ++cannotReplace;
        } else if (line.find("another copy of the game is using this data folder") != std::string::npos) {
          ++heldOff;
        } else {
          ++otherLines;
          ADD_FAILURE() << "round " << r << ": " << line;
        }
      }
      std::filesystem::remove(errs[c]);
    }
    if (std::filesystem::exists(path)) {
      const long long n = wholeSaveIn(readFile(path));
      if (n < 0) {
        ++torn;
        ADD_FAILURE() << "round " << r << ": the save is not one whole save:\n" << readFile(path);
        writeFile(path, saveNumber(lastSave));  // go on from a whole one
      } else {
        EXPECT_GE(n, lastSave) << "round " << r << ": the save went back";
        lastSave = n;
      }
    }
    if (std::filesystem::exists(path + ".bak") && wholeSaveIn(readFile(path + ".bak")) < 0) ++tornBackups;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(tornBackups, 0);
  EXPECT_EQ(cannotReplace, 0) << "no false warnings";
  EXPECT_GT(heldOff, 0) << "the second copy was told, and kept off";
  EXPECT_GT(lastSave, rounds / 4) << "the copy holding the folder got to save";
  EXPECT_LE(temporariesIn(dir.str()), 2) << "the leftovers of killed copies are cleared, not piled up";
  std::printf(
      "two copies: %lld rounds, %lld saves, %lld torn saves, %lld torn backups, %lld 'cannot replace' warnings, %lld "
      "times a copy was held off\n",
      rounds, lastSave, torn, tornBackups, cannotReplace, heldOff);
}

// ---- saves that are there but cannot be read, or are cut short ----

TEST(SaveGuard, ASaveThePlayerCannotReadIsNeverWrittenOverAndTheGamePlaysOn) {
  const Baseline b = baseline();
  sbtest::TempDir dir;
  const std::string path = dir.file(sb::kSaveFileName);
  writeFile(path, b.old);
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root, to make a save another user cannot read";
  // The folder is the player's; the save in it is root's, readable by root alone.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(::chown(dir.str().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const reltest::Outcome o = reltest::runGame(aRunIn(dir.str(), dir.str()), [uid, gid] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(125);
    }
  });
  if (o.status == 125) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readFile(path), b.old) << "the progress the game could not read is kept";
  const std::vector<std::string> lines = reltest::linesOf(o.err);
  ASSERT_EQ(lines.size(), 1u) << o.err;
  EXPECT_NE(lines[0].find(path + ": cannot be opened (Permission denied); it is kept as it is"), std::string::npos)
      << lines[0];
  EXPECT_EQ(temporariesIn(dir.str()), 0);
}

TEST(SaveGuard, AnEmptyOrTornSaveLoadsTheLastWholeSaveFromTheBackup) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> spoil;  // the whole file -> what is left of it
    const char* said;
  };
  const Case cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, "the file is empty"},
      {"cut in a line", [](const std::string& t) { return t.substr(0, t.size() / 2 + 3); },
       "the file ends in the middle of a line"},
      {"blocks of zeros", [](const std::string& t) { return std::string(t.size(), '\0'); }, "the file holds NUL bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sbtest::TempDir dir;
    const std::string path = dir.file(sb::kSaveFileName);
    std::string second;
    {
      sbtest::Game g("TitleScreen", 1, dir.str());
      g.state().gamesPlayed = 4;
      sb::scr_save(g.world());
      const std::string first = readFile(path);
      EXPECT_FALSE(std::filesystem::exists(path + ".bak")) << "the first save has nothing before it to keep";
      g.state().gamesPlayed = 6;
      sb::scr_save(g.world());
      second = readFile(path);
      EXPECT_EQ(readFile(path + ".bak"), first) << "the backup is the save before";
      g.state().gamesPlayed = 8;
      sb::scr_save(g.world());
      EXPECT_EQ(readFile(path + ".bak"), second);
    }
    const std::string backup = readFile(path + ".bak");
    writeFile(path, c.spoil(readFile(path)));

    testing::internal::CaptureStderr();
    sbtest::Game g("TitleScreen", 1, dir.str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.state().gamesPlayed, 6) << "the last whole save";
    ASSERT_EQ(reltest::linesOf(said).size(), 1u) << said;
    EXPECT_NE(said.find(path + ": " + c.said + "; loaded the last whole save, " + path + ".bak"), std::string::npos)
        << said;
    // The next save mends the file and keeps the good backup, not the torn file.
    g.state().gamesPlayed = 7;
    sb::scr_save(g.world());
    EXPECT_EQ(reltest::saveFileProblem(dir.str(), &g.state()), "");
    EXPECT_EQ(readFile(path + ".bak"), backup);
  }
}

// ---- links and special files in the data folder ----

TEST(SaveGuard, NoWriteFollowsALinkOutOfTheDataFolder) {
  for (const char* name : {"PLX.sav.new", "PLX.sav", "PLX.sav.bak", "skyballoon.lock"}) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(name) + (targetExists ? " to a file" : " to nowhere"));
      sbtest::TempDir outside, dir;
      const std::string target = outside.file("precious.txt");
      if (targetExists) writeFile(target, "precious\n");
      std::filesystem::create_symlink(target, dir.file(name));
      testing::internal::CaptureStderr();
      {
        sbtest::Game g("TitleScreen", 1, dir.str());
        for (int save = 1; save <= 3; ++save) {
          g.state().gamesPlayed = save;
          sb::scr_save(g.world());
        }
        EXPECT_EQ(reltest::saveFileProblem(dir.str(), &g.state()), "");
      }
      testing::internal::GetCapturedStderr();
      if (targetExists) {
        EXPECT_EQ(readFile(target), "precious\n") << "the file the link leads to is untouched";
      } else {
        EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is made where the link leads";
      }
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(sb::kSaveFileName))));
    }
  }
}

// A FIFO, a link to a device, a huge file where the game's files belong: the
// game neither hangs nor crashes, says what it found in one line, and keeps
// the odd file as it was.
TEST(SaveGuard, SpecialFilesInTheDataFolderNeitherHangNorCrash) {
  enum Make { kFifo, kZero, kHuge };
  struct Case {
    const char* name;
    Make make;
    const char* said;  // the line that names the file; nullptr: nothing to say
  };
  const Case cases[] = {
      {"PLX.sav", kFifo, "PLX.sav: is not a regular file; it is kept as it is"},
      {"PLX.sav", kZero, "PLX.sav: is not a regular file; it is kept as it is"},
      {"PLX.sav", kHuge, "PLX.sav: is larger than 1 MiB; it is kept as it is"},
      {"PLX.sav.new", kFifo, nullptr},
      {"skyballoon.lock", kFifo, nullptr},
      {"settings.ini", kFifo, "settings.ini: is not a regular file; the shipped settings stay"},
      {"settings.ini", kZero, "settings.ini: is not a regular file; the shipped settings stay"},
      {"settings.ini", kHuge, "settings.ini: is larger than 1 MiB; the shipped settings stay"},
      {"leaderboards.db", kFifo, "leaderboards.db: is not a regular file; the game goes on without its leaderboards"},
      {"leaderboards.db", kZero, "leaderboards.db: is a link; the game goes on without its leaderboards"},
      {"leaderboards.db-journal", kZero, "leaderboards.db-journal is a link; the game goes on without its"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.make == kFifo ? " (FIFO)" : c.make == kZero ? " (/dev/zero)" : " (huge)"));
    sbtest::TempDir dir;
    const std::string path = dir.file(c.name);
    std::string huge;
    if (c.make == kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    if (c.make == kZero) std::filesystem::create_symlink("/dev/zero", path);
    if (c.make == kHuge) {
      for (int i = 0; huge.size() <= eng::Storage::kLargestFile; ++i) huge += "; line " + std::to_string(i) + "\n";
      writeFile(path, huge);
    }
    // A hung game is stopped by the alarm, which shows as a failed status.
    const reltest::Outcome o =
        reltest::runGame({"--headless", "--data-dir", dir.str(), "--frames", "100"}, [] { ::alarm(30); });
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = reltest::linesOf(o.err);
    if (c.said) {
      ASSERT_EQ(lines.size(), 1u) << o.err;
      EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    } else {
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(reltest::saveFileProblem(dir.str(), nullptr), "") << "the game saved as usual";
    }
    std::error_code ec;
    const auto kept = std::filesystem::symlink_status(path, ec).type();
    if (c.make == kFifo) {
      EXPECT_EQ(kept, std::filesystem::file_type::fifo);
    }
    if (c.make == kZero) {
      EXPECT_EQ(kept, std::filesystem::file_type::symlink);
    }
    if (c.make == kHuge) {
      EXPECT_EQ(readFile(path), huge);
    }
  }
}

// ---- values ----

TEST(SaveGuard, OddValuesLoadWithOneWarningAndHugeOnesSurviveASave) {
  struct Case {
    std::string value;  // of "Games Played"
    eng::Real loads;
    const char* said;  // nullptr: nothing
  };
  const Case cases[] = {
      {"-4", 0, "[Stats] Games Played: '-4' is not a whole number of 0 or more; it reads as 0"},
      {"2.75", 2, "[Stats] Games Played: '2.75' is not a whole number of 0 or more; it reads as 2"},
      {"1000000000000000", 1e15, nullptr},
      {"123456789012345678", 123456789012345678.0, nullptr},
      {"1e300", 1e300, nullptr},
      {"42" + std::string(300, ' '), 42, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    sbtest::Game g;
    const std::string path = g.dataDir().file(sb::kSaveFileName);
    writeFile(path, "[Stats]\nShard Bank=5\nGames Played=" + c.value + "\nHighest Streak=6\n");
    testing::internal::CaptureStderr();
    sb::scr_load(g.world());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.state().gamesPlayed, c.loads);
    EXPECT_EQ(g.state().shardBank, 5);
    EXPECT_EQ(g.state().highestStreak, 6);
    if (c.said) {
      ASSERT_EQ(reltest::linesOf(said).size(), 1u) << said;
      EXPECT_NE(said.find(path + ": " + c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    sb::scr_save(g.world());
    const std::string text = readFile(path);
    const std::size_t at = text.find("Games Played=") + 13;
    const std::string written = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(written.find_first_not_of("0123456789"), std::string::npos) << "all digits, no exponent: " << written;
    g.state().gamesPlayed = -1;
    sb::scr_load(g.world());
    EXPECT_EQ(g.state().gamesPlayed, c.loads) << "the same whole number comes back";
  }
  // Old Mac line endings: each line is a line.
  sbtest::Game g;
  writeFile(g.dataDir().file(sb::kSaveFileName),
            "[Stats]\rShard Bank=5\rGames Played=3\r[Unlocks]\rLevel 2 Unlocked=1\r");
  sb::scr_load(g.world());
  EXPECT_EQ(g.state().shardBank, 5);
  EXPECT_EQ(g.state().gamesPlayed, 3);
  EXPECT_EQ(g.state().level2Unlocked, 1);
}

}  // namespace
