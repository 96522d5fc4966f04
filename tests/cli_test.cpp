// The command line as tools and people use it: the real binary, headless.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Starts the built game as a child process and judges it from outside, by its exit status, its
// stderr text and the files it writes. Tests put scripts, saves and recordings in a temporary
// folder, pass the paths through runGame, and read the dump back as one JSON object per frame. The
// replay tests run the game twice, first with --record and then with --replay or an edited script,
// and compare what the two dumps hold. The status is checked before a dump is indexed, because a
// failed run may leave no lines to read.
struct Result {
  int status = -1;
  std::string err;
};

// Runs the game with the arguments (already shell-quoted where needed).
Result runGame(const std::string& args, const std::string& env = "") {
  // The stderr file has a folder of this call's own, so its text must be copied into the result
  // before the folder object goes out of scope.
  sbtest::TempDir tmp;
  const std::string errFile = tmp.file("stderr.txt");
  // A shell runs this line, so assignments in env apply to this one command only. The paths go in
  // unquoted and must not hold spaces or other characters the shell would act on.
  const std::string cmd = env + " " + SKYBALLOON_BINARY + " " + args + " 2>" + errFile + " >/dev/null";
  Result r;
  const int raw = std::system(cmd.c_str());
  // std::system gives a wait status, not the exit code, so the macros have to unpack it. A shell
  // that did not end normally leaves -1, which matches neither the 0 nor the 2 the tests expect.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  return r;
}

// A file that cannot be opened gives an empty list, so callers check the size before they index. A
// line that is not valid JSON throws from parse and fails the test that asked.
std::vector<nlohmann::json> readLines(const std::string& path) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

using sbtest::readFile;
using sbtest::writeFile;

// Input scripts name the keyboard's finger keys: Space tapped on a level's
// gate opens it, Space held makes the balloon rise, Return is a key too.
TEST(CommandLine, InputScriptsNameSpaceUpAndReturn) {
  sbtest::TempDir dir;
  const std::string script = dir.file("keys.txt");
  writeFile(script,
            "3 keydown Space\n5 keyup Space\n"
            "20 keydown Space\n80 keyup Space\n"
            "90 keydown Up\n91 keyup Up\n92 keydown Return\n93 keyup Return\n");
  const std::string dump = dir.file("out.jsonl");
  Result r = runGame("--headless --frames 95 --seed 5 --room Level1 --data-dir " + dir.str() + " --input " + script +
                     " --dump " + dump);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = readLines(dump);
  // The dump has one line for each of the 95 frames, which makes the fixed indexes up to 79 below
  // valid.
  ASSERT_EQ(lines.size(), 95u);
  auto has = [](const nlohmann::json& line, const std::string& kind) {
    for (const auto& e : line["entities"]) {
      if (e["kind"] == kind) return true;
    }
    return false;
  };
  auto balloonY = [](const nlohmann::json& line) {
    for (const auto& e : line["entities"]) {
      if (e["kind"] == "oBalloon") return e["y"].get<double>();
    }
    return -1.0;
  };
  // Dump lines count from 0 and frames from 1: lines[1] is frame 2, before the key goes down at 3,
  // and lines[5] is frame 6, after it came up at 5.
  EXPECT_TRUE(has(lines[1], "oStart"));
  EXPECT_FALSE(has(lines[5], "oStart")) << "Space tapped opened the gate";
  // A smaller y is higher on the screen. The hold runs from frame 20 to 80, and the margin of 10
  // keeps a slight drift from passing as a climb.
  EXPECT_LT(balloonY(lines[79]), balloonY(lines[20]) - 10) << "Space held, the balloon rose";
}

