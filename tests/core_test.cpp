// The run core: game-state defaults, the save file and the level controller.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ad_settings.h"
#include "core/controller.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/numbers.h"
#include "core/register.h"
#include "core/save_file.h"
#include "core/scripts.h"
#include "core_support.h"
#include "test_support.h"

namespace {

using coretest::countCalls;
using coretest::findCall;
using coretest::findText;
using coretest::readFile;
using coretest::texts;
using coretest::writeFile;
using eng::Real;
using sb::GameState;
using sb::PowerupKind;
namespace k = sb::k;

// Every game-state field by its name, as the dump sees it.
class Collect final : public eng::FieldVisitor {
 public:
  // Values are kept as text so that numbers, names and handles can be compared through one map.
  std::map<std::string, std::string> values;
  void field(std::string_view name, Real& v) override { values[std::string(name)] = eng::formatNumber(v); }
  void field(std::string_view name, std::string& v) override { values[std::string(name)] = v; }
  void field(std::string_view name, eng::Handle&) override { values[std::string(name)] = "handle"; }
  void enumField(std::string_view name, int& v, const char* const* names, int count) override {
    // An enum value outside its name table is recorded as "?", which equals no default and so
    // fails the comparison instead of reading past the table.
    values[std::string(name)] = (v >= 0 && v < count) ? names[v] : "?";
  }
};

// The defaults of every field, as the game's design lists them.
const std::map<std::string, std::string> kDefaults = {
    {"levelSpeed", "0"},
    {"paused", "0"},
    {"playerX", "0"},
    {"playerY", "0"},
    {"heldPowerup", "None"},
    {"powerupActive", "0"},
    {"powerupTimer", "0"},
    {"shardVacuum", "0"},
    {"shardStreak", "0"},
    {"highestStreak", "0"},
    {"shardsSinceLastPowerup", "0"},
    {"shardsToReward", "50"},
    {"reward_ready", "0"},
    {"level1Highscore", "0"},
    {"level2Highscore", "0"},
    {"level3Highscore", "0"},
    {"level4Highscore", "0"},
    {"level5Highscore", "0"},
    {"level6Highscore", "0"},
    {"level7Highscore", "0"},
    {"level8Highscore", "0"},
    {"highscoreTotal", "0"},
    {"level2Unlocked", "0"},
    {"level3Unlocked", "0"},
    {"level4Unlocked", "0"},
    {"level5Unlocked", "0"},
    {"level6Unlocked", "0"},
    {"level7Unlocked", "0"},
    {"level8Unlocked", "0"},
    {"soulScopeObtained", "0"},
    {"totalShardsCollected", "0"},
    {"shardBank", "0"},
    {"gamesPlayed", "0"},
    {"spikeDeaths", "0"},
    {"salmonDeaths", "0"},
    {"endoloonDeaths", "0"},
    {"meteorDeaths", "0"},
    {"sparkbotDeaths", "0"},
    {"crushbotDeaths", "0"},
    {"cargobotDeaths", "0"},
    {"totalAdsWatched", "0"},
    {"adWatched", "0"},
};

// The whole file as the game writes it, in its order.
const char* const kFileKeys[] = {
    "[Scores]",
    "Level 1 Highscore",
    "Level 2 Highscore",
    "Level 3 Highscore",
    "Level 4 Highscore",
    "Level 5 Highscore",
    "Level 6 Highscore",
    "Level 7 Highscore",
    "Level 8 Highscore",
    "[Stats]",
    "Total Shards Collected",
    "Shard Bank",
    "Games Played",
    "Spike Deaths",
    "Salmon Deaths",
    "Endoloon Deaths",
    "Meteor Deaths",
    "Sparkbot Deaths",
    "Crushbot Deaths",
    "Cargobot Deaths",
    "Highest Streak",
    "Total Ads Watched",
    "[Unlocks]",
    "Level 2 Unlocked",
    "Level 3 Unlocked",
    "Level 4 Unlocked",
    "Level 5 Unlocked",
    "Level 6 Unlocked",
    "Level 7 Unlocked",
    "Level 8 Unlocked",
};

// Fills every field of the state with something other than its default.
void scramble(GameState& gs) {
  Real n = 3;
  class Scrambler final : public eng::FieldVisitor {
   public:
    explicit Scrambler(Real& n) : n_(n) {}
    // The counter rises before it is stored, so the first number field gets 4 and the next 5, and
    // none is left at 0.
    void field(std::string_view, Real& v) override { v = (n_ += 1); }
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, eng::Handle&) override {}
    void enumField(std::string_view, int& v, const char* const*, int) override { v = 3; }

   private:
    Real& n_;
  } s(n);
  // The visitor receives each field by reference, so the walk that the dump uses for reading can
  // also overwrite the state.
  gs.visit(s);
}

std::string savePath(sbtest::Game& g) { return g.dataDir().file(sb::kSaveFileName); }

// ---- game state ----

TEST(GameState, LaunchSetsEveryFieldToItsDefault) {
  sbtest::TempDir dir;
  // The world is built by hand here because the test has to reach the state after prepareWorld and
  // before launch.
  eng::WorldConfig config = app::baseConfig(sbtest::game());
  // A fresh folder holds no save, so nothing loaded at launch can change the defaults.
  config.dataDir = dir.str();
  eng::World w(sbtest::game(), config);
  app::prepareWorld(w);
  scramble(sb::gameState(w));  // whatever was there before the controller is made
  w.launch("TitleScreen");

  Collect got;
  sb::gameState(w).visit(got);
  std::map<std::string, std::string> expected = kDefaults;
  expected["levelSpeed"] = "-0.5";  // the title room has no start gate, so it scrolls at once
  // The equal count catches a field that was added to the state without a default in the table.
  // The loop below then catches wrong names, since a missing name reads as an empty text.
  ASSERT_EQ(got.values.size(), expected.size());
  for (const auto& [name, value] : expected) EXPECT_EQ(got.values[name], value) << name;
  // The plain record holds the same defaults.
  Collect plain;
  GameState fresh;
  fresh.visit(plain);
  // The plain record is compared with kDefaults, not with expected, because its levelSpeed is
  // still 0: only launching the title room makes it -0.5.
  for (const auto& [name, value] : kDefaults) EXPECT_EQ(plain.values[name], value) << name;
}

// ---- save file ----

