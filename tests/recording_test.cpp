// Recordings as the game writes and reads them: the closing line that vouches
// for every byte before it, the player's name kept byte for byte, and the
// files named on the command line that fail to be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "reliability_support.h"
#include "test_support.h"

namespace {

using reltest::linesOf;
using reltest::readFile;
using reltest::runGame;
using reltest::writeFile;

// The game stopped before its first frame with status 2, saying `expect` in one line.
void expectRefused(const reltest::Outcome& o, const std::vector<std::string>& expect, const std::string& what) {
  EXPECT_EQ(o.status, 2) << what << ": " << o.err;
  const auto lines = linesOf(o.err);
  ASSERT_EQ(lines.size(), 1u) << what << ": one line, got:\n" << o.err;
  EXPECT_EQ(lines[0].rfind("skyballoon: ", 0), 0u) << what << ": " << lines[0];
  for (const std::string& e : expect) EXPECT_NE(lines[0].find(e), std::string::npos) << what << ": said " << lines[0];
}

std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Recording, SignedInNamesReadBackByteForByte) {
  sbtest::TempDir dir;
  const std::string names[] = {
      "Ada",  // a plain word stays plain: recordings of older games read the same
      "Bob Smith",
      "tab\there",
      std::string("cr\rvt\vff\f"),
      "new\nline",
      "say \"hi\"",
      "back\\slash \\x41",
      "#hash",
      "\"",
      "Zo\xc3\xab \xe6\x9d\x8e",        // UTF-8
      std::string("\xff\xfe\x01\x7f"),  // bytes that are not UTF-8, and controls
      " leading and trailing ",
  };
  for (const std::string& name : names) {
    const std::string path = dir.file("name.rec");
    app::Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, 7, "Level1", name, &error)) << error;
    recorder.record(3, {eng::InputEvent{}});
    ASSERT_TRUE(recorder.close(10, &error)) << error;
    const std::string text = readFile(path);
    app::InputScript back;
    ASSERT_TRUE(app::loadInputScript(path, back, &error, app::ScriptKind::recording)) << error << "\n" << text;
    ASSERT_TRUE(back.signedIn.has_value()) << text;
    EXPECT_EQ(*back.signedIn, name) << text;
    // One line a header: nothing in the name may break the file's lines or reach a terminal raw.
    for (const std::string& line : linesOf(text)) {
      for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "a raw byte in: " << line;
    }
  }
  // Older recordings name the player as one bare word.
  app::InputScript old;
  std::string error;
  ASSERT_TRUE(app::parseInputScript("seed 1\nsignedin Bob\n5 tap 1 1\nframes 9\n", "old.rec", old, &error)) << error;
  EXPECT_EQ(old.signedIn, "Bob");

  // A player signed in by the data folder's settings is recorded too: the
  // replay, in another folder, signs in the same player.
  const std::string data = dir.file("data"), rec = dir.file("settings.rec");
  std::filesystem::create_directories(data);
  writeFile(data + "/settings.ini", "signedIn = Carol Ann\n");
  const auto o = runGame({"--headless", "--frames", "5", "--data-dir", data, "--record", rec});
  ASSERT_EQ(o.status, 0) << o.err;
  app::InputScript recorded;
  ASSERT_TRUE(app::loadInputScript(rec, recorded, &error, app::ScriptKind::recording)) << error;
  EXPECT_EQ(recorded.signedIn, "Carol Ann") << readFile(rec);
}

TEST(Recording, ABadlyQuotedNameNamesTheLine) {
  struct Case {
    std::string line;
    std::string problem;
  };
  const Case cases[] = {
      {"signedin \"Bob", "a quoted word has no closing \""},
      {"signedin \"Bob\"x", "a blank must follow a quoted word"},
      {"signedin \"a\\qb\"", "unknown escape \\q"},
      {"signedin \"a\\x4\"", "\\x needs two hexadecimal digits"},
      {"signedin Bob Smith", "signedin needs one player name (in double quotes if it has blanks)"},
  };
  for (const Case& c : cases) {
    app::InputScript s;
    std::string error;
    EXPECT_FALSE(app::parseInputScript("seed 1\n" + c.line + "\n5 tap 1 1\n", "q.txt", s, &error)) << c.line;
    EXPECT_EQ(error, "q.txt:2: " + c.problem) << c.line;
  }
}