TEST(CommandLine, DumpWritesOneLinePerFrameOfTheTitleRoom) {
  sbtest::TempDir dir;
  const std::string dump = dir.file("out.jsonl");
  Result r = runGame("--headless --frames 3 --seed 5 --data-dir " + dir.str() + " --dump " + dump);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = readLines(dump);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& l = lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(l["frame"], i + 1);
    EXPECT_EQ(l["room"], "TitleScreen");
    EXPECT_EQ(l["roomWidth"], 568);
    EXPECT_TRUE(l["state"].contains("levelSpeed"));
    EXPECT_TRUE(l["state"]["heldPowerup"].is_string());
    bool controller = false;
    for (const auto& e : l["entities"]) {
      // The flag is or-ed over the whole list, so entities after the controller cannot clear it
      // again.
      controller = controller || e["kind"] == "oController";
      EXPECT_EQ(e["bbox"].size(), 4u);
    }
    EXPECT_TRUE(controller);
    for (const char* key : {"texts", "sounds", "services", "controller"}) EXPECT_TRUE(l.contains(key)) << key;
  }
  // Whole numbers read as whole numbers.
  EXPECT_TRUE(lines[0]["state"]["shardsToReward"].is_number_integer());
}

TEST(CommandLine, ARecordedRunReplaysFrameForFrame) {
  sbtest::TempDir dir;
  const std::string script = dir.file("in.txt");
  writeFile(script,
            "# a short run in the first level\n5 tap 300 160\n20 press 100 100\n60 release 100 100\n"
            "61 keydown Left\n70 keyup Left\n80 tilt 0.25 -0.5\n90 tap 200 200\n");
  const std::string rec = dir.file("run.rec");
  const std::string a = dir.file("a.jsonl"), b = dir.file("b.jsonl");
  // The two runs get separate data folders, d1 and d2, so a save left by the first cannot feed the
  // second.
  Result first = runGame("--headless --frames 150 --room Level1 --signed-in Ada --data-dir " + dir.file("d1") +
                         " --input " + script + " --record " + rec + " --dump " + a);
  ASSERT_EQ(first.status, 0) << first.err;
  // No --seed was given, so the recording itself must hold the seed that the run used.
  EXPECT_NE(readFile(rec).find("seed "), std::string::npos);
  EXPECT_NE(readFile(rec).find("signedin Ada\n"), std::string::npos) << "a replay needs no other option";
  // Frames, room and signed-in name are left off here: the replay has to take them from the
  // recording.
  Result second = runGame("--headless --data-dir " + dir.file("d2") + " --replay " + rec + " --dump " + b);
  ASSERT_EQ(second.status, 0) << second.err;
  // Without this count, two empty dumps would pass the comparison that follows.
  EXPECT_EQ(readLines(a).size(), 150u);
  EXPECT_EQ(readFile(a), readFile(b)) << "the replay must give the same frames";
  // Seeds use all 64 bits: a script with a seed above 2^63 plays too.
  writeFile(script, "seed 18446744073709551557\nroom Level1\n5 tap 300 160\nframes 30\n");
  Result big = runGame("--headless --data-dir " + dir.file("d3") + " --input " + script + " --dump " + a);
  ASSERT_EQ(big.status, 0) << big.err;
  // The dump path is used a second time: 30 lines, not 180, shows that a run starts its dump
  // afresh.
  EXPECT_EQ(readLines(a).size(), 30u);
}

// The rewarded video stops the game while it plays: no frame is run or
// dumped under it, and a replay stops it at the same frames.
TEST(CommandLine, ARunThatWatchesTheVideoReplaysFrameForFrame) {
  sbtest::TempDir dir;
  const std::string script = dir.file("in.txt");
  // The watch-ad button stands at (16, 224) once the video has loaded; keys
  // and tilt given under the video reach the game after it.
  writeFile(script, "120 tap 40 238\n200 keydown Left\n210 keyup Left\n220 tilt 0.5 0\n600 tap 300 160\n");
  const std::string rec = dir.file("run.rec");
  const std::string a = dir.file("a.jsonl"), b = dir.file("b.jsonl");
  Result first = runGame("--headless --frames 700 --seed 3 --data-dir " + dir.file("d1") + " --input " + script +
                         " --record " + rec + " --dump " + a);
  ASSERT_EQ(first.status, 0) << first.err;
  Result second = runGame("--headless --data-dir " + dir.file("d2") + " --replay " + rec + " --dump " + b);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(readFile(a), readFile(b)) << "the replay must give the same frames";
  const auto lines = readLines(a);
  // Of the 700 frames asked for, fewer than 400 may reach the dump.
  ASSERT_LT(lines.size(), 700u - 300u) << "the video's 300 frames and its end card ran no frame of the game";
  // The game's frame number stands still under the video, so the dump has no gap: entry i is
  // always frame i + 1.
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i]["frame"], i + 1);
  // One counted video proves that the tap hit the button and the video was watched to its end.
  EXPECT_EQ(lines.back()["state"]["totalAdsWatched"], 1);
}