TEST(SaveFile, SaveThenLoadGivesBackEveryStoredFieldAndNothingElse) {
  sbtest::Game g;
  GameState& gs = g.state();
  const auto keys = sb::saveKeys();
  // These are 8 high scores, 12 stats and 7 unlocks. Level 1 has no unlock key.
  ASSERT_EQ(keys.size(), 27u);
  // Each key gets a number of its own, 3, 10, 17 and so on up to 185, so two keys that swapped
  // their fields would show.
  for (std::size_t i = 0; i < keys.size(); ++i) gs.*keys[i].field = static_cast<Real>(i * 7 + 3);
  sb::scr_save(g.world());

  // What is not stored keeps its value through a load.
  for (const sb::SaveKey& key : keys) gs.*key.field = -1;
  gs.shardStreak = 17;
  gs.shardsToReward = 4;
  sb::scr_load(g.world());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(gs.*keys[i].field, static_cast<Real>(i * 7 + 3)) << keys[i].key;
  }
  EXPECT_EQ(gs.shardStreak, 17);
  EXPECT_EQ(gs.shardsToReward, 4);
}

TEST(SaveFile, WritesTheThreeSectionsWithTheirKeysInOrder) {
  sbtest::Game g;
  GameState& gs = g.state();
  gs.level3Highscore = 41;
  gs.gamesPlayed = 12;
  gs.level8Unlocked = 1;
  gs.shardStreak = 99;  // not stored
  sb::scr_save(g.world());

  std::string expected;
  for (const char* line : kFileKeys) {
    // Section headings are copied as they are, while every other line gets a value, 0 unless it is
    // one of the three set above.
    if (line[0] == '[') {
      expected += std::string(line) + "\n";
      continue;
    }
    std::string value = "0";
    if (std::string(line) == "Level 3 Highscore") value = "41";
    if (std::string(line) == "Games Played") value = "12";
    if (std::string(line) == "Level 8 Unlocked") value = "1";
    expected += std::string(line) + "=" + value + "\n";
  }
  // The whole text is compared, so a changed order, an additional key or a missing last newline
  // fails as well.
  EXPECT_EQ(readFile(savePath(g)), expected);
  for (const auto& entry : std::filesystem::directory_iterator(g.dataDir().path())) {
    // The lock file is let through by name, as it may rightly stand in the folder while the game
    // is open.
    EXPECT_FALSE(eng::Storage::isScratch(entry.path().filename().string()) &&
                 entry.path().filename() != "skyballoon.lock")
        << "no temporary file is left behind: " << entry.path();
  }
}

TEST(SaveFile, MissingOrUnreadableValuesLoadAsZeroAndAreWrittenNextSave) {
  struct Case {
    const char* line;  // the Stats line as it stands in the file; empty: the key is missing
    Real expected;
  };
  // Text that is no finite number loads as 0, and so does a negative count. A fraction is dropped,
  // so 2.5 loads as 2 and the next save writes 2.
  const Case cases[] = {
      {"Games Played=8", 8},    {"", 0},
      {"Games Played=lots", 0}, {"Games Played=inf", 0},
      {"Games Played=nan", 0},  {"Games Played=", 0},
      {"Games Played=2.5", 2},  {"Games Played=-3", 0},
  };
  for (const Case& c : cases) {
    // A new game for each case keeps one case's state and file out of the next.
    sbtest::Game g;
    writeFile(savePath(g), std::string("[Scores]\nLevel 2 Highscore=30\n[Stats]\n") + c.line +
                               "\nShard Bank=77\n[Unlocks]\nLevel 8 Unlocked=1\n");
    GameState& gs = g.state();
    // The field starts at 5 so that a load which merely skipped a bad or missing key would leave 5
    // and fail.
    gs.gamesPlayed = 5;
    gs.spikeDeaths = 9;  // missing in every file: reads as 0
    sb::scr_load(g.world());
    EXPECT_EQ(gs.gamesPlayed, c.expected) << c.line;
    EXPECT_EQ(gs.spikeDeaths, 0) << c.line;
    EXPECT_EQ(gs.level2Highscore, 30) << c.line;
    EXPECT_EQ(gs.shardBank, 77) << c.line;
    EXPECT_EQ(gs.level8Unlocked, 1) << c.line;
    sb::scr_save(g.world());
    const std::string text = readFile(savePath(g));
    EXPECT_NE(text.find("Spike Deaths=0\n"), std::string::npos) << c.line;
    // What goes back into the file is the value as loaded: "lots" is replaced by 0 and 2.5 by 2.
    EXPECT_NE(text.find("Games Played=" + eng::formatNumber(c.expected) + "\n"), std::string::npos) << c.line;
    EXPECT_NE(text.find("Level 8 Unlocked=1\n"), std::string::npos) << "passes from file to file unchanged";
  }
}

TEST(SaveFile, AnUnreadableLineIsNamedOnceAndTheRestStillLoads) {
  sbtest::Game g;
  writeFile(savePath(g), "[Scores]\nLevel 1 Highscore=9\nthis is not a key\n[Stats]\nGames Played=4\n");
  // Capturing starts just before the load, so the line count covers what the load says and not
  // what start-up may have said.
  testing::internal::CaptureStderr();
  sb::scr_load(g.world());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("PLX.sav:3:"), std::string::npos) << said;
  EXPECT_EQ(g.state().level1Highscore, 9);
  // Games Played stands after the bad line, so its 4 shows that reading went on past it.
  EXPECT_EQ(g.state().gamesPlayed, 4);
}

TEST(SaveFile, NoFileLeavesEveryFieldAsItWas) {
  sbtest::Game g;
  ASSERT_FALSE(std::filesystem::exists(savePath(g)));
  g.state().level4Highscore = 6;
  sb::scr_load(g.world());
  // A missing file differs from a missing key: a key absent from an existing file loads as 0, but
  // without a file the load changes nothing.
  EXPECT_EQ(g.state().level4Highscore, 6);
  EXPECT_FALSE(std::filesystem::exists(savePath(g))) << "loading creates no file";
}

