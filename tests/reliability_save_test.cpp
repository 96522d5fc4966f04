// The save file against the worst a machine does: the game killed at any
// moment of a save, a data folder that cannot be written, a full disk.
// Progress on disk is always one whole save, the old or the new, and the
// game plays on.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/save_file.h"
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
    if (std::filesystem::exists(path + ".new")) ++leftNew;  // a new file not yet renamed: killed inside a save
    if (now == onDisk) ++withoutSave;
    onDisk = now;
  }
  // The loader reads the last save back as the game would.
  sbtest::Game g("TitleScreen", 1, dir.str());
  EXPECT_EQ(g.state().level1Highscore, onDisk);
  EXPECT_GT(onDisk, kills / 4) << "most runs got to save";
  EXPECT_GT(leftNew + inFlight, 0) << "some kills came in the middle of a save";
  std::printf(
      "save crash: %lld kills, %lld saves on disk at the end, %lld kills left a .new file beside it, "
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
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + sb::kSaveFileName + ".new")) << what;
  EXPECT_NE(o.err.find("progress not saved: " + dir + "/PLX.sav"), std::string::npos) << what << ": " << o.err;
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

}  // namespace