TEST(CommandLine, AReplayStartsFromTheRecordedSaveInAFolderOfItsOwn) {
  sbtest::TempDir dir;
  // The save is put in place before the game has run, so the folder must be made here.
  std::filesystem::create_directories(dir.file("d1"));
  const std::string save = dir.file("d1") + "/PLX.sav";
  writeFile(save, "[Scores]\nLevel 1 Highscore=44\n[Stats]\nShard Bank=900\n[Unlocks]\nLevel 2 Unlocked=1\n");
  const std::string rec = dir.file("run.rec"), a = dir.file("a.jsonl"), b = dir.file("b.jsonl");
  Result first = runGame("--headless --frames 60 --data-dir " + dir.file("d1") + " --record " + rec + " --dump " + a);
  ASSERT_EQ(first.status, 0) << first.err;
  // A bank of 900 in the very first frame shows that the recorded run did load this save.
  ASSERT_EQ(readLines(a).at(0)["state"]["shardBank"], 900);
  // The player goes on playing: the save in the folder is another one now.
  writeFile(save, "[Scores]\nLevel 1 Highscore=1\n");
  const std::string home = dir.file("home");
  // No --data-dir is passed, so the default folder would be used. HOME and XDG_DATA_HOME point it
  // into the temporary folder, where the check below can look for a stray save.
  Result second =
      runGame("--headless --replay " + rec + " --dump " + b, "HOME=" + home + " XDG_DATA_HOME=" + home + "/data");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(readFile(a), readFile(b)) << "the replay starts from the save the recording began with";
  EXPECT_EQ(readFile(save), "[Scores]\nLevel 1 Highscore=1\n") << "the player's save is not the replay's";
  EXPECT_FALSE(std::filesystem::exists(home + "/data/skyballoon/PLX.sav")) << "nor is their default folder";
  // Without its save line the same recording (played as an edited script)
  // plays from whatever save it finds.
  std::string text = readFile(rec);
  const std::size_t at = text.find("\nsave ");
  ASSERT_NE(at, std::string::npos);
  // The erased part starts after the newline found and runs through the next one, so the whole
  // line goes and its neighbours stay whole. In "a\nsave x\nb", at is 1, the next newline is at 8,
  // and 7 characters go, leaving "a\nb".
  text.erase(at + 1, text.find('\n', at + 1) - at);
  writeFile(rec, text);
  Result third = runGame("--headless --data-dir " + dir.file("d1") + " --input " + rec + " --dump " + b);
  ASSERT_EQ(third.status, 0) << third.err;
  // The save now in d1 has no Shard Bank key, so the bank reads 0 where the recorded save gave
  // 900.
  EXPECT_EQ(readLines(b).at(0)["state"]["shardBank"], 0);
}