TEST(SaveFile, GameStartLoadsTheFileAndLaterSavesKeepLevelEight) {
  sbtest::TempDir dir;
  // The save must be in the folder before the game is made, since it is the game's start that
  // loads it.
  writeFile(dir.file("PLX.sav"),
            "[Scores]\nLevel 1 Highscore=12\nLevel 8 Highscore=500\n[Stats]\nShard Bank=40\nGames Played=3\n"
            "[Unlocks]\nLevel 2 Unlocked=1\nLevel 8 Unlocked=1\n");
  sbtest::Game g("Level2", 1, dir.str());
  EXPECT_EQ(g.state().level1Highscore, 12);
  EXPECT_EQ(g.state().level2Unlocked, 1);
  // Levels 1 and 8 are the only ones with a score in the file, so counting level 8 would give 512.
  EXPECT_EQ(g.state().highscoreTotal, 12) << "the level 8 high score is left out of the total";
  // This counter is not among the stored keys, so it starts from its default.
  EXPECT_EQ(g.state().shardsToReward, 50);
  // gotoRoom only asks for the change; the next frame carries it out, and with it the room end.
  g.world().gotoRoom("TitleScreen");
  g.frame();  // the room end saves
  const std::string text = readFile(dir.file("PLX.sav"));
  EXPECT_NE(text.find("Level 8 Unlocked=1\n"), std::string::npos);
  EXPECT_NE(text.find("Level 8 Highscore=500\n"), std::string::npos);
  EXPECT_NE(text.find("Games Played=3\n"), std::string::npos);
}

TEST(SaveFile, AFailedWriteKeepsTheOldFileAndWarnsOnceForEachCause) {
  sbtest::Game g;
  // A first save that succeeds gives the old file which the failed saves must leave alone.
  g.state().gamesPlayed = 4;
  sb::scr_save(g.world());
  const std::string old = readFile(savePath(g));
  ASSERT_NE(old.find("Games Played=4\n"), std::string::npos);

  // No file may grow past 300 bytes, as on a full disk: the save fails at every try.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Going past the file size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with an error the game can report.
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  testing::internal::CaptureStderr();
  rlimit small = before;
  small.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The value changes from 5 to 9 over the tries, so every save has something new to write and any
  // that got through would show in the file.
  for (int save = 0; save < 5; ++save) {
    g.state().gamesPlayed = 5 + save;
    sb::scr_save(g.world());
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldSignal);
  // The limit and the signal handling apply to the whole process, so both are put back before
  // anything is checked or another test runs.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(savePath(g)), old) << "the old file stays whole";
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "five failed saves, one cause: " << said;
  EXPECT_NE(said.find("progress not saved: " + savePath(g) + ": cannot write: File too large"), std::string::npos)
      << said;

  // The game goes on, and the next save that can be written succeeds.
  g.frames(3);
  // The failed saves did not touch the state in memory: 9 is the last value set, 5 + 4.
  EXPECT_EQ(g.state().gamesPlayed, 9);
  sb::scr_save(g.world());
  EXPECT_NE(readFile(savePath(g)).find("Games Played=9\n"), std::string::npos);
}

// ---- HUD ----

TEST(Hud, TextsAndPositionsByRoom) {
  struct Case {
    const char* room;
    Real shards, bank, levelHighscore;
    std::vector<coretest::Text> expected;
    std::vector<std::string> absent;
  };
  // The last member of each expected text is null because only its string and position are
  // compared. In the Level8 row the stored score is 3, but the run's 30 shards raise it before the
  // HUD is drawn, so it reads 30.
  const std::vector<Case> cases = {
      {"TitleScreen",
       0,
       0,
       0,
       {{32, 2, "SHARD BANK:0", nullptr}, {0, 308, "1.4.3", nullptr}, {72, 308, "Orvanteck", nullptr}},
       {"Shards: 0", "HS: 0", "PAUSED"}},
      {"TitleScreen", 0, 1234, 0, {{32, 2, "SHARD BANK:1234", nullptr}}, {}},
      {"Level1",
       0,
       50,
       0,
       {{2, 2, "Shards: 0", nullptr}, {120, 2, "HS: 0", nullptr}},
       {"SHARD BANK:50", "1.4.3", "Orvanteck", "PAUSED"}},
      {"Level3", 7, 0, 12, {{2, 2, "Shards: 7", nullptr}, {120, 2, "HS: 12", nullptr}}, {}},
      {"Level8", 30, 0, 3, {{2, 2, "Shards: 30", nullptr}, {120, 2, "HS: 30", nullptr}}, {}},
  };
  for (const Case& c : cases) {
    sbtest::Game g(c.room);
    // The level number is the digit after "Level", so "Level3" gives 3. The title room gives 0,
    // which sets no high score below.
    const int level = std::string(c.room).rfind("Level", 0) == 0 ? c.room[5] - '0' : 0;
    // The values are set after the room has started, because a room start adds the run's shards to
    // the bank and clears them.
    g.state().shardBank = c.bank;
    g.controller().shards = c.shards;
    if (level == 3) g.state().level3Highscore = c.levelHighscore;
    if (level == 8) g.state().level8Highscore = c.levelHighscore;
    g.frame();
    // These texts point at the world's own draw commands, so they are to be used before another
    // frame is run.
    const auto all = texts(g.world());
    for (const coretest::Text& want : c.expected) {
      const coretest::Text* got = findText(all, want.text);
      ASSERT_NE(got, nullptr) << c.room << ": " << want.text;
      EXPECT_EQ(got->x, want.x) << want.text;
      EXPECT_EQ(got->y, want.y) << want.text;
      EXPECT_EQ(got->command->colour, eng::kWhite) << want.text;
      EXPECT_EQ(got->command->font, sbtest::game().assets.fontId("fnt_coders_crux")) << want.text;
      // With left and top alignment, the expected x and y are the text's upper left corner.
      EXPECT_EQ(got->command->hAlign, eng::HAlign::Left) << want.text;
      EXPECT_EQ(got->command->vAlign, eng::VAlign::Top) << want.text;
    }
    for (const std::string& text : c.absent) EXPECT_EQ(findText(all, text), nullptr) << c.room << ": " << text;

    // The black bar under the texts.
    bool bar = false;
    for (const eng::DrawCommand& cmd : g.world().drawList().commands) {
      if (cmd.type == eng::DrawCommand::Type::Rect && cmd.x == 0 && cmd.y == 0 && cmd.x2 == 180 && cmd.y2 == 14) {
        // If several rectangles have these corners, the last one in the list decides.
        bar = !cmd.outline && cmd.colour == eng::kBlack;
      }
    }
    EXPECT_TRUE(bar) << c.room;
  }
}

