// Everything a person can hand the game, handed badly: the command line, an
// input script or recording, the save file, the settings file, the assets.
// Each bad case gives one line naming the file, the line and the problem; a
// fault that stops the game stops it with status 2 and that line alone, a
// fault in the player's own files is a warning and the game plays on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/save_file.h"
#include "core/scripts.h"
#include "engine/printable.h"
#include "reliability_support.h"
#include "services/service_settings.h"
#include "test_support.h"

namespace {

using reltest::linesOf;
using reltest::runGame;
using reltest::writeFile;

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The game stopped before its first frame, saying `expect` in one line.
void expectOneLineStop(const reltest::Outcome& o, const std::string& expect, const std::string& what) {
  EXPECT_EQ(o.status, 2) << what << ": " << o.err;
  const auto lines = linesOf(o.err);
  ASSERT_EQ(lines.size(), 1u) << what << ": one line, got:\n" << o.err;
  EXPECT_EQ(lines[0].rfind("skyballoon: ", 0), 0u) << what << ": " << lines[0];
  EXPECT_NE(lines[0].find(expect), std::string::npos) << what << ": said " << lines[0];
}

TEST(ClearErrors, TheCommandLine) {
  sbtest::TempDir dir;
  const std::string data = " --data-dir " + dir.str();
  struct Case {
    std::string args;
    std::string expect;
  };
  const Case cases[] = {
      {"--frames -3", "--frames: needs a whole number from 1 to 9223372036854775807, got '-3'"},
      {"--frames 0", "--frames: needs a whole number from 1"},
      {"--frames 2.5", "--frames: needs a whole number from 1"},
      {"--frames abc", "got 'abc'"},
      {"--frames 99999999999999999999", "got '99999999999999999999'"},
      {"--seed -1", "--seed: needs a whole number from 0 to 18446744073709551615, got '-1'"},
      {"--seed 18446744073709551616", "--seed: needs a whole number from 0 to 18446744073709551615"},
      {"--seed 0x10", "got '0x10'"},
      {"--seed \x1b[2J", "got '?[2J'"},  // an escape sequence never reaches the terminal
      {"--frames " + std::string(100'000, '1'), "got '" + std::string(40, '1') + "...'"},
      {"--no-such-option", "--no-such-option"},
      {"--room Level99", "--room: there is no room Level99"},
      {"--input " + dir.file("missing.txt"), dir.file("missing.txt") + ": cannot be read"},
      {"--input " + dir.str(), dir.str() + ": is a folder, not a file"},
      {"--replay " + dir.file("missing.txt"), dir.file("missing.txt") + ": cannot be read"},
      {"--input a.txt --replay b.txt", "--replay and --input cannot be used together"},
      {"--record /nonexistent-folder/r.txt", "/nonexistent-folder/r.txt: cannot be written"},
      {"--dump /nonexistent-folder/d.jsonl", "/nonexistent-folder/d.jsonl: cannot be written"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = words("--headless" + data + " " + c.args);
    expectOneLineStop(runGame(args), c.expect, c.args);
  }
  // The largest numbers each option takes are taken.
  const auto o = runGame(words("--headless --frames 2 --seed 18446744073709551615" + data));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

TEST(ClearErrors, InputScriptsAndRecordings) {
  sbtest::TempDir dir;
  struct Case {
    std::string line;  // the script's third line, after two good ones
    std::string problem;
  };
  const Case cases[] = {
      {"4 jump 3", "unknown event 'jump'"},
      {"0 tap 1 1", "a line starts with a frame number from 1 up, not '0'"},
      {"-5 tap 1 1", "a line starts with a frame number from 1 up, not '-5'"},
      {"tap 1 1", "a line starts with a frame number from 1 up, not 'tap'"},
      {"99999999999999999999 tap 1 1", "a line starts with a frame number from 1 up"},
      {"7", "frame 7 has no event"},
      {"7 tap 1", "tap needs X Y"},
      {"7 press 1 2 3", "press needs X Y"},
      {"7 move 1e999 2", "move needs two numbers, got '1e999 2'"},
      {"7 tilt nan 0", "tilt needs two numbers"},
      {"7 keydown Hyper", "unknown key 'Hyper'"},
      {"7 keyup", "keyup needs one KEY"},
      {"7 orientation sideways", "unknown orientation 'sideways'"},
      {"7 controls mouse", "unknown controls 'mouse' (touch, keys or gamepad)"},
      {"7 controls", "controls needs touch, keys or gamepad"},
      {"7 quit now", "quit takes no arguments"},
      {"seed -1", "seed needs one whole number from 0 to 18446744073709551615"},
      {"seed 1 2", "seed needs one whole number"},
      {"frames -1", "frames needs one whole number"},
      {"room", "room needs one name"},
      {"signedin", "signedin needs one player name"},
      {std::string("7 ta\x01p 1 1"), "unknown event 'ta?p'"},  // a control character stays out of the line
      // A word from the file is cut to a readable length: ten million digits make no ten-megabyte line.
      {"7 tap " + std::string(10'000'000, '1') + " 2",
       "tap needs two numbers, got '" + std::string(40, '1') + "... 2'"},
      {std::string(10'000'000, '9') + " tap 1 1",
       "a line starts with a frame number from 1 up, not '" + std::string(40, '9') + "...'"},
      {"7 keydown \x1b[31m", "unknown key '?[31m'"},
      {std::string("7\0\x1b", 3), "frame 7?? has no event"},
  };
  for (const Case& c : cases) {
    const std::string script = dir.file("script.txt");
    writeFile(script, "# a script\n1 tap 10 10\n" + c.line + "\n30 tap 10 10\n");
    const std::string what = eng::printable(c.line);
    expectOneLineStop(runGame({"--headless", "--data-dir", dir.str(), "--input", script}), script + ":3: " + c.problem,
                      what);
    // A recording is read the same way.
    expectOneLineStop(runGame({"--headless", "--data-dir", dir.str(), "--replay", script}), script + ":3: " + c.problem,
                      "replayed " + what);
  }
}

// The player's own files: the game warns in one line per problem and plays on.
void expectWarningsAndPlay(const reltest::Outcome& o, const std::vector<std::string>& expect, const std::string& what) {
  EXPECT_EQ(o.status, 0) << what << ": the game plays on: " << o.err;
  const auto lines = linesOf(o.err);
  EXPECT_EQ(lines.size(), expect.size()) << what << ":\n" << o.err;
  for (std::size_t i = 0; i < lines.size() && i < expect.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("skyballoon: ", 0), 0u) << what << ": " << lines[i];
    EXPECT_NE(lines[i].find(expect[i]), std::string::npos) << what << ": said " << lines[i];
  }
}

TEST(ClearErrors, TheSaveFile) {
  struct Case {
    std::string text;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"[Scores]\nLevel 1 Highscore=9\nthis is not a key\n[Stats]\nGames Played=4\n", {"PLX.sav:3: "}},
      {"[Scores\nLevel 1 Highscore=9\n", {"PLX.sav:1: "}},
      {std::string("[Stats]\nGames Played=4\n\x01\x02\x03\n", 24), {"PLX.sav:3: "}},
      {"[Stats]\nGames Played=lots\n", {"PLX.sav: [Stats] Games Played: 'lots' is not a number"}},
      {"[Stats]\nShard Bank=inf\n", {"PLX.sav: [Stats] Shard Bank: 'inf' is not a number"}},
  };
  for (const Case& c : cases) {
    sbtest::TempDir dir;
    writeFile(dir.file(sb::kSaveFileName), c.text);
    expectWarningsAndPlay(runGame({"--headless", "--data-dir", dir.str(), "--frames", "5"}), c.expect, c.text);
    // The next save is whole again.
    EXPECT_EQ(reltest::saveFileProblem(dir.str(), nullptr), "") << c.text;
  }
  // A folder where the save file should be: nothing loads, the save says why.
  sbtest::TempDir dir;
  std::filesystem::create_directories(dir.file(sb::kSaveFileName));
  expectWarningsAndPlay(runGame({"--headless", "--data-dir", dir.str(), "--frames", "5"}),
                        {dir.file(sb::kSaveFileName) + ": is a folder, not a file; it is kept as it is"},
                        "a folder named PLX.sav");
}

// A line of any length is read, not cut into pieces; a NUL byte makes its
// line unreadable, and the line is named.
TEST(ClearErrors, ALongLineInTheSaveFileIsReadAndANulLineIsNamed) {
  struct Case {
    std::string third;    // the third line
    std::string problem;  // what is said, empty for nothing
    eng::Real gamesPlayed;
  };
  const Case cases[] = {
      {"Games Played=99" + std::string(300, ' '), "", 99},
      {"Games Played=" + std::string(250, ' ') + "99", "", 99},
      {std::string(300, 'x') + "Games Played=99", "", 0},  // a key of another name, left alone
      {std::string("Games\0 Played=99", 17), ":3: a NUL byte in the line", 0},
  };
  for (const Case& c : cases) {
    sbtest::Game g;
    const std::string path = g.dataDir().file(sb::kSaveFileName);
    writeFile(path, "[Stats]\nShard Bank=5\n" + c.third + "\nHighest Streak=6\n[Unlocks]\nLevel 3 Unlocked=1\n");
    testing::internal::CaptureStderr();
    sb::scr_load(g.world());
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.problem.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(linesOf(said).size(), 1u) << said;
      EXPECT_NE(said.find(path + c.problem), std::string::npos) << said;
    }
    EXPECT_EQ(g.state().shardBank, 5);
    EXPECT_EQ(g.state().gamesPlayed, c.gamesPlayed);
    EXPECT_EQ(g.state().highestStreak, 6) << "the lines after it still load";
    EXPECT_EQ(g.state().level3Unlocked, 1);
  }
}

// A settings file of many bad lines is told of in its first few, then
// counted; a byte-order mark at its start is no part of the first line.
TEST(ClearErrors, ManyBadSettingsLinesAreCountedAndAByteOrderMarkIsSkipped) {
  struct Case {
    std::string text;
    std::size_t lines;
    const char* last;  // the last line said, or nullptr when nothing is
  };
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "colour = blue\n";
  const Case cases[] = {
      {many, 21, "settings.ini: 199980 more bad lines, not shown"},
      {std::string(21, '\n') + "oops\n", 1, "settings.ini:22: not a key = value line"},
      {"\xEF\xBB\xBF[local]\nfill = 0\n", 0, nullptr},
      {"\xEF\xBB\xBF"
       "fill = 0\n",
       0, nullptr},
  };
  for (const Case& c : cases) {
    sb::ServiceSettings s;
    s.adFill = true;
    std::vector<std::string> warnings;
    sb::readServiceSettings(c.text, "settings.ini", s, warnings);
    EXPECT_EQ(warnings.size(), c.lines) << c.text.substr(0, 40);
    if (c.last && !warnings.empty()) {
      EXPECT_EQ(warnings.back(), c.last);
    }
    if (!c.last) {
      EXPECT_FALSE(s.adFill) << "the first line was read: " << c.text;
    }
  }
}

TEST(ClearErrors, TheSettingsFile) {
  sbtest::TempDir dir;
  writeFile(dir.file("settings.ini"),
            "[local]\nfill = maybe\nbannerLoadFrames = -4\n[ads]\nadAppId = not-an-id\nwhat is this\n"
            "colour = blue\n");
  expectWarningsAndPlay(
      runGame({"--headless", "--data-dir", dir.str(), "--frames", "5"}),
      {"settings.ini:2: ", "settings.ini:3: ", "settings.ini:5: adAppId", "settings.ini:6: ", "settings.ini:7: "},
      "a settings file with five bad lines");
}

// A copy of the game's assets with one file replaced.
struct BrokenAssets {
  BrokenAssets(const std::string& file, const std::string& text) {
    std::filesystem::copy(SKYBALLOON_TEST_DIR "/../assets", dir.file("assets"),
                          std::filesystem::copy_options::recursive);
    path = dir.file("assets") + "/" + file;
    if (!text.empty()) writeFile(path, text);
  }
  sbtest::TempDir dir;
  std::string path;
};

TEST(ClearErrors, TheAssets) {
  struct Case {
    std::string file;
    std::string text;
    std::string expect;  // after the file's path
  };
  const Case cases[] = {
      {"sprites/sShard.sprite", "origin 1 1\npalette\nk #101820\nframe\nkk\nkkk\n",
       ":6: row is 3 pixels wide, expected 2"},
      {"sprites/sShard.sprite", "palette\nk #1018\nframe\nk\n", ":2: bad colour '#1018'"},
      {"sprites/sShard.sprite", "frame\nkk\n", ":2: unknown palette key 'k'"},
      {"fonts/fnt_coders_crux.font", "height 2\nglyph A\n.#\n#x\n", ":4: glyph rows use '.' and '#'"},
      {"paths/pSalmon.path", "point 1 2\npoint 3\n", ":2: a path line is: point X Y"},
      {"rooms/Level2.json", "{\n  \"width\": 568,\n  \"height\": 320,\n  \"entities\": [\n    {\"kind\": }\n  ]\n}\n",
       ":5: JSON syntax error"},
      {"rooms/Level2.json", "{\"width\": 568, \"height\": 320,\n \"entities\": [{\"kind\": \"oNoSuchThing\"}]}\n",
       ": places an unknown kind oNoSuchThing"},
      {"rooms/Level3.json", "{\"width\": -5, \"height\": 320}\n", ":1: \"width\" must be a whole number of pixels"},
      {"sounds/snd_hit.sound", "this is not a sound\n", ":1: "},
      {"music/bgm_title.music", "tempo fast\n", ":1: "},
  };
  for (const Case& c : cases) {
    BrokenAssets a(c.file, c.text);
    const std::string where = a.dir.file("assets");
    expectOneLineStop(runGame({"--headless", "--frames", "1", "--data-dir", a.dir.str()},
                              [where] { ::setenv("SKYBALLOON_ASSETS", where.c_str(), 1); }),
                      a.path + c.expect, c.file + ": " + c.text);
  }
  // A missing folder is named as one.
  BrokenAssets a("fonts", "");
  std::filesystem::remove_all(a.path);
  const std::string where = a.dir.file("assets");
  expectOneLineStop(runGame({"--headless", "--frames", "1", "--data-dir", a.dir.str()},
                            [where] { ::setenv("SKYBALLOON_ASSETS", where.c_str(), 1); }),
                    a.path + ": folder is missing", "no fonts folder");
}

}  // namespace