TEST(CommandLine, AnOnlineRecordingReplaysTheAnswersItHolds) {
  sbtest::TempDir dir;
  const std::string rec = dir.file("run.rec"), a = dir.file("a.jsonl"), b = dir.file("b.jsonl");
  // An autopilot run in level 6 until a little after its first post.
  Result first = runGame("--headless --autopilot --seed 8 --frames 2500 --room Level6 --signed-in Zed --data-dir " +
                         dir.file("d1") + " --record " + rec + " --dump " + a);
  ASSERT_EQ(first.status, 0) << first.err;
  // Finds the first submitScore call in a dump and returns its frame and arguments. Frames count
  // from 1, so a frame of 0 can only mean that no score was posted.
  auto firstPost = [](const std::string& dump) -> std::pair<long long, nlohmann::json> {
    for (const nlohmann::json& line : readLines(dump)) {
      for (const nlohmann::json& call : line["services"]) {
        if (call["call"] == "submitScore") return {line["frame"].get<long long>(), call["args"]};
      }
    }
    return {0, nullptr};
  };
  const auto [postFrame, postArgs] = firstPost(a);
  ASSERT_GT(postFrame, 0) << "the autopilot waits on the game-over screen long enough for its post";
  // The same session, as one played online would have recorded it (an
  // edited recording: played as a script).
  const std::string recorded = readFile(rec);
  auto online = [&](bool success) {
    const std::string signIn =
        "1 service {\"name\":\"Zed\",\"player\":\"P-1\",\"success\":" + std::string(success ? "true" : "false") +
        ",\"type\":\"GooglePlayServices_SignIn\"}\n";
    // The session line and the sign-in answer go ahead of the recorded text, which stays
    // unchanged, so the two online runs differ only in the success flag.
    writeFile(rec, "services online\n" + signIn + recorded);
    Result r = runGame("--headless --input " + rec + " --dump " + b, "HOME=" + dir.file("home"));
    EXPECT_EQ(r.status, 0) << r.err;
  };
  online(true);
  const auto [frame, args] = firstPost(b);
  EXPECT_EQ(frame, postFrame);
  EXPECT_EQ(args, postArgs);
  online(false);
  EXPECT_EQ(firstPost(b).first, 0) << "signed out by its answer, nobody posts";
}

TEST(CommandLine, BadInputGivesOneLineNamingTheProblem) {
  sbtest::TempDir dir;
  const std::string script = dir.file("bad.txt");
  writeFile(script, "1 tap 10 10\n\n# fine so far\n4 jump 3\n");
  struct Case {
    std::string args;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"--headless --input " + script, script + ":4: unknown event 'jump'"},
      {"--headless --input " + dir.file("missing.txt"), "missing.txt: cannot be read"},
      {"--headless --frames -3", "--frames"},
      {"--headless --no-such-option", "no-such-option"},
      {"--headless --room Level99", "there is no room Level99"},
  };
  for (const Case& c : cases) {
    Result r = runGame(c.args + " --data-dir " + dir.str());
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << " said: " << r.err;
  }
}

TEST(CommandLine, MalformedRoomFileStopsStartUpNamingFileAndLine) {
  sbtest::TempDir dir;
  const auto assets = dir.path() / "assets";
  // The whole asset tree is copied so that one room can be broken without touching the real files,
  // and nothing else differs.
  std::filesystem::copy(SKYBALLOON_TEST_DIR "/../assets", assets, std::filesystem::copy_options::recursive);
  writeFile((assets / "rooms" / "Level2.json").string(), "{\n  \"width\": 568,\n  \"height\": 320,\n  oops\n}\n");
  // No room is named, so Level2 is not the one being opened: its file must be read and checked at
  // start-up all the same.
  Result r = runGame("--headless --data-dir " + dir.str(), "SKYBALLOON_ASSETS=" + assets.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Level2.json:4"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
}

TEST(CommandLine, HelpAndVersionExitCleanly) {
  // Neither call passes --headless or a frame count, so the option must end the program by itself
  // or runGame would never return.
  EXPECT_EQ(runGame("--help").status, 0);
  EXPECT_EQ(runGame("--version").status, 0);
}

TEST(CommandLine, ScreenshotWritesAPng) {
  sbtest::TempDir dir;
  const std::string png = dir.file("shot.png");
  Result r = runGame("--headless --frames 2 --data-dir " + dir.str() + " --screenshot " + png);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string data = readFile(png);
  // A PNG file opens with an 8-byte signature whose second to fourth bytes are the letters PNG,
  // hence the offset of 1 below.
  ASSERT_GT(data.size(), 8u);
  EXPECT_EQ(data.substr(1, 3), "PNG");
}

}  // namespace
