// The player's mute choice: M turns it over in any run, it is kept in the
// data folder's sound.ini and comes back muted at the next launch before the
// first sound, a copy that cannot save still mutes, a bad file is one line
// naming it and keeps what can be read (else the sound is on), and the key
// never reaches the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/common/sound_switch.h"
#include "platform/headless/headless_platform.h"
#include "test_support.h"

namespace {

struct RunResult {
  bool muted = false;                     // at the end of the run
  std::optional<bool> mutedAtFirstSound;  // when the title music started
  std::string err;                        // what the run said on stderr
};

// A short headless run in dir, with the script's lines (frame numbers up to 30).
RunResult play(const sbtest::TempDir& dir, const std::string& script, app::Options o = {}) {
  const std::string scriptFile = dir.file("script.txt");
  dir.write("script.txt", script);
  o.headless = true;
  o.seed = 3;
  o.frames = 30;
  o.dataDir = dir.file("data");
  o.inputFile = scriptFile;
  RunResult r;
  testing::internal::CaptureStderr();
  app::Run run;
  if (run.start(o).has_value()) {
    r.err = testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "the run did not start: " << r.err;
    return r;
  }
  while (run.step()) {
  }
  auto* headless = dynamic_cast<plat::HeadlessPlatform*>(run.platform());
  EXPECT_NE(headless, nullptr);
  if (headless) {
    r.muted = headless->muted();
    r.mutedAtFirstSound = headless->mutedAtFirstSound();
  }
  run.finish();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

const char* const kPressM = "5 keydown M\n6 keyup M\n";

TEST(SoundSwitch, TheChoiceIsKeptInTheDataFolderAndAppliedBeforeTheFirstSound) {
  sbtest::TempDir dir;
  const RunResult first = play(dir, "");
  EXPECT_EQ(first.mutedAtFirstSound, std::optional<bool>(false)) << "a first launch has sound";

  const RunResult mutes = play(dir, kPressM);
  EXPECT_TRUE(mutes.muted);
  EXPECT_NE(sbtest::readFile(dir.file("data/sound.ini")).find("muted=1"), std::string::npos);

  const RunResult next = play(dir, "");
  EXPECT_EQ(next.mutedAtFirstSound, std::optional<bool>(true)) << "muted before the title music starts";
  EXPECT_TRUE(next.muted);

  const RunResult unmutes = play(dir, kPressM);
  EXPECT_FALSE(unmutes.muted);
  EXPECT_NE(sbtest::readFile(dir.file("data/sound.ini")).find("muted=0"), std::string::npos);
  EXPECT_EQ(play(dir, "").mutedAtFirstSound, std::optional<bool>(false));
  EXPECT_EQ(first.err + mutes.err + next.err + unmutes.err, "") << "nothing to say about a good sound.ini";
}

TEST(SoundSwitch, EveryPressTurnsItOverAndEachChangeIsSaved) {
  struct Case {
    const char* script;
    bool muted;         // at the end of the run
    const char* saved;  // what sound.ini holds then; nullptr: it was never written
  };
  const Case cases[] = {
      {"5 keydown M\n6 keyup M\n9 keydown M\n10 keyup M\n", false, "muted=0"},
      {"5 keydown M\n5 keyup M\n5 keydown M\n5 keyup M\n", false, nullptr},  // no change within the frame
      {"5 keydown M\n5 keyup M\n7 keydown M\n8 keydown M\n9 keyup M\n", true,
       "muted=1"},  // a press without its release
      {"5 keyup M\n", false, nullptr},
  };
  for (const Case& c : cases) {
    sbtest::TempDir dir;
    EXPECT_EQ(play(dir, c.script).muted, c.muted) << c.script;
    const bool written = std::filesystem::exists(dir.file("data/sound.ini"));
    EXPECT_EQ(written, c.saved != nullptr) << c.script;
    if (written && c.saved) {
      EXPECT_NE(sbtest::readFile(dir.file("data/sound.ini")).find(c.saved), std::string::npos) << c.script;
    }
  }
}

// The key is the player's: the game never sees it, so a run with it is the
// very same run as one without, frame by frame, and its recording holds no M.
TEST(SoundSwitch, TheMuteKeyIsNeitherPlayedNorRecorded) {
  sbtest::TempDir dir;
  const std::string taps = "20 tap 284 160\n25 press 100 100\n";
  app::Options withM;
  withM.room = "Level1";
  withM.dumpFile = dir.file("with.jsonl");
  withM.recordFile = dir.file("with.rec");
  app::Options without = withM;
  without.dumpFile = dir.file("without.jsonl");
  without.recordFile = dir.file("without.rec");
  EXPECT_FALSE(play(dir, std::string(kPressM) + "21 keydown M\n" + taps, withM).muted) << "pressed twice";
  sbtest::TempDir other;
  play(other, taps, without);
  const std::string dumped = sbtest::readFile(dir.file("with.jsonl"));
  ASSERT_FALSE(dumped.empty());
  EXPECT_EQ(dumped, sbtest::readFile(dir.file("without.jsonl")));
  const std::string recorded = sbtest::readFile(dir.file("with.rec"));
  EXPECT_EQ(recorded.find(" M\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("tap 284 160"), std::string::npos) << recorded;
}

TEST(SoundSwitch, ACopyThatCannotSaveStillMutesForItsRun) {
  sbtest::TempDir dir;
  // The first copy holds the folder for as long as it runs.
  app::Options o;
  o.headless = true;
  o.dataDir = dir.file("data");
  testing::internal::CaptureStderr();
  app::Run holder;
  ASSERT_FALSE(holder.start(o).has_value());
  testing::internal::GetCapturedStderr();

  const RunResult second = play(dir, kPressM);
  EXPECT_TRUE(second.muted);
  EXPECT_NE(second.err.find("another copy of the game is using this data folder"), std::string::npos) << second.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("data/sound.ini")));
  holder.finish();
}

TEST(SoundSwitch, ABadFileSaysWhereInOneLineAndKeepsWhatItCan) {
  struct Case {
    const char* text;
    const char* backup;  // sound.ini.bak; nullptr: none
    const char* where;
    bool muted;
  };
  const Case cases[] = {
      {"[sound]\nmuted=yes\n", nullptr, "sound.ini:2: muted is 0 or 1, not 'yes'; the sound is on", false},
      {"# the player's choice\r\n[sound]\r\n\r\n  muted = 2\r\n", nullptr, "sound.ini:4: muted is 0 or 1, not '2'",
       false},
      // A stray line is skipped, as in the save; the choice around it stands.
      {"[sound]\nmuted=1\nloud and clear\n", nullptr, "sound.ini:3:", true},
      // Cut short in the middle of a write: the last whole file counts.
      {"[sound]\nmu", "[sound]\nmuted=1\n", "sound.ini.bak", true},
  };
  for (const Case& c : cases) {
    sbtest::TempDir dir;
    dir.write("data/sound.ini", c.text);
    if (c.backup) dir.write("data/sound.ini.bak", c.backup);
    const RunResult r = play(dir, "");
    EXPECT_EQ(r.mutedAtFirstSound, std::optional<bool>(c.muted)) << c.text;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.where), std::string::npos) << "expected " << c.where << " in " << r.err;
    // M still works from there, and writes a good file.
    EXPECT_EQ(play(dir, kPressM).muted, !c.muted) << c.text;
    const RunResult next = play(dir, "");
    EXPECT_EQ(next.mutedAtFirstSound, std::optional<bool>(!c.muted)) << c.text;
    EXPECT_EQ(next.err, "") << c.text;
  }
}

// A sound.ini the game cannot read (here a folder of that name) is said once
// and never written over; M still mutes for the run.
TEST(SoundSwitch, AnUnreadableFileIsToldOnceAndLeftAlone) {
  sbtest::TempDir dir;
  std::filesystem::create_directories(dir.file("data/sound.ini"));
  const RunResult r = play(dir, kPressM);
  EXPECT_EQ(r.mutedAtFirstSound, std::optional<bool>(false));
  EXPECT_TRUE(r.muted);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("sound.ini"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/sound.ini")));
}

}  // namespace