TEST(Recording, ReplayRefusesARecordingCutShortOrChanged) {
  sbtest::TempDir dir;
  const std::string script = dir.file("in.txt"), rec = dir.file("run.rec");
  writeFile(script, "5 tap 300 160\n20 press 100 100\n60 release 100 100\n80 tilt 0.25 -0.5\n");
  const auto made = runGame({"--headless", "--frames", "120", "--room", "Level1", "--seed", "11", "--signed-in",
                             "Bob Smith", "--data-dir", dir.file("d0"), "--input", script, "--record", rec});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string good = readFile(rec);
  ASSERT_NE(good.find("\nend 120 "), std::string::npos) << good;
  const int closing = static_cast<int>(linesOf(good).size());

  struct Case {
    std::string name;
    std::string text;
    std::string expect;
  };
  const std::string changed = "the checksum does not match the lines before it";
  const Case cases[] = {
      {"without its closing line", good.substr(0, good.rfind("end ")),
       ":" + std::to_string(closing - 1) + ": the recording has no closing line"},
      {"cut in half", good.substr(0, good.size() / 2), "the recording has no closing line"},
      {"an edited number", replaceFirst(good, "20 press 100 100", "20 press 100 101"),
       ":" + std::to_string(closing) + ": " + changed},
      {"an edited seed", replaceFirst(good, "seed 11", "seed 12"), changed},
      {"a line taken out", replaceFirst(good, "60 release 100 100\n", ""), changed},
      {"a longer run claimed", replaceFirst(good, "\nend 120 ", "\nend 121 "),
       "the closing line counts 121 frames but the recording says 120"},
      {"a line after the closing one", good + "130 tap 1 1\n", "a line after the closing line"},
      {"a bad checksum", replaceFirst(good, "\nend 120 ", "\nend 120 x"), "end needs the number of frames"},
      {"an older recording", replaceFirst(good, good.substr(good.rfind("end ")), ""),
       "the recording has no closing line"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("changed.rec");
    writeFile(path, c.text);
    expectRefused(runGame({"--headless", "--data-dir", dir.file("d1"), "--replay", path}), {path + ":", c.expect},
                  c.name);
  }
  // What is still accepted: the recording as written, the same with a byte-order
  // mark or blank lines at its end, and an edited one played as an input script.
  const std::string edited = dir.file("edited.rec"), marked = dir.file("marked.rec");
  writeFile(edited, replaceFirst(good, "20 press 100 100", "20 press 100 101"));
  writeFile(marked, "\xEF\xBB\xBF" + good + "\n\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--replay", rec}, {"--replay", marked}, {"--input", edited}, {"--input", marked}}) {
    const auto o = runGame({"--headless", "--data-dir", dir.file("d2"), args[0], args[1]});
    EXPECT_EQ(o.status, 0) << args[0] << " " << args[1] << ": " << o.err;
    EXPECT_EQ(o.err, "") << args[0] << " " << args[1];
  }
}

TEST(Recording, ARoomThatIsNotThereNamesTheFileAndLineAndNeverReachesTheTerminalRaw) {
  sbtest::TempDir dir;
  struct Case {
    std::string room;
    std::string shown;
  };
  const Case cases[] = {
      {"Level99", "Level99"},
      {"\x1b]0;owned\x07\x1b[2J", "?]0;owned??[2J"},
      {std::string(5000, 'L'), std::string(40, 'L') + "..."},
  };
  for (const Case& c : cases) {
    // A recording the game wrote (a room since renamed), and the same room in a hand-written script.
    const std::string rec = dir.file("room.rec"), script = dir.file("room.txt");
    app::Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(rec, 1, c.room, "", &error)) << error;
    ASSERT_TRUE(recorder.close(5, &error)) << error;
    writeFile(script, "# one\n\nroom " + app::quoteWord(c.room) + "\n");
    expectRefused(runGame({"--headless", "--data-dir", dir.str(), "--replay", rec}),
                  {rec + ":3: there is no room " + c.shown}, "replayed " + c.shown);
    expectRefused(runGame({"--headless", "--data-dir", dir.str(), "--input", script}),
                  {script + ":3: there is no room " + c.shown}, c.shown);
  }
}