TEST(Hud, PowerupSecondsShowAtTheButtonOnlyWhileRunning) {
  const bool madeButton = coretest::standIn("oPowerupButton");
  (void)madeButton;
  struct Case {
    Real timer, active;
    const char* expected;  // empty: no seconds drawn
  };
  // The seconds are the timer divided by 60 and rounded down: 599 / 60 is 9.98 and shows as 9, and
  // 59 frames show as 0. The last row has time left but is not running, so nothing is drawn.
  const Case cases[] = {{600, 1, "10"}, {599, 1, "9"}, {59, 1, "0"}, {600, 0, ""}};
  for (const Case& c : cases) {
    sbtest::Game g("Level2");
    coretest::isolate(g.world());
    eng::Entity& button = g.world().spawn(k::oPowerupButton, 500, 260);
    // The position is set again after the spawn, so the search below can compare it exactly
    // whatever the kind does when it is made.
    button.x = 500;
    button.y = 260;
    g.state().heldPowerup = PowerupKind::ShardVacuum;
    g.state().powerupTimer = c.timer + 1;  // the controller counts one down before drawing
    g.state().powerupActive = c.active;
    // A pause would stop the countdown, and the timer would then stay one frame too high.
    g.state().paused = 0;
    g.frame();
    const auto all = texts(g.world());
    const coretest::Text* atButton = nullptr;
    for (const coretest::Text& t : all) {
      // The text is looked up by its place and not its wording, so a wrong number is still found
      // and reported.
      if (t.x == button.x && t.y == button.y) atButton = &t;
    }
    if (*c.expected) {
      ASSERT_NE(atButton, nullptr) << c.timer;
      EXPECT_EQ(atButton->text, c.expected);
    } else {
      EXPECT_EQ(atButton, nullptr) << c.timer;
    }
  }
}