TEST(Recording, ScriptsAreReadOnlyFromRegularFilesOfBoundedSize) {
  sbtest::TempDir dir;
  const std::string fifo = dir.file("fifo.txt"), zero = dir.file("zero.txt"), big = dir.file("big.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", zero);
  writeFile(big, "1 tap 1 1\n");
  std::filesystem::resize_file(big, app::kScriptSizeLimit + 1);  // sparse: no disk spent
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {fifo, "is not a regular file"},        {"/dev/zero", "is not a regular file"}, {zero, "is not a regular file"},
      {dir.str(), "is a folder, not a file"}, {big, "is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--input", "--replay"}) {
      // Reading a FIFO or a device used to wait or fill memory for ever: the alarm ends such a run.
      const auto o = runGame({"--headless", "--data-dir", dir.file("d"), option, c.path}, [] { ::alarm(20); });
      expectRefused(o, {"skyballoon: " + c.path + ": " + c.reason}, std::string(option) + " " + c.path);
    }
  }
}

TEST(Recording, AFileThatCannotBeWrittenIsToldAndTheRunStillSaves) {
  sbtest::TempDir dir;
  const std::vector<std::string> run = {"--headless", "--frames", "300", "--room",
                                        "Level1",     "--seed",   "3",   "--autopilot"};
  auto withArgs = [&](const std::string& data, std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.push_back("--data-dir");
    args.push_back(data);
    args.insert(args.end(), more.begin(), more.end());
    return runGame(args);
  };
  const auto clean = withArgs(dir.file("clean"), {});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string saved = readFile(dir.file("clean") + "/PLX.sav");
  ASSERT_NE(saved.find("Games Played=1"), std::string::npos) << saved;

  struct stat device {};
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full device here";
  for (const std::string option : {"--record", "--dump", "--screenshot"}) {
    const std::string data = dir.file("full" + option);
    // The game is handed a link to the device: a game that removed the file
    // it failed to write would take the link, never the machine's /dev/full.
    const std::string full = dir.file("full" + option + ".out");
    std::filesystem::create_symlink("/dev/full", full);
    const auto o = withArgs(data, {option, full});
    EXPECT_TRUE(std::filesystem::is_symlink(full)) << option << ": the file named was removed or replaced";
    EXPECT_NE(o.status, 0) << option;
    const auto lines = linesOf(o.err);
    ASSERT_EQ(lines.size(), 1u) << option << ": one line, got:\n" << o.err;
    EXPECT_EQ(lines[0], "skyballoon: " + full + ": cannot be written (No space left on device)") << option;
    EXPECT_EQ(readFile(data + "/PLX.sav"), saved) << option << ": progress is saved as when quitting";
    // A folder in the way: the recording and the dump are refused before the
    // first frame, the screenshot after the last, with the save done.
    const std::string folder = dir.file("folder" + option);
    std::filesystem::create_directories(folder);
    const auto f = withArgs(data, {option, folder});
    EXPECT_EQ(f.status, option == "--screenshot" ? 1 : 2) << option;
    EXPECT_EQ(f.err, "skyballoon: " + folder + ": cannot be written (Is a directory)\n") << option;
  }
  // The screenshot, a recording and a dump that can be written are whole.
  const std::string png = dir.file("shot.png"), rec = dir.file("run.rec"), dump = dir.file("run.jsonl");
  const auto ok = withArgs(dir.file("ok"), {"--screenshot", png, "--record", rec, "--dump", dump});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(readFile(png).substr(readFile(png).size() - 8, 4), "IEND");
  EXPECT_NE(readFile(rec).find("\nend 300 "), std::string::npos);
  EXPECT_EQ(linesOf(readFile(dump)).size(), 300u);
}

}  // namespace