TEST(Numbers, WholeNumbersHaveNoFractionNoLeadingZerosAndNoNegativeZero) {
  // Values are rounded to the nearest whole number, so 49.9999999 reads 50, and a zero loses its
  // minus sign.
  const std::pair<Real, const char*> cases[] = {{0, "0"},   {-0.0, "0"},        {7, "7"},           {1234, "1234"},
                                                {-3, "-3"}, {49.9999999, "50"}, {1e9, "1000000000"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(sb::wholeNumber(v), text) << v;
}

// ---- the per-frame rules ----

TEST(Controller, SpeedRampTakesSixStepsToItsLimit) {
  sbtest::Game g;  // the title room scrolls from its start
  ASSERT_DOUBLE_EQ(g.state().levelSpeed, -0.5);
  // Each step adds 0.2 to the scroll speed, from -0.5 to -1.7 in six steps. The last two rows ask
  // for more and must get nothing.
  const Real expected[] = {-0.7, -0.9, -1.1, -1.3, -1.5, -1.7, -1.7, -1.7};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    g.controller().speedCounter = 5;
    g.frame();
    // Adding 0.2 over and over is not exact in binary, so the comparison allows a tiny difference.
    EXPECT_NEAR(g.state().levelSpeed, expected[i], 1e-9) << "step " << i + 1;
    // A step taken uses up the counter. At the limit no step is taken, so from the seventh try the
    // counter stays at 5.
    EXPECT_EQ(g.controller().speedCounter, i < 6 ? 0 : 5) << "step " << i + 1;
  }
}

TEST(Controller, SpeedRampWantsExactlyFive) {
  struct Case {
    Real counter;
    Real speed;  // after a frame, from -0.5
  };
  const Case cases[] = {{4, -0.5}, {5, -0.7}, {6, -0.5}, {10, -0.5}};
  for (const Case& c : cases) {
    sbtest::Game g;
    g.controller().speedCounter = c.counter;
    // Three frames are run to show that a counter of 5 gives one step and not three: the first
    // frame sets it back to 0.
    g.frames(3);
    EXPECT_NEAR(g.state().levelSpeed, c.speed, 1e-9) << c.counter;
  }
  // Two pickups in one frame take the counter from 4 to 6: the ramp idles until the next room.
  sbtest::Game g;
  g.controller().speedCounter = 4;
  g.frame();
  // The ramp tests for exactly 5, so a counter that jumps from 4 to 6 has missed its chance, and
  // counting on to 7 does not bring it back.
  g.controller().speedCounter = 6;
  g.frame();
  g.controller().speedCounter += 1;
  g.frames(5);
  EXPECT_NEAR(g.state().levelSpeed, -0.5, 1e-9);
  // Entering a room, even the same one again, sets the counter to 0 and lets the ramp work again.
  g.world().gotoRoom("TitleScreen");
  g.frame();
  EXPECT_EQ(g.controller().speedCounter, 0);
}

TEST(Controller, DeveloperKeyAddsShardsAndSpeedInAnyRoom) {
  for (const char* room : {"TitleScreen", "Level4"}) {
    sbtest::Game g(room);
    const Real speed = g.state().levelSpeed;
    g.frame({sbtest::keyDown(eng::Key::S)});
    // This frame has no key event, so the key is still down. A rule that looked at the held key
    // would add 5 shards again and give 10.
    g.frame();  // held, not pressed again
    EXPECT_EQ(g.controller().shards, 5) << room;
    // The title room already scrolls and gains 0.1. Level4 waits at its start gate, so its speed
    // is expected to stay 0.
    EXPECT_NEAR(g.state().levelSpeed, room[0] == 'T' ? speed - 0.1 : 0, 1e-9) << room;
  }
}

TEST(Controller, RewardBecomesReadyAtZeroOrBelowAndRestartsAtFifty) {
  struct Case {
    Real toReward, ready;
    Real expectToReward, expectReady;
  };
  // The counter restarts at 50 however far it went below zero, so -3 gives 50 and not 47. Reaching
  // zero with a reward already waiting leaves one reward, as the flag does not count.
  const Case cases[] = {{1, 0, 1, 0}, {0, 0, 50, 1}, {-3, 0, 50, 1}, {-1, 1, 50, 1}, {49, 1, 49, 1}};
  for (const Case& c : cases) {
    sbtest::Game g;
    g.state().shardsToReward = c.toReward;
    g.state().reward_ready = c.ready;
    g.frame();
    EXPECT_EQ(g.state().shardsToReward, c.expectToReward) << c.toReward;
    EXPECT_EQ(g.state().reward_ready, c.expectReady) << c.toReward;
  }
}

TEST(Controller, HighScoreFollowsTheRunInLevelsOnly) {
  struct Case {
    const char* room;
    Real shards, before, after;
  };
  const Case cases[] = {{"Level2", 7, 5, 7}, {"Level2", 6, 5, 6}, {"Level2", 5, 5, 5},
                        {"Level2", 3, 5, 5}, {"Level8", 9, 0, 9}, {"TitleScreen", 9, 0, 0}};
  for (const Case& c : cases) {
    sbtest::Game g(c.room);
    // The sixth character tells the rooms apart: '2' or '8' for the levels and 'S' for
    // TitleScreen, where both scores stay 0.
    g.state().level2Highscore = c.room[5] == '2' ? c.before : 0;
    g.state().level8Highscore = c.room[5] == '8' ? c.before : 0;
    g.controller().shards = c.shards;
    g.frame();
    // For the title room this reads the level 2 score, which must still be 0 after a run of 9
    // shards.
    Real got = c.room[5] == '8' ? g.state().level8Highscore : g.state().level2Highscore;
    EXPECT_EQ(got, c.after) << c.room << " " << c.shards;
    if (c.room[0] == 'T') {
      for (Real GameState::*f :
           {&GameState::level1Highscore, &GameState::level2Highscore, &GameState::level8Highscore}) {
        EXPECT_EQ(g.state().*f, 0) << "the title room tracks nothing";
      }
    }
  }
}

TEST(Controller, PowerupCountsDownWhileRunningAndExpires) {
  struct Case {
    Real paused, active, timer;
    Real expectTimer;
    bool expired;
  };
  // The timer stops at 0 and does not go negative. Expiry needs a running power-up: with 1 frame
  // left it expires on reaching 0, and one that already stands at 0 expires at once.
  const Case cases[] = {
      {0, 1, 3, 2, false}, {0, 1, 1, 0, true}, {0, 1, 0, 0, true}, {1, 1, 1, 1, false},  // paused: it stands still
      {0, 0, 5, 4, false},  // not running: counts down but nothing expires
      {0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    sbtest::Game g;
    GameState& gs = g.state();
    // A power-up is held in every row, so the rows that do not expire can show that it is kept.
    gs.heldPowerup = PowerupKind::ShardVacuum;
    gs.shardVacuum = c.active;
    gs.powerupActive = c.active;
    gs.powerupTimer = c.timer;
    gs.paused = c.paused;
    g.frame();
    EXPECT_EQ(gs.powerupTimer, c.expectTimer) << c.paused << c.active << c.timer;
    // Both sides are true or false: the slot must be empty exactly when the row says that the
    // power-up expired.
    EXPECT_EQ(gs.heldPowerup == PowerupKind::None, c.expired) << c.paused << c.active << c.timer;
    if (c.expired) {
      EXPECT_EQ(gs.powerupActive, 0);
      EXPECT_EQ(gs.shardVacuum, 0);
    }
  }
}

TEST(Controller, DiceTimerRunsUnlessAVacuumOrBlasterIsHeld) {
  coretest::standIn("oPowerupDice");
  // Ten frames take the timer from 100 to 90. With a vacuum or a blaster in hand it stands still
  // at 100.
  const std::pair<PowerupKind, Real> cases[] = {{PowerupKind::None, 90},
                                                {PowerupKind::Sandbag, 90},
                                                {PowerupKind::ShardVacuum, 100},
                                                {PowerupKind::SparkBlaster, 100}};
  for (const auto& [held, timer] : cases) {
    sbtest::Game g;
    // The first wait in a new room is 100 frames, not the 120 that follow each roll.
    EXPECT_EQ(g.controller().powerUpDiceSpawnTimer, 100);
    g.state().heldPowerup = held;
    g.frames(10);
    EXPECT_EQ(g.controller().powerUpDiceSpawnTimer, timer) << static_cast<int>(held);
  }
}

TEST(Controller, ASureRollSpawnsOneDiceAndRollsComeEvery120Frames) {
  coretest::standIn("oPowerupDice");
  sbtest::Game g;
  // Clearing the level removes pickups and hazards that could change the streak or the shard count
  // during the frames that follow.
  coretest::isolate(g.world());
  g.state().shardStreak = 90;
  g.state().shardsSinceLastPowerup = 8;  // 2 + 90 + 8 percent: certain
  g.state().paused = 1;                  // the roll does not look at the pause
  // After 99 frames the timer has gone from 100 to 1, and the roll comes on the frame that takes
  // it to 0.
  g.frames(99);
  EXPECT_EQ(g.world().count(k::oPowerupDice), 0);
  EXPECT_EQ(g.controller().powerUpDiceSpawnTimer, 1);
  g.frame();
  EXPECT_EQ(g.world().count(k::oPowerupDice), 1);
  // Spawning a dice uses up the shards counted towards it, which brings the chance down again.
  EXPECT_EQ(g.state().shardsSinceLastPowerup, 0);
  EXPECT_EQ(g.controller().powerUpDiceSpawnTimer, 120);

  // A sure roll while a dice exists spawns nothing and keeps the count.
  g.state().shardsSinceLastPowerup = 8;
  g.frames(120);
  EXPECT_EQ(g.world().count(k::oPowerupDice), 1);
  EXPECT_EQ(g.state().shardsSinceLastPowerup, 8);
  // The timer starts over even when the roll spawned nothing, so a dice left lying delays the next
  // roll by another 120 frames.
  EXPECT_EQ(g.controller().powerUpDiceSpawnTimer, 120);
}

TEST(Controller, EscalationStagesFireOnceEachInOrder) {
  coretest::standIn("oSpikeBallBig");
  coretest::standIn("oUpdraft");
  coretest::standIn("oGhostSpikeball");
  struct Step {
    Real shards;
    Real stages;  // levelModifier after the frame
    int spawned;  // hazards added so far
  };
  struct Case {
    const char* room;
    const eng::KindRef* kind;
    std::vector<Step> steps;
  };
  // Level1 has stages at 25, 50 and 75 shards with one hazard each, and Level3 has a single one at
  // 10. Level6 has four, at 10, 15, 20 and 25, the last of which adds two, hence 4 stages but 5
  // hazards. The repeated 25 shows that staying on a threshold does not fire its stage again.
  const std::vector<Case> cases = {
      {"Level1",
       &k::oSpikeBallBig,
       {{24, 0, 0}, {25, 1, 1}, {25, 1, 1}, {49, 1, 1}, {50, 2, 2}, {75, 3, 3}, {200, 3, 3}}},
      {"Level1", &k::oSpikeBallBig, {{80, 3, 3}, {90, 3, 3}}},  // a jump fires every stage at once
      {"Level3", &k::oUpdraft, {{9, 0, 0}, {10, 1, 1}, {60, 1, 1}}},
      {"Level6", &k::oGhostSpikeball, {{10, 1, 1}, {15, 2, 2}, {20, 3, 3}, {25, 4, 5}, {99, 4, 5}}},
      {"Level6", &k::oGhostSpikeball, {{30, 4, 5}}},
      {"Level2", &k::oSpikeBallBig, {{100, 0, 0}}},
      {"Level8", &k::oGhostSpikeball, {{100, 0, 0}}},
  };
  for (const Case& c : cases) {
    sbtest::Game g(c.room);
    coretest::isolate(g.world());
    for (const Step& s : c.steps) {
      // The shard count is set directly, so a step can jump over several thresholds at once, as
      // the row from nothing to 80 does.
      g.controller().shards = s.shards;
      g.frame();
      EXPECT_EQ(g.controller().levelModifier, s.stages) << c.room << " at " << s.shards;
      EXPECT_EQ(g.world().count(*c.kind), s.spawned) << c.room << " at " << s.shards;
    }
    // A new room start begins the stages again.
    g.world().restartRoom();
    g.frame();
    EXPECT_EQ(g.controller().levelModifier, 0) << c.room;
  }
}

TEST(Controller, UpdraftStageStandsRightOfTheController) {
  coretest::standIn("oUpdraft");
  sbtest::Game g("Level3");
  coretest::isolate(g.world());
  g.controller().shards = 10;
  g.frame();
  eng::Entity* updraft = g.first(k::oUpdraft);
  // The pointer is null if the stage spawned nothing, so the test must stop here before it reads
  // the position.
  ASSERT_NE(updraft, nullptr);
  EXPECT_EQ(updraft->x, sb::controller(g.world())->x + 240);
}

TEST(Controller, ThirdSpikeBallAtExactlyTenWithTwoPlaced) {
  coretest::standIn("oSpikeBall");
  coretest::standIn("oShard");
  struct Case {
    const char* room;
    int spikeBalls;
    Real shards;
    bool extra;
  };
  // All three conditions must hold: the room is Level2, exactly two spike balls stand in it and
  // the run has exactly 10 shards. Each later row breaks one of them.
  const Case cases[] = {{"Level2", 2, 10, true},  {"Level2", 2, 9, false},  {"Level2", 2, 11, false},
                        {"Level2", 3, 10, false}, {"Level2", 1, 10, false}, {"Level6", 2, 10, false}};
  for (const Case& c : cases) {
    sbtest::Game g(c.room);
    coretest::isolate(g.world());
    // The level's own spike balls were cleared just above, so the count starts from the ones
    // placed here.
    for (int i = 0; i < c.spikeBalls; ++i) g.world().spawn(k::oSpikeBall, 600, 100);
    g.controller().shards = c.shards;
    g.frame();
    EXPECT_EQ(g.world().count(k::oSpikeBall), c.spikeBalls + (c.extra ? 1 : 0)) << c.room << c.shards;
    // The additional spike ball comes together with one shard, and neither appears without the
    // other.
    EXPECT_EQ(g.world().count(k::oShard), c.extra ? 1 : 0) << c.room << c.shards;
    // The shards stay at 10 during these frames, so only the changed count of spike balls keeps a
    // fourth from coming.
    g.frames(5);  // once per room: the count is 3 now
    EXPECT_EQ(g.world().count(k::oSpikeBall), c.spikeBalls + (c.extra ? 1 : 0)) << c.room << c.shards;
  }
}

// ---- room start and end ----

TEST(Controller, RoomStartBanksTheRunAndResetsIt) {
  sbtest::Game g("Level1");
  GameState& gs = g.state();
  g.controller().shards = 12;
  g.controller().speedCounter = 3;
  g.controller().levelModifier = 2;
  gs.shardVacuum = 1;
  gs.shardBank = 100;
  gs.shardStreak = 6;
  gs.heldPowerup = PowerupKind::SparkBlaster;
  gs.powerupActive = 1;
  gs.powerupTimer = 300;
  // The first eight save keys are the high scores of levels 1 to 8, which get 100 to 800.
  for (int n = 1; n <= 8; ++n) gs.*sb::saveKeys()[static_cast<std::size_t>(n - 1)].field = n * 100;
  g.world().gotoRoom("Level2");
  // This one frame ends Level1 and then starts Level2. The end saves and drops the power-up, and
  // the start banks the run as 100 + 12 and clears its counters.
  g.frame();
  EXPECT_EQ(gs.shardBank, 112);
  EXPECT_EQ(g.controller().shards, 0);
  EXPECT_EQ(g.controller().speedCounter, 0);
  EXPECT_EQ(g.controller().levelModifier, 0);
  EXPECT_EQ(gs.shardVacuum, 0);
  EXPECT_EQ(gs.paused, 1) << "the controller clears it, the new gate sets it again";
  EXPECT_EQ(gs.shardStreak, 6) << "the streak outlives the room";
  EXPECT_EQ(gs.heldPowerup, PowerupKind::None) << "the room end clears the power-up";
  EXPECT_EQ(gs.powerupActive, 0);
  EXPECT_EQ(gs.powerupTimer, 0);
  EXPECT_EQ(gs.highscoreTotal, 100 + 200 + 300 + 400 + 500 + 600 + 700) << "level 8 is not counted";
  EXPECT_NE(readFile(savePath(g)).find("Shard Bank=100\n"), std::string::npos)
      << "the room end saved before the next room start banked the run";
}

TEST(Controller, RoomStartPlaysTheRoomsMusicAndEndStopsAllSounds) {
  const std::pair<const char*, const char*> cases[] = {
      {"TitleScreen", "bgm_title"}, {"Level1", "bgm_balloon"},   {"Level2", "bgm_balloon_2"},
      {"Level3", "bgm_balloon_3"},  {"Level4", "bgm_balloon_4"}, {"Level5", "bgm_balloon_5"},
      {"Level6", "bgm_balloon_6"},  {"Level7", "bgm_balloon_7"}, {"Level8", "bgm_balloon_8"},
  };
  for (const auto& [room, track] : cases) {
    sbtest::Game g("Level1");
    // Taking the calls also empties the list, so those made when Level1 started are not mistaken
    // for the new room's.
    g.world().takeSoundCalls();
    g.world().gotoRoom(room);
    g.frame();
    const std::vector<eng::Call> calls = g.world().takeSoundCalls();
    const std::vector<std::string> names = coretest::callNames(calls);
    // The room end stops everything; the room start then loads and stops group 1 and plays the music.
    const auto end = std::find(names.begin(), names.end(), "stopAllSounds");
    ASSERT_NE(end, names.end()) << room;
    // The search goes on from the stop call, so a group load that came before it would not count.
    const auto start = std::find(end, names.end(), "loadAudioGroup");
    // Three entries must remain from here on, since the next two after start are read directly.
    ASSERT_GE(std::distance(start, names.end()), 3) << room;
    EXPECT_EQ(*(start + 1), "stopAudioGroup") << room;
    ASSERT_EQ(*(start + 2), "playSound") << room;
    // The names were copied from the calls in the same order, so an index into one list is valid
    // in the other.
    const eng::Call& play = calls[static_cast<std::size_t>(std::distance(names.begin(), start)) + 2];
    ASSERT_EQ(play.args.size(), 3u);
    EXPECT_EQ(std::get<std::string>(play.args[0]), track) << room;
    EXPECT_EQ(std::get<Real>(play.args[1]), 0) << room;
    EXPECT_EQ(std::get<bool>(play.args[2]), true) << room;
  }
}

// ---- ads ----

class FakeAds final : public eng::AdsClient {
 public:
  std::string status = "None";
  Real width = 320, height = 50;
  // The ads calls do nothing here because the world keeps its own record of them, which the tests
  // read through takeServiceCalls. The fake only has to answer the questions about status and
  // banner size.
  void init(const std::string&, const std::string&) override {}
  void useTestAds(bool, const std::string&) override {}
  void addBannerAt(const std::string&, int, Real, Real) override {}
  void removeBanner() override {}
  void moveBanner(Real, Real) override {}
  Real bannerWidth() override { return width; }
  Real bannerHeight() override { return height; }
  void loadRewardedVideo(const std::string&) override {}
  void showRewardedVideo() override {}
  std::string rewardedVideoStatus() override { return status; }
};

// A world with the fake ads client plugged in and ad ids of its own. Members are destroyed in
// reverse order, so the world, declared last, goes before the client it points to and the folder
// it uses.
struct AdGame {
  sbtest::TempDir dir;
  FakeAds ads;
  std::unique_ptr<eng::World> world;
  explicit AdGame(const char* room = "TitleScreen") {
    eng::WorldConfig config = app::baseConfig(sbtest::game());
    config.dataDir = dir.str();
    config.ads = &ads;
    world = std::make_unique<eng::World>(sbtest::game(), config);
    app::prepareWorld(*world);
    // The settings have to be filled in before launch, because the controller passes them to the
    // ads client as it starts.
    sb::AdSettings& s = world->context<sb::AdSettings>();
    s.adAppId = "app~0000000001";
    s.bannerUnitId = "banner/0000000002";
    s.rewardedUnitId = "rewarded/0000000003";
    s.testDeviceIds = {"AAAA", "BBBB"};
    world->setDisplaySize(1136, 640);
    // The launch always goes through the title room and only then on to the room asked for, so the
    // start-up calls are the same for every test.
    world->launch("TitleScreen");
    if (std::string(room) != "TitleScreen") {
      world->gotoRoom(room);
      // This carries out the room change without running a frame, so a test can count frames from
      // its own first one.
      world->applyPendingRoomChange();
    }
  }
  // The controller's data is dereferenced unchecked, which holds because the constructor has
  // already launched a room that has a controller.
  sb::Controller::Data& c() { return *sb::controllerData(*world); }
};

TEST(ControllerAds, StartUpAndRoomStartCallsInOrder) {
  AdGame g;
  std::vector<eng::Call> calls;
  for (const eng::Call& call : g.world->takeServiceCalls()) {
    // Only the ads calls that belong to the order under test are kept, so other recorded calls do
    // not disturb the comparison.
    if (call.name == "init" || call.name == "useTestAds" || call.name == "loadRewardedVideo" ||
        call.name == "addBannerAt" || call.name == "removeBanner") {
      calls.push_back(call);
    }
  }
  const std::vector<std::string> names = coretest::callNames(calls);
  // useTestAds comes twice because it is called once for each of the two test devices.
  const std::vector<std::string> expected = {"init", "useTestAds", "useTestAds", "loadRewardedVideo", "addBannerAt"};
  ASSERT_EQ(names, expected);
  EXPECT_EQ(calls[0].args, (eng::ValueList{std::string("banner/0000000002"), std::string("app~0000000001")}));
  EXPECT_EQ(calls[1].args, (eng::ValueList{true, std::string("AAAA")}));
  EXPECT_EQ(calls[2].args, (eng::ValueList{true, std::string("BBBB")}));
  EXPECT_EQ(calls[3].args, (eng::ValueList{std::string("rewarded/0000000003")}));
  eng::Entity* c = sb::controller(*g.world);
  ASSERT_NE(c, nullptr);
  // The title room's banner is first placed at the controller's own position; a later load message
  // moves it to its final place.
  EXPECT_EQ(calls[4].args, (eng::ValueList{std::string("banner/0000000002"), Real(1), c->x, c->y}));
  EXPECT_EQ(g.c().app_id, "app~0000000001");
  EXPECT_EQ(g.c().rewarded_id, "rewarded/0000000003");

  // Every other room removes the banner.
  g.world->gotoRoom("Level5");
  // The room change is carried out within this frame, and so is the banner's removal.
  g.world->frame();
  const std::vector<eng::Call> later = g.world->takeServiceCalls();
  EXPECT_EQ(countCalls(later, "removeBanner"), 1);
  EXPECT_EQ(countCalls(later, "addBannerAt"), 0);
}

TEST(ControllerAds, StatusPollAndTheLevelSixLoad) {
  struct Case {
    const char* room;
    const char* status;
    Real loaded;
    int loadsPerFrame;
  };
  // Level6 asks for a video in every frame in which none is ready, so two frames give two loads.
  // The other rooms ask for none here, whatever the status is.
  const Case cases[] = {
      {"Level6", "None", 0, 1}, {"Level6", "Ready", 1, 0}, {"Level2", "None", 0, 0}, {"TitleScreen", "Ready", 1, 0}};
  for (const Case& c : cases) {
    AdGame g(c.room);
    g.ads.status = c.status;
    // Start-up has already asked for a video once, and that call must not be counted.
    g.world->takeServiceCalls();
    g.world->frame();
    g.world->frame();
    const std::vector<eng::Call> calls = g.world->takeServiceCalls();
    EXPECT_EQ(g.c().rewarded_loaded, c.loaded) << c.room << c.status;
    EXPECT_EQ(countCalls(calls, "rewardedVideoStatus"), 2) << c.room << c.status;
    EXPECT_EQ(countCalls(calls, "loadRewardedVideo"), 2 * c.loadsPerFrame) << c.room << c.status;
  }
}

// Builds a message as the ads service would post it. Fields that a message type does not use do no
// harm, so loaded can be left at 0 for those that are not about loading.
eng::ServiceEvent adMessage(Real id, const std::string& type, Real loaded = 0) {
  eng::ServiceEvent e;
  e.fields["id"] = id;
  e.fields["type"] = type;
  e.fields["loaded"] = loaded;
  return e;
}

TEST(ControllerAds, MessagesMoveTheBannerAndPayTheReward) {
  coretest::standIn("oWatchAd");
  {  // a loaded banner goes to the bottom centre of the display
    AdGame g;
    g.world->takeServiceCalls();
    // Only the first of these three may move the banner: the second says that nothing was loaded
    // and the third has another id.
    g.world->post(adMessage(9817, "banner_load", 1));
    g.world->post(adMessage(9817, "banner_load", 0));
    g.world->post(adMessage(1234, "banner_load", 1));
    g.world->frame();
    const std::vector<eng::Call> calls = g.world->takeServiceCalls();
    ASSERT_EQ(countCalls(calls, "moveBanner"), 1);
    // The banner is 320 by 50 and the display 1136 by 640, so it goes to x = 568 - 160 = 408 and y
    // = 590.
    EXPECT_EQ(findCall(calls, "moveBanner")->args, (eng::ValueList{Real(1136 / 2 - 160), Real(640 - 50)}));
  }
  {  // a watched video with a reward waiting
    AdGame g;
    GameState& gs = sb::gameState(*g.world);
    gs.reward_ready = 1;
    gs.shardsToReward = 12;
    gs.shardBank = 5;
    g.c().rewarded_loaded = 1;
    g.world->takeServiceCalls();
    g.world->post(adMessage(9817, "rewardedvideo_watched"));
    g.world->frame();
    // The reward is 50 shards on top of the 5 already in the bank.
    EXPECT_EQ(gs.shardBank, 55);
    EXPECT_EQ(gs.totalAdsWatched, 1);
    EXPECT_EQ(gs.reward_ready, 0);
    // Claiming the reward starts the count over from 50, and the 12 still to go are forgotten.
    EXPECT_EQ(gs.shardsToReward, 50);
    EXPECT_EQ(gs.adWatched, 1);
    EXPECT_EQ(g.c().rewarded_viewed, 1);
    EXPECT_EQ(g.c().rewarded_loaded, 0);
    // A video can be shown once, so the next one is asked for as soon as this one has been
    // watched.
    EXPECT_EQ(countCalls(g.world->takeServiceCalls(), "loadRewardedVideo"), 1);
  }
  {  // watched with no reward ready; a message of another id changes nothing
    AdGame g;
    GameState& gs = sb::gameState(*g.world);
    g.world->post(adMessage(9816, "rewardedvideo_watched"));
    g.world->frame();
    EXPECT_EQ(gs.totalAdsWatched, 0);
    g.world->post(adMessage(9817, "rewardedvideo_watched"));
    g.world->frame();
    EXPECT_EQ(gs.totalAdsWatched, 1);
    // The video is counted either way, but shards are paid only when a reward was ready.
    EXPECT_EQ(gs.shardBank, 0);
    EXPECT_EQ(gs.adWatched, 1);
  }
  {  // a loaded video makes one watch-ad button in the title room, none in a level
    AdGame g;
    g.world->post(adMessage(9817, "rewardedvideo_adloaded"));
    g.world->frame();
    // The second message arrives while the button is already there, and must not add another.
    g.world->post(adMessage(9817, "rewardedvideo_adloaded"));
    g.world->frame();
    EXPECT_EQ(g.c().rewarded_loaded, 1);
    // The test has to stop here if there is no button, since the lines below read its position.
    ASSERT_EQ(g.world->count(k::oWatchAd), 1);
    EXPECT_EQ(g.world->first(k::oWatchAd)->x, sb::controller(*g.world)->x + 16);
    EXPECT_EQ(g.world->first(k::oWatchAd)->y, 224);
    AdGame level("Level2");
    level.world->post(adMessage(9817, "rewardedvideo_adloaded"));
    level.world->frame();
    // In a level the loaded video is still noted, though no button is made for it.
    EXPECT_EQ(level.c().rewarded_loaded, 1);
    EXPECT_EQ(level.world->count(k::oWatchAd), 0);
  }
}

// A typo in a kind's name fails at start-up with one line naming it, rather
// than spawning nothing or losing a contact in play.
TEST(KindNames, EveryConstantNamesARegisteredKindAndEveryKindHasAConstant) {
  // Builds a registry with a plain behaviour under every name that has a constant, less one name
  // or plus one, so each kind of mismatch can be tested without touching the game's own registry.
  auto registry = [](const std::string& leaveOut, const std::string& extra) {
    auto all = std::make_unique<eng::Kinds>();
    for (const eng::KindRef* kind : sb::k::kAll) {
      if (kind->name() != leaveOut) all->add<eng::Behaviour>(kind->name());
    }
    if (!extra.empty()) all->add<eng::Behaviour>(extra.c_str());
    return all;
  };
  EXPECT_EQ(sb::checkKindNames(*registry("", "")), "");
  // A kind that is named but not registered is reported by its name, and so is the opposite case
  // below.
  EXPECT_EQ(sb::checkKindNames(*registry("oShard", "")), "kind oShard is named but not registered");
  EXPECT_EQ(sb::checkKindNames(*registry("", "oShrad")),
            "kind oShrad is registered without a constant in core/kind_names.h");
  sbtest::ensureGame();
  // Only this half of the check is asked of the real registry, so a registered kind without a
  // constant would not fail here.
  EXPECT_EQ(sb::checkKindNames(sbtest::game().kinds).find("is named but not registered"), std::string::npos)
      << "the game registers every kind it names";
}

}  // namespace
