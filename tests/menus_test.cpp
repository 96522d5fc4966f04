// The title room: level buttons and their opening rules, the unlock flash,
// the title balloon's hidden taps, the shard bank, quit, the tap-and-tilt hint
// of the levels, and the records and statistics panels.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/numbers.h"
#include "core_support.h"
#include "engine/assets.h"
#include "engine/draw.h"
#include "menus/level_buttons.h"
#include "menus/panels.h"
#include "menus/tap_tilt.h"
#include "menus/title_buttons.h"
#include "test_support.h"

namespace {

using eng::Real;
using sb::GameState;
namespace k = sb::k;

// ---- helpers ----

using sbtest::readFile;
using sbtest::writeFile;

// The path comes from the game's own storage, so it follows whichever data folder that game was
// started with.
std::string savePath(sbtest::Game& g) { return g.world().storage().pathOf("PLX.sav"); }

// Counts whole writes of "PLX.sav" in a folder: the file is replaced by a
// rename when it is saved (or, were it written in place, closed after writing).
class SaveWatch {
 public:
  // Non-blocking mode matters: saves() reads until nothing is left, and a blocking descriptor
  // would hang the test on the last read. Create the watch after any writeFile() to the same
  // folder, or the test's own write is counted as a save.
  explicit SaveWatch(const std::string& dir) {
    fd_ = inotify_init1(IN_NONBLOCK);
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  // Closing the inotify descriptor also drops the watch added to it.
  ~SaveWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns its descriptor; a copy would close the same number a second time.
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;
  // Tests assert this first: with a descriptor of -1 each read fails, saves() returns 0, and an
  // expectation of no saves would pass without having watched anything.
  bool ok() const { return fd_ >= 0; }
  // Saves since the last call.
  int saves() {
    int n = 0;
    // The events are read in place through a pointer cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t len = read(fd_, buf, sizeof buf);
      // Once the queue is drained, a non-blocking read returns -1, which ends the loop. Reading an
      // event removes it, so the next call starts from zero.
      if (len <= 0) break;
      // One read can deliver several events of different lengths, so the loop walks them by size
      // and not by index.
      for (char* p = buf; p < buf + len;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        // The name is checked because a temporary file closed in the same folder also raises an
        // event, under its own name. The kernel merges identical neighbouring events, but each
        // rename carries its own cookie, so three saves in a row still read as three. An event
        // without a name has len 0 and must not have its name read.
        if (ev->len > 0 && std::string(ev->name) == "PLX.sav") ++n;
        // The record is the fixed header plus len bytes of name; len already includes the padding
        // zeros after the name.
        p += sizeof(inotify_event) + ev->len;
      }
    }
    return n;
  }

 private:
  int fd_ = -1;
};

// Counts in the list it is given, so the result covers the time since the sound calls were last
// taken. It expects the first argument of a playSound call to be a string; std::get throws
// otherwise.
int countSound(const std::vector<eng::Call>& calls, const std::string& sound) {
  int n = 0;
  for (const eng::Call& c : calls) {
    if (c.name == "playSound" && !c.args.empty() && std::get<std::string>(c.args[0]) == sound) ++n;
  }
  return n;
}

// Keeps the order in which the world visits the entities. The pointers refer to live entities, so
// use them before running further frames that could remove one.
std::vector<eng::Entity*> all(eng::World& w, eng::KindId kind) {
  std::vector<eng::Entity*> out;
  w.forEach(kind, [&](eng::Entity& e) { out.push_back(&e); });
  return out;
}

// Both the string and the command are copies, so a Text stays usable after the next frame has been
// drawn.
struct Text {
  Real x, y;
  std::string text;
  eng::DrawCommand command;
};

// Overlay text and ordinary room text are kept apart: the shard bank's message is found with
// overlay set to true, the panel rows and the hint's words with the default.
std::vector<Text> texts(const eng::World& w, bool overlay = false) {
  std::vector<Text> out;
  const eng::DrawList& list = w.drawList();
  for (const eng::DrawCommand& c : list.commands) {
    if (c.type == eng::DrawCommand::Type::Text && c.overlay == overlay)
      out.push_back({c.x, c.y, std::string(list.text(c)), c});
  }
  return out;
}

// The index in the draw list of the first command matching `match`, or -1.
template <class F>
int findCommand(const eng::World& w, F&& match, int from = 0) {
  // Commands are stored in drawing order, so comparing two returned indices tells which shape lies
  // over the other. The start index is inclusive and lets a search go on from an earlier match.
  const auto& cs = w.drawList().commands;
  for (int i = from; i < static_cast<int>(cs.size()); ++i) {
    if (match(cs[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

auto rectAt(Real x1, Real y1, Real x2, Real y2, bool outline, eng::Rgba colour, bool overlay = false) {
  // Captures by value, because the predicate is used after the arguments of rectAt() are gone. The
  // overlay and outline flags must match too, so a filled box is not mistaken for the outline with
  // the same corners.
  return [=](const eng::DrawCommand& c) {
    return c.type == eng::DrawCommand::Type::Rect && c.overlay == overlay && c.outline == outline &&
           c.colour == colour && eng::eq(c.x, x1) && eng::eq(c.y, y1) && eng::eq(c.x2, x2) && eng::eq(c.y2, y2);
  };
}

auto spriteOf(const char* name) {
  // The name is looked up once here, and the predicate then compares ids.
  const eng::SpriteId s = sbtest::game().assets.spriteId(name);
  return [s](const eng::DrawCommand& c) { return c.type == eng::DrawCommand::Type::Sprite && c.sprite == s; };
}

// Indexed by level - 1, so kButtons[level - 1] pairs with kFlags[level - 1] for levels 1 to 7.
// Keep both in level order.
const eng::KindRef* const kButtons[] = {&k::oLevelOneButton,   &k::oLevelTwoButton,  &k::oLevelThreeButton,
                                        &k::oLevelFourButton,  &k::oLevelFiveButton, &k::oLevelSixButton,
                                        &k::oLevelSevenButton, &k::oLevelEightButton};

// Indexed by level - 1. Level 1 has a null entry because it has no flag to open, so loops over the
// table test the pointer before using it. Level 8 has no entry: its button follows level 6's flag.
Real GameState::*const kFlags[] = {nullptr,
                                   &GameState::level2Unlocked,
                                   &GameState::level3Unlocked,
                                   &GameState::level4Unlocked,
                                   &GameState::level5Unlocked,
                                   &GameState::level6Unlocked,
                                   &GameState::level7Unlocked};

// Leaves the title room and comes back: the buttons test their rules again.
void reenterTitle(sbtest::Game& g) {
  // A frame runs after each gotoRoom(), so that Level1 is really entered before the title room is
  // asked for again. The title room's steps have not run yet on return; tests that read button
  // faces run one more frame first.
  g.world().gotoRoom("Level1");
  g.frame();
  g.world().gotoRoom("TitleScreen");
  g.frame();
}

// ---- opening rules ----

struct Set {
  // A pointer to a GameState member, so that a table row can name the field it changes; it is
  // applied with state.*field = value.
  Real GameState::*field;
  Real value;
};

// One row of the rules table: the fields to set in a new game, and exactly which levels must then
// be open. Levels missing from the set must stay shut.
struct OpeningCase {
  const char* what;
  std::vector<Set> set;
  std::set<int> opens;  // levels 2 to 7 whose flag is set afterwards
};

TEST(LevelButtons, OpeningRulesAreTestedAtTheTitleRoomStart) {
  using G = GameState;
  // Most rows come in pairs on both sides of a threshold. The total of the high scores is not set
  // by hand but follows from the single scores: 49 in level 4 and 51 in level 1 make 100, which
  // leaves level 5 shut, while 49 and 52 make 101 and open it. The row with 49, 29 and 29 reaches
  // 107. With 48 in level 4, neither 100000 shards nor a high total opens level 5.
  const OpeningCase cases[] = {
      {"nothing yet", {}, {}},
      {"100 shards and a level-1 best of 23", {{&G::totalShardsCollected, 100}, {&G::level1Highscore, 23}}, {}},
      {"101 shards", {{&G::totalShardsCollected, 101}}, {2}},
      {"level-1 best of 24", {{&G::level1Highscore, 24}}, {2}},
      {"250 shards", {{&G::totalShardsCollected, 250}}, {2}},
      {"251 shards", {{&G::totalShardsCollected, 251}}, {2, 3}},
      {"level-2 best of 28", {{&G::level2Highscore, 28}}, {}},
      {"level-2 best of 29", {{&G::level2Highscore, 29}}, {3}},
      {"500 shards", {{&G::totalShardsCollected, 500}}, {2, 3}},
      {"501 shards", {{&G::totalShardsCollected, 501}}, {2, 3, 4}},
      {"level-3 best of 28", {{&G::level3Highscore, 28}}, {}},
      {"level-3 best of 29", {{&G::level3Highscore, 29}}, {4}},
      {"level-4 best of 49 alone", {{&G::level4Highscore, 49}}, {}},
      {"level-4 best of 49 and 1000 shards",
       {{&G::level4Highscore, 49}, {&G::totalShardsCollected, 1000}, {&G::level1Highscore, 51}},
       {2, 3, 4}},
      {"level-4 best of 49 and 1001 shards",
       {{&G::level4Highscore, 49}, {&G::totalShardsCollected, 1001}},
       {2, 3, 4, 5}},
      {"level-4 best of 49 and a total of 101", {{&G::level4Highscore, 49}, {&G::level1Highscore, 52}}, {2, 5}},
      {"level-4 best of 49 and a total of 107 from levels 2 and 3",
       {{&G::level4Highscore, 49}, {&G::level2Highscore, 29}, {&G::level3Highscore, 29}},
       {3, 4, 5}},
      {"level-4 best of 48, any shards and total",
       {{&G::level4Highscore, 48}, {&G::totalShardsCollected, 100000}, {&G::level1Highscore, 500}},
       {2, 3, 4, 7}},
      {"the soul scope", {{&G::soulScopeObtained, 1}}, {6}},
      {"10000 shards", {{&G::totalShardsCollected, 10000}}, {2, 3, 4}},
      {"10001 shards", {{&G::totalShardsCollected, 10001}}, {2, 3, 4, 7}},
      {"level-6 best of 48", {{&G::level6Highscore, 48}}, {}},
      {"level-6 best of 49", {{&G::level6Highscore, 49}}, {7}},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game for each row, because an opened flag stays set and would leak into the next row.
    sbtest::Game g;
    for (const Set& s : c.set) g.state().*s.field = s.value;
    // The game starts in the title room, whose room start ran before the fields above were set.
    // Going out to Level1 and back makes the rules run again on the new values.
    g.world().gotoRoom("Level1");
    g.frame();
    for (int level = 2; level <= 7; ++level) {
      EXPECT_EQ(g.state().*kFlags[level - 1], 0) << "level " << level << " opens only in the title room";
    }
    // Drops the sounds made so far, so the count below covers this one entry to the title room.
    g.world().takeSoundCalls();
    g.world().gotoRoom("TitleScreen");
    g.frame();

    for (int level = 2; level <= 7; ++level) {
      EXPECT_EQ(g.state().*kFlags[level - 1], c.opens.count(level) ? 1 : 0) << "level " << level;
    }
    EXPECT_EQ(g.state().level8Unlocked, 0) << "no rule sets level 8's own flag";

    // One flash and one unlock sound per opened flag, each over the button
    // of a level that just opened.
    const std::vector<eng::Entity*> flashes = all(g.world(), k::oLevelUnlockButton);
    EXPECT_EQ(flashes.size(), c.opens.size());
    EXPECT_EQ(countSound(g.world().soundCalls(), "snd_unlock"), static_cast<int>(c.opens.size()));
    for (const eng::Entity* f : flashes) {
      int over = 0;
      for (int level = 2; level <= 8; ++level) {
        const eng::Entity* b = g.first(*kButtons[level - 1]);
        ASSERT_NE(b, nullptr);
        // Level 8 has no flag of its own to look up, so its button counts as opened when level 6
        // is in the set. That lets the flash for level 6's flag stand over either of the two
        // buttons.
        const bool opened = c.opens.count(level == 8 ? 6 : level) > 0;
        if (opened && eng::eq(b->x, f->x) && eng::eq(b->y, f->y)) over = level;
      }
      EXPECT_NE(over, 0) << "a flash at (" << f->x << ", " << f->y << ") over no opened button";
    }
  }
}

TEST(LevelButtons, ASaveWithOneHundredAndOneShardsOpensLevelTwoWithAFlashAndASound) {
  sbtest::TempDir dir;
  // The order is write, watch, start: the save must exist before the game loads it, and the watch
  // must begin after this write but before the game's first save.
  writeFile(dir.file("PLX.sav"), "[Stats]\nTotal Shards Collected=101\n");
  SaveWatch watch(dir.str());
  ASSERT_TRUE(watch.ok());
  sbtest::Game g("TitleScreen", 1, dir.str());

  // No frame has been run yet: starting the game in the title room is enough to load the save and
  // apply the rules.
  EXPECT_EQ(g.state().level2Unlocked, 1);
  EXPECT_EQ(g.state().level3Unlocked, 0);
  const std::vector<eng::Entity*> flashes = all(g.world(), k::oLevelUnlockButton);
  ASSERT_EQ(flashes.size(), 1u);
  const eng::Entity* two = g.first(k::oLevelTwoButton);
  EXPECT_EQ(flashes[0]->x, two->x);
  EXPECT_EQ(flashes[0]->y, two->y);
  // The buttons stand at depth -5; the lower number puts the flash in front of them.
  EXPECT_EQ(flashes[0]->depth, -20);
  const std::vector<eng::Call>& sounds = g.world().soundCalls();
  const auto unlock = std::find_if(sounds.begin(), sounds.end(), [](const eng::Call& c) {
    return c.name == "playSound" && std::get<std::string>(c.args[0]) == "snd_unlock";
  });
  ASSERT_NE(unlock, sounds.end());
  EXPECT_EQ(std::get<Real>(unlock->args[1]), 1) << "priority";
  EXPECT_EQ(std::get<bool>(unlock->args[2]), false) << "no loop";
  // Opening the flag wrote the file once. The text read next proves that the write came after the
  // flag was set.
  EXPECT_EQ(watch.saves(), 1);
  EXPECT_NE(readFile(dir.file("PLX.sav")).find("Level 2 Unlocked=1\n"), std::string::npos);

  // The first step shows the open face; the flash fades in over it.
  g.frame();
  // The face is chosen in the button's step and not at the room start, hence the frame run before
  // this check.
  EXPECT_EQ(two->frame, 2);
  EXPECT_EQ(two->alpha, 1);
}

TEST(LevelButtons, SeveralUnlocksAtOneRoomStartSaveOnceEach) {
  sbtest::TempDir dir;
  // 600 shards pass the thresholds of 101, 251 and 501 at once. Level 5 stays shut, since shards
  // count for it only together with a level-4 best of 49.
  writeFile(dir.file("PLX.sav"), "[Stats]\nTotal Shards Collected=600\n");
  {
    // The inner scope ends the first game and its watch before the second launch reads the same
    // folder.
    SaveWatch watch(dir.str());
    ASSERT_TRUE(watch.ok());
    sbtest::Game g("TitleScreen", 1, dir.str());
    EXPECT_EQ(g.state().level2Unlocked, 1);
    EXPECT_EQ(g.state().level3Unlocked, 1);
    EXPECT_EQ(g.state().level4Unlocked, 1);
    EXPECT_EQ(g.world().count(k::oLevelUnlockButton), 3);
    EXPECT_EQ(countSound(g.world().soundCalls(), "snd_unlock"), 3);
    // Reading the count also resets it, so the check after the five frames below sees just the
    // saves made during them.
    EXPECT_EQ(watch.saves(), 3);
    const std::string text = readFile(dir.file("PLX.sav"));
    for (const char* key : {"Level 2 Unlocked=1\n", "Level 3 Unlocked=1\n", "Level 4 Unlocked=1\n",
                            "Level 5 Unlocked=0\n", "Total Shards Collected=600\n"}) {
      EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    g.frames(5);
    EXPECT_EQ(watch.saves(), 0) << "the title room saves nothing while it stands";
  }
  // The next launch finds the levels open: nothing flashes and nothing is saved.
  SaveWatch watch(dir.str());
  sbtest::Game again("TitleScreen", 1, dir.str());
  EXPECT_EQ(again.state().level4Unlocked, 1);
  EXPECT_EQ(again.world().count(k::oLevelUnlockButton), 0);
  EXPECT_EQ(countSound(again.world().soundCalls(), "snd_unlock"), 0);
  EXPECT_EQ(watch.saves(), 0);
}

TEST(LevelButtons, LevelSixAndEightOpenTogetherWithOneFlashOverTheFirstOfThem) {
  sbtest::Game g;
  // The soul scope opens a single flag, level6Unlocked, and both buttons test that flag.
  g.state().soulScopeObtained = 1;
  reenterTitle(g);
  EXPECT_EQ(g.state().level6Unlocked, 1);
  EXPECT_EQ(g.state().level8Unlocked, 0);
  const std::vector<eng::Entity*> flashes = all(g.world(), k::oLevelUnlockButton);
  ASSERT_EQ(flashes.size(), 1u);
  const eng::Entity* six = g.first(k::oLevelSixButton);
  const eng::Entity* eight = g.first(k::oLevelEightButton);
  // The level 6 button is placed first, so its room start runs first.
  ASSERT_LT(six->id(), eight->id());
  EXPECT_EQ(flashes[0]->x, six->x);
  EXPECT_EQ(flashes[0]->y, six->y);
  g.frame();
  EXPECT_EQ(six->frame, 6);
  // Level 8 shows its open face although level8Unlocked is still 0.
  EXPECT_EQ(eight->frame, 7);
  EXPECT_EQ(eight->alpha, 1);

  // Open for good: the next entry neither flashes nor closes them.
  g.state().soulScopeObtained = 0;
  reenterTitle(g);
  EXPECT_EQ(g.world().count(k::oLevelUnlockButton), 0);
  g.frame();
  EXPECT_EQ(g.first(k::oLevelEightButton)->frame, 7);
  EXPECT_EQ(g.first(k::oLevelSixButton)->frame, 6);
}

// ---- faces and taps ----

struct Face {
  // What a button looks like locked and open, and the room it leads to.
  const eng::KindRef* kind;
  Real lockedAlpha;
  Real openFrame;
  const char* room;
};

// Levels 2 and 3 show a locked face (alpha 1); levels 4 to 8 are invisible until opened (alpha 0).
// The open frame is the level number except for the last two, where level 7 uses frame 8 and level
// 8 uses frame 7.
const Face kFaces[] = {
    {&k::oLevelTwoButton, 1, 2, "Level2"},   {&k::oLevelThreeButton, 1, 3, "Level3"},
    {&k::oLevelFourButton, 0, 4, "Level4"},  {&k::oLevelFiveButton, 0, 5, "Level5"},
    {&k::oLevelSixButton, 0, 6, "Level6"},   {&k::oLevelSevenButton, 0, 8, "Level7"},
    {&k::oLevelEightButton, 0, 7, "Level8"},
};

TEST(LevelButtons, AFreshSaveShowsLevelOneOpenAndTheRestLocked) {
  sbtest::Game g;
  // The locked faces and alphas are read after a step, because the step is what sets them.
  g.frame();
  const eng::Entity* one = g.first(k::oLevelOneButton);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->frame, 1) << "its placement gives it its open face";
  EXPECT_EQ(one->alpha, 1);
  EXPECT_EQ(one->depth, -5);
  for (const Face& f : kFaces) {
    SCOPED_TRACE(f.kind->name());
    const eng::Entity* b = g.first(*f.kind);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->frame, 0) << "the locked face";
    EXPECT_EQ(b->alpha, f.lockedAlpha);
    EXPECT_EQ(b->depth, -5);
  }
  EXPECT_EQ(g.world().count(k::oLevelUnlockButton), 0);

  // Flags opened any other way show on the next step.
  for (Real GameState::*flag : kFlags) {
    if (flag) g.state().*flag = 1;
  }
  g.frame();
  for (const Face& f : kFaces) {
    SCOPED_TRACE(f.kind->name());
    const eng::Entity* b = g.first(*f.kind);
    EXPECT_EQ(b->frame, f.openFrame);
    EXPECT_EQ(b->alpha, 1);
  }
  EXPECT_EQ(g.first(k::oLevelOneButton)->frame, 1);
}

TEST(LevelButtons, ALockedButtonIgnoresTapsAndAnOpenOneGoesToItsLevel) {
  for (const Face& f : kFaces) {
    SCOPED_TRACE(f.kind->name());
    // A new game for each button, since the second tap leaves the title room.
    sbtest::Game g;
    g.frame();
    g.tapOn(*f.kind);
    EXPECT_EQ(g.world().roomName(), "TitleScreen") << "locked, seen or not";
    for (Real GameState::*flag : kFlags) {
      if (flag) g.state().*flag = 1;
    }
    // Gives the button a step to notice the flag before it is tapped.
    g.frame();
    g.tapOn(*f.kind);
    EXPECT_EQ(g.world().roomName(), f.room);
  }
  sbtest::Game g;
  // Tapped with no frame run before and no flag set.
  g.tapOn(k::oLevelOneButton);
  EXPECT_EQ(g.world().roomName(), "Level1") << "level 1 is always open";
}

// A tap on a locked button that can be seen buzzes and says for a moment what
// opens the level; a hidden one keeps its level a secret, an open one says
// nothing.
TEST(LevelButtons, ATapOnALockedButtonSaysWhatOpensItForAMoment) {
  // One button to tap, and the note expected from it.
  struct Case {
    const eng::KindRef* button;
    bool unlocked;
    const char* says;  // nullptr: no note
  };
  const Case cases[] = {
      {&k::oLevelTwoButton, false, "Level 2: Score 24 in level 1, or collect 101 shards"},
      {&k::oLevelThreeButton, false, "Level 3: Score 29 in level 2, or collect 251 shards"},
      {&k::oLevelFourButton, false, nullptr},  // not shown while locked
      {&k::oLevelSevenButton, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->name());
    sbtest::Game g;
    g.frame();
    // Forgets earlier sounds, so the buzz counted below belongs to this tap.
    g.world().takeSoundCalls();
    g.tapOn(*c.button);
    EXPECT_EQ(g.world().roomName(), "TitleScreen");
    // Taken from the frame of the tap itself, so the note must already be drawn there.
    const std::vector<coretest::Text> shown = coretest::texts(g.world());
    int buzzes = 0;
    for (const eng::Call& call : g.world().takeSoundCalls()) {
      buzzes += call.name == "playSound" && std::get<std::string>(call.args[0]) == "snd_locked";
    }
    if (!c.says) {
      EXPECT_EQ(buzzes, 0);
      EXPECT_EQ(g.world().count(k::oLockedNote), 0);
      // The checks on the note's lifetime make sense only for a button that shows one.
      continue;
    }
    EXPECT_EQ(buzzes, 1);
    EXPECT_NE(coretest::findText(shown, c.says), nullptr);
    // A second tap shows one note, afresh; it goes after its time.
    g.frames(100);
    g.tapOn(*c.button);
    EXPECT_EQ(g.world().count(k::oLockedNote), 1);
    g.frames(sb::kLockedNoteFrames - 2);
    EXPECT_NE(coretest::findText(coretest::texts(g.world()), c.says), nullptr) << "still there";
    g.frames(3);
    EXPECT_EQ(coretest::findText(coretest::texts(g.world()), c.says), nullptr) << "gone";
  }
}

// The words agree with the rules: each number of shards a note names is the
// first total that opens the level on its own, and each score the first
// score that does.
TEST(LevelButtons, TheWordsOfEachRuleNameItsThresholds) {
  using G = GameState;
  // A level, the one field that opens it alone, and the threshold as the note words it.
  struct Case {
    int level;
    Real G::*field;
    Real named;  // as the note says it
  };
  const Case cases[] = {
      {2, &G::totalShardsCollected, 101},   {2, &G::level1Highscore, 24},       {3, &G::totalShardsCollected, 251},
      {3, &G::level2Highscore, 29},         {4, &G::totalShardsCollected, 501}, {4, &G::level3Highscore, 29},
      {7, &G::totalShardsCollected, 10001}, {7, &G::level6Highscore, 49},
  };
  for (const Case& c : cases) {
    // Works on the rule object directly, without a game: the same rule gives both the test and the
    // words.
    const sb::LevelRule& r = sb::levelRule(c.level);
    const std::string words = r.howToOpen;
    SCOPED_TRACE(words);
    EXPECT_NE(words.find(sb::wholeNumber(c.named)), std::string::npos);
    // One field is changed in a default state, so no other condition can open the level. For level
    // 2, 100 shards must fail and 101 must pass.
    G gs;
    gs.*c.field = c.named - 1;
    EXPECT_FALSE(r.opens(gs));
    gs.*c.field = c.named;
    EXPECT_TRUE(r.opens(gs));
  }
  // Level 5 needs two things at once, so it does not fit the table: 49 in level 4, plus either
  // 1001 shards or a total of 101.
  G five;
  five.level4Highscore = 49;
  five.totalShardsCollected = 1001;
  EXPECT_TRUE(sb::levelRule(5).opens(five));
  EXPECT_NE(std::string(sb::levelRule(5).howToOpen).find("1001"), std::string::npos);
  // Back to 1000 shards, one short, so that the total alone decides. The total is set by hand
  // because this bare state has no game to add it up. The text "1001" does not contain "101", so
  // the two searches check two different numbers.
  five.totalShardsCollected = 1000;
  five.highscoreTotal = 101;
  EXPECT_TRUE(sb::levelRule(5).opens(five));
  EXPECT_NE(std::string(sb::levelRule(5).howToOpen).find("101"), std::string::npos);
}

// ---- the unlock flash ----

TEST(UnlockFlash, FadesInForTwentyStepsOutAgainAndIsGoneOnItsThirtyNinthStep) {
  sbtest::Game g;
  // Clears the sounds of the game's start, so the single call expected below is the one made by
  // the spawn.
  g.world().takeSoundCalls();
  eng::Entity& flash = g.world().spawn(k::oLevelUnlockButton, 100, 100);
  // The flash removes itself during the test, so it is looked up by handle, which gives null once
  // it is gone; the reference must not be used after that.
  const eng::Handle h = flash.handle();
  EXPECT_EQ(flash.alpha, 0);
  EXPECT_EQ(flash.depth, -20);
  const std::vector<eng::Call> sounds = g.world().takeSoundCalls();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].name, "playSound");
  EXPECT_EQ(std::get<std::string>(sounds[0].args[0]), "snd_unlock");

  // Step 19 gives 0.95, step 20 turns and gives 0.95 again, and step 38 gives 0.95 - 0.05 * 18 =
  // 0.05. The 39th step would reach 0, and there the flash is removed.
  for (int step = 1; step <= 38; ++step) {
    SCOPED_TRACE(step);
    g.frame();
    eng::Entity* e = g.world().get(h);
    ASSERT_NE(e, nullptr);
    // 0.05, 0.10 ... 0.95 on the way up, 0.95 again on the turn, then down.
    const Real expected = step < 20 ? 0.05 * step : 0.95 - 0.05 * (step - 20);
    // Compared with a tolerance, because 0.05 has no exact binary form and the error grows with
    // each step.
    EXPECT_NEAR(e->alpha, expected, 1e-9);
    EXPECT_EQ(e->data<sb::LevelUnlockFlash::Data>().mode, step < 20 ? 0 : 1);
  }
  g.frame();
  EXPECT_EQ(g.world().get(h), nullptr) << "gone on its 39th step";
  EXPECT_EQ(g.world().count(k::oLevelUnlockButton), 0);
}

// ---- title balloon ----

TEST(TitleBalloon, TheTwentySixthTapOpensLevelsTwoToSevenWithoutAFlash) {
  sbtest::Game g;
  SaveWatch watch(g.dataDir().str());
  ASSERT_TRUE(watch.ok());
  // Stops one tap short of the threshold, to show that neither a flag nor the file changes up to
  // here.
  for (int tap = 1; tap <= 25; ++tap) g.tapOn(k::oTitleScreenBalloon);
  EXPECT_EQ(g.first(k::oTitleScreenBalloon)->data<sb::TitleScreenBalloon::Data>().tapCounter, 25);
  for (Real GameState::*flag : kFlags) {
    if (flag) {
      EXPECT_EQ(g.state().*flag, 0) << "the 25th tap changes nothing";
    }
  }
  EXPECT_EQ(watch.saves(), 0);

  g.tapOn(k::oTitleScreenBalloon);
  for (Real GameState::*flag : kFlags) {
    if (flag) {
      EXPECT_EQ(g.state().*flag, 1);
    }
  }
  // The taps open levels 2 to 7 by their flags and do not hand out the soul scope; level 8 becomes
  // playable through level 6's flag.
  EXPECT_EQ(g.state().level8Unlocked, 0);
  EXPECT_EQ(g.state().soulScopeObtained, 0);
  EXPECT_EQ(watch.saves(), 1);
  EXPECT_NE(readFile(savePath(g)).find("Level 7 Unlocked=1\n"), std::string::npos);
  // Flash and sound belong to the rules tested at a room start, which do not run here.
  EXPECT_EQ(g.world().count(k::oLevelUnlockButton), 0);
  EXPECT_EQ(countSound(g.world().soundCalls(), "snd_unlock"), 0);
  EXPECT_EQ(g.first(k::oLevelEightButton)->frame, 7) << "the buttons show it in the same frame's step";

  g.tapOn(k::oTitleScreenBalloon);
  // The previous count was already read, so this 1 is the 27th tap's own save.
  EXPECT_EQ(watch.saves(), 1) << "every tap after the 25th saves again";
}

TEST(TitleBalloon, EveryEntryToTheTitleRoomStartsTheCountAgain) {
  sbtest::Game g;
  // Leaves the counter at 25, where one more tap in the same stay would open the levels.
  for (int tap = 1; tap <= 25; ++tap) g.tapOn(k::oTitleScreenBalloon);
  reenterTitle(g);
  // The balloon is looked up again after the room change, as the one counted on before belonged to
  // the earlier stay.
  EXPECT_EQ(g.first(k::oTitleScreenBalloon)->data<sb::TitleScreenBalloon::Data>().tapCounter, 0);
  g.tapOn(k::oTitleScreenBalloon);
  EXPECT_EQ(g.state().level2Unlocked, 0) << "one tap of a new stay, not the 26th";
}

TEST(TitleBalloon, TurnsGoldOnceARewardedVideoHasBeenWatched) {
  sbtest::Game g;
  const eng::Entity* balloon = g.first(k::oTitleScreenBalloon);
  g.frame();
  EXPECT_EQ(balloon->sprite, sbtest::game().assets.spriteId("sTitleScreenBalloon"));
  EXPECT_EQ(balloon->depth, -8);
  g.state().adWatched = 1;
  // The sprite follows adWatched in the balloon's step, with no need to enter the room again.
  g.frame();
  EXPECT_EQ(balloon->sprite, sbtest::game().assets.spriteId("sGoldBalloon"));
}

// ---- shard bank and quit ----

TEST(ShardBank, ATapShowsTheMessageForOneHundredAndTwentyFrames) {
  sbtest::Game g;
  eng::Entity* bank = g.first(k::oShardBank);
  ASSERT_NE(bank, nullptr);
  const Real y = bank->y;
  // Searches the overlay text, so it tests what is really drawn and not just the bank's own
  // showMessage field.
  auto shown = [&] {
    for (const Text& t : texts(g.world(), true)) {
      if (t.text == "Coming soon! Start saving up now!") return true;
    }
    return false;
  };
  g.frame();
  EXPECT_FALSE(shown());

  g.tapOn(k::oShardBank);
  EXPECT_EQ(bank->data<sb::ShardBank::Data>().showMessage, 1);
  ASSERT_TRUE(shown());
  // Takes the last overlay text, which is expected to be the message; its position is checked
  // relative to the bank's y.
  const Text t = texts(g.world(), true).back();
  EXPECT_EQ(t.x, 40);
  EXPECT_EQ(t.y, y - 24);
  EXPECT_EQ(t.command.colour, eng::kWhite);
  EXPECT_EQ(t.command.font, sbtest::game().assets.fontId("fnt_coders_crux"));
  EXPECT_EQ(t.command.hAlign, eng::HAlign::Left);
  EXPECT_EQ(t.command.vAlign, eng::VAlign::Top);
  const int box = findCommand(g.world(), rectAt(28, y - 28, 320, y - 8, false, eng::kBlack, true));
  const int frame = findCommand(g.world(), rectAt(28, y - 28, 320, y - 8, true, eng::kWhite, true));
  ASSERT_GE(box, 0);
  ASSERT_GT(frame, box) << "the white outline goes over the black box";

  // The tap's frame already shows the message. It is still drawn 119 frames later and gone in the
  // 120th.
  g.frames(119);
  EXPECT_TRUE(shown()) << "still up 119 frames after the tap";
  g.frame();
  EXPECT_FALSE(shown());
  EXPECT_EQ(bank->data<sb::ShardBank::Data>().showMessage, 0);

  // A further tap starts the 120 frames again.
  g.tapOn(k::oShardBank);
  // The second tap comes 60 frames into the first message. Being visible 119 frames after it is
  // about 180 frames after the first tap, which only a restarted timer allows.
  g.frames(60);
  g.tapOn(k::oShardBank);
  g.frames(119);
  EXPECT_TRUE(shown());
  g.frame();
  EXPECT_FALSE(shown());
}

TEST(Quit, ATapEndsTheGameAndTheRoomEndSaves) {
  sbtest::Game g;
  // Changed in memory only. With no save file present yet, the file read at the end must come from
  // quitting.
  g.state().gamesPlayed = 7;
  ASSERT_FALSE(std::filesystem::exists(savePath(g)));
  g.tapOn(k::oQuit);
  EXPECT_TRUE(g.world().ended());
  EXPECT_NE(readFile(savePath(g)).find("Games Played=7\n"), std::string::npos);
}

// ---- tap-and-tilt hint ----

TEST(TapTilt, EveryLevelPlacesTheHintBehindItsStartGate) {
  for (int level = 1; level <= 8; ++level) {
    const std::string room = "Level" + std::to_string(level);
    SCOPED_TRACE(room);
    sbtest::Game g(room);
    EXPECT_EQ(g.world().count(k::oTapTilt), 1);
    EXPECT_TRUE(g.world().exists(k::oStart));
  }
}

TEST(TapTilt, ShowsUpToOneHundredLifetimeShardsAndFadesAfterSixtyOneSteps) {
  // The lifetime shards on entering the level, and whether the hint starts visible.
  struct Case {
    Real shards;
    Real alpha;  // from the room start on
  };
  for (const Case c : {Case{0, 1}, Case{100, 1}, Case{101, 0}, Case{5000, 0}}) {
    SCOPED_TRACE(c.shards);
    sbtest::Game g;
    // Set before the room is entered, because the starting alpha is decided at the room start. 100
    // shards still show the hint and 101 hide it.
    g.state().totalShardsCollected = c.shards;
    g.world().gotoRoom("Level2");
    g.frame();
    eng::Entity* hint = g.first(k::oTapTilt);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->alpha, c.alpha) << "at the room start";
    // The frame that entered the room does not count as a step of the hint, so these are steps 1
    // to 61, all without fading.
    g.frames(61);
    EXPECT_EQ(hint->alpha, c.alpha) << "still after 61 steps";
    g.frame();
    EXPECT_NEAR(hint->alpha, c.alpha - 0.01, 1e-9);
    // From the 62nd step on, 0.01 is taken off per step. One step and 109 more take off 1.10, so a
    // hint that began at 1 ends at -0.10 and a hidden one at -1.10. The timer reads 61 + 1 + 109 =
    // 171.
    g.frames(109);
    EXPECT_NEAR(hint->alpha, c.alpha - 1.10, 1e-9) << "no lower bound";
    EXPECT_EQ(hint->data<sb::TapTilt::Data>().timer, 171);
  }
}

TEST(TapTilt, GoesInTheStepAfterTheStartGate) {
  sbtest::Game g("Level1");
  g.frames(3);
  ASSERT_EQ(g.world().count(k::oTapTilt), 1);
  // Tapping the gate removes it and starts the level; the hint checks for the gate in its own
  // step.
  g.tapOn(k::oStart);
  EXPECT_FALSE(g.world().exists(k::oStart));
  EXPECT_EQ(g.world().count(k::oTapTilt), 0) << "the same frame's step already sees no gate";
}

TEST(TapTilt, NamesTheControlsInUse) {
  // One way of playing, and what the hint must say and draw for it.
  struct Case {
    std::optional<eng::Controls> controls;  // none: nothing said, the touch screen the game starts on
    const char* rise;
    const char* steer;
    bool picture;  // the finger and the tilted phone
  };
  const Case cases[] = {
      {std::nullopt, "hold a finger: rise", "tilt the phone: steer", true},
      {eng::Controls::Touch, "hold a finger: rise", "tilt the phone: steer", true},
      {eng::Controls::MouseAndKeys, "SPACE or CLICK: rise", "LEFT / RIGHT: steer", false},
      {eng::Controls::Gamepad, "hold A: rise", "STICK or D-PAD: steer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rise);
    sbtest::Game g("Level1");
    std::vector<eng::InputEvent> input;
    // Without a value no event is sent, which tests the setting the game has from its start.
    if (c.controls) {
      eng::InputEvent e;
      e.type = eng::InputEvent::Type::Controls;
      e.controls = *c.controls;
      input.push_back(e);
    }
    g.frame(input);
    const eng::SpriteId picture = sbtest::game().assets.spriteId("sTapTilt");
    ASSERT_GE(picture, 0);
    // Collects matching lines in drawing order, so the comparison below demands both lines, once
    // each, with the rise line first.
    std::vector<std::string> words;
    for (const Text& t : texts(g.world())) {
      if (t.text == c.rise || t.text == c.steer) words.push_back(t.text);
    }
    EXPECT_EQ(words, (std::vector<std::string>{c.rise, c.steer}));
    const int drawn = findCommand(g.world(), [&](const eng::DrawCommand& d) {
      return d.type == eng::DrawCommand::Type::Sprite && d.sprite == picture;
    });
    EXPECT_EQ(drawn >= 0, c.picture);
  }
}

TEST(TapTilt, ItsWordsFadeWithItAndFollowAChangeOfControls) {
  sbtest::Game g("Level1");
  // The level was started directly, so all 71 frames count: 61 steps at full alpha, then ten of
  // 0.01, leaving about 0.9.
  g.frames(71);  // ten steps into the fade
  auto words = [&] {
    for (const Text& t : texts(g.world())) {
      // Matches the ending shared by the rise lines, so the same search works before and after the
      // controls change.
      if (t.text.ends_with(": rise")) return t;
    }
    // An empty Text stands for "not drawn".
    return Text{0, 0, "", {}};
  };
  EXPECT_EQ(words().text, "hold a finger: rise");
  const Real alpha = g.first(k::oTapTilt)->alpha;
  ASSERT_LT(alpha, 1);
  // The lowest byte of the colour is its opacity, so the words must carry the hint's alpha scaled
  // to 0 to 255 and rounded.
  EXPECT_EQ(words().command.colour & 0xffu, static_cast<eng::Rgba>(std::lround(255 * alpha)));
  eng::InputEvent keys;
  keys.type = eng::InputEvent::Type::Controls;
  keys.controls = eng::Controls::MouseAndKeys;
  g.frame({keys});
  EXPECT_EQ(words().text, "SPACE or CLICK: rise");
  // This makes 172 steps in all, 111 of them fading, so alpha is about -0.11 and the words must be
  // skipped and not drawn with a negative opacity.
  g.frames(100);
  EXPECT_EQ(words().text, "") << "faded out: nothing drawn";
}

// ---- records and statistics ----

struct Row {
  // A line of a panel, reduced to its height and words.
  Real y;
  std::string text;
};

// The rows the panel of `kind` draws at x 8, in drawing order.
std::vector<Row> panelRows(sbtest::Game& g) {
  std::vector<Row> out;
  for (const Text& t : texts(g.world())) {
    // The column x 8 picks out the panel's rows; text drawn elsewhere, such as the HUD's, is left
    // out. A closed panel gives an empty list.
    if (eng::eq(t.x, 8)) out.push_back({t.y, t.text});
  }
  return out;
}

void expectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
  // The sizes are asserted first so the loop cannot index past the end of the drawn rows. A failed
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].y, want[i].y) << want[i].text;
    EXPECT_EQ(got[i].text, want[i].text);
  }
}

// Presses the middle of the button and sends no release, so the panel is still open when the
// caller reads it.
void holdOn(sbtest::Game& g, const eng::KindRef& kind) {
  const eng::BBox b = g.first(kind)->bbox();
  g.frame({sbtest::press((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
}

TEST(Panels, OnAFreshSaveTheRecordsShowLevelsOneToThreeFourEmptyLinesAndTheTotal) {
  sbtest::Game g;
  g.frame();
  EXPECT_TRUE(panelRows(g).empty()) << "closed until pressed";
  holdOn(g, k::oRecords);
  // Rows stand 24 apart in fixed places: level n is at 8 + 24 * (n - 1), and the total takes the
  // eighth place, 8 + 24 * 7 = 176. The places at 80 to 152 belong to levels 4 to 7 and are empty
  // here.
  expectRows(panelRows(g), {{8, "Lv 1 High: 0"}, {32, "Lv 2 High: 0"}, {56, "Lv 3 High: 0"}, {176, "Total High: 0"}});

  const eng::World& w = g.world();
  // The white box drawn first and the black one inset by 2 over it leave a white border 2 wide.
  const int white = findCommand(w, rectAt(0, 0, 568, 200, false, eng::kWhite));
  const int black = findCommand(w, rectAt(2, 2, 566, 198, false, eng::kBlack));
  ASSERT_GE(white, 0);
  ASSERT_GT(black, white);
  // The button over its own panel: drawn (after its shadow) before it and again after it.
  const int before = findCommand(w, spriteOf("sRecords"));
  ASSERT_GE(before, 0);
  EXPECT_LT(before, white);
  EXPECT_GT(findCommand(w, spriteOf("sRecords"), black), black);
  // Colour and alignment set by the panel, font and vertical alignment left by the HUD.
  for (const Text& t : texts(w)) {
    // Skips text that does not belong to the panel's column, whose style is not the panel's
    // affair.
    if (!eng::eq(t.x, 8)) continue;
    EXPECT_EQ(t.command.colour, eng::kWhite);
    EXPECT_EQ(t.command.hAlign, eng::HAlign::Left);
    EXPECT_EQ(t.command.vAlign, eng::VAlign::Top);
    EXPECT_EQ(t.command.font, sbtest::game().assets.fontId("fnt_coders_crux"));
  }
}

TEST(Panels, OnAFreshSaveTheStatisticsHideSixNamesButNotTheirCounts) {
  sbtest::Game g;
  holdOn(g, k::oStats);
  // Ten rows 24 apart, from 8 to 224, which is why this panel is taller than the records one: 256
  // against 200.
  expectRows(panelRows(g), {{8, "Games Played: 0"},
                            {32, "Spike Deaths: 0"},
                            {56, "?????: 0"},
                            {80, "?????: 0"},
                            {104, "?????: 0"},
                            {128, "?????: 0"},
                            {152, "?????: 0"},
                            {176, "?????: 0"},
                            {200, "Ads Watched: 0"},
                            {224, "Total Shards: 0"}});
  EXPECT_GE(findCommand(g.world(), rectAt(0, 0, 568, 256, false, eng::kWhite)), 0);
  EXPECT_GE(findCommand(g.world(), rectAt(2, 2, 566, 254, false, eng::kBlack)), 0);
}

TEST(Panels, RowsShowTheirValuesAndAppearOrAreNamedAsLevelsOpen) {
  using G = GameState;
  // Which panel to open, what to set, and the row expected at height y.
  struct Case {
    const eng::KindRef* panel;
    std::vector<Set> set;
    Real y;
    std::string text;  // "" for an empty line
  };
  const Case cases[] = {
      {&k::oRecords, {{&G::level1Highscore, 23}}, 8, "Lv 1 High: 23"},
      {&k::oRecords, {{&G::level2Highscore, 28}}, 32, "Lv 2 High: 28"},
      {&k::oRecords, {{&G::level3Highscore, 5}}, 56, "Lv 3 High: 5"},
      {&k::oRecords, {{&G::level4Highscore, 17}}, 80, ""},
      {&k::oRecords, {{&G::level4Highscore, 17}, {&G::level4Unlocked, 1}}, 80, "Lv 4 High: 17"},
      {&k::oRecords, {{&G::level5Highscore, 3}, {&G::level5Unlocked, 1}}, 104, "Lv 5 High: 3"},
      {&k::oRecords, {{&G::level6Highscore, 60}, {&G::level6Unlocked, 1}}, 128, "Lv 6 High: 60"},
      {&k::oRecords, {{&G::level7Highscore, 9}}, 152, ""},
      {&k::oRecords, {{&G::level7Highscore, 9}, {&G::level7Unlocked, 1}}, 152, "Lv 7 High: 9"},
      {&k::oRecords, {{&G::highscoreTotal, 321}}, 176, "Total High: 321"},
      {&k::oStats, {{&G::gamesPlayed, 12}}, 8, "Games Played: 12"},
      {&k::oStats, {{&G::spikeDeaths, 4}}, 32, "Spike Deaths: 4"},
      {&k::oStats, {{&G::salmonDeaths, 2}}, 56, "?????: 2"},
      {&k::oStats, {{&G::salmonDeaths, 2}, {&G::level2Unlocked, 1}}, 56, "Salmon Deaths: 2"},
      {&k::oStats, {{&G::endoloonDeaths, 6}, {&G::level2Unlocked, 1}}, 80, "?????: 6"},
      {&k::oStats, {{&G::endoloonDeaths, 6}, {&G::level3Unlocked, 1}}, 80, "Endoloon Deaths: 6"},
      {&k::oStats, {{&G::meteorDeaths, 1}, {&G::level4Unlocked, 1}}, 104, "Meteor Deaths: 1"},
      {&k::oStats, {{&G::sparkbotDeaths, 3}, {&G::level6Unlocked, 1}}, 128, "?????: 3"},
      {&k::oStats, {{&G::sparkbotDeaths, 3}, {&G::level7Unlocked, 1}}, 128, "Sparkbot Deaths: 3"},
      {&k::oStats, {{&G::crushbotDeaths, 8}, {&G::level7Unlocked, 1}}, 152, "Crushbot Deaths: 8"},
      {&k::oStats, {{&G::cargobotDeaths, 5}, {&G::level7Unlocked, 1}}, 176, "Cargobot Deaths: 5"},
      {&k::oStats, {{&G::totalAdsWatched, 2}}, 200, "Ads Watched: 2"},
      {&k::oStats, {{&G::totalShardsCollected, 1234}}, 224, "Total Shards: 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.empty() ? std::string(c.panel->name()) + " empty line" : c.text);
    sbtest::Game g;
    holdOn(g, *c.panel);  // the values are read afresh on every frame
    for (const Set& s : c.set) g.state().*s.field = s.value;
    g.frame();
    const std::vector<Row> rows = panelRows(g);
    // Finds the row by its height, so a text drawn in the wrong place fails even if its words are
    // right.
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.y == c.y; });
    if (c.text.empty()) {
      EXPECT_EQ(at, rows.end()) << "the line stays empty";
      ASSERT_FALSE(rows.empty());
      // The total still stands at 176, so an empty line leaves a gap and the rows do not move up.
      EXPECT_EQ(rows.back().y, 176) << "and the rows below keep their places";
    } else {
      ASSERT_NE(at, rows.end());
      EXPECT_EQ(at->text, c.text);
    }
  }
}

TEST(Panels, APressOpensAReleaseOverTheButtonClosesAndAReleaseElsewhereDoesNot) {
  for (const eng::KindRef* kind : {&k::oRecords, &k::oStats}) {
    SCOPED_TRACE(kind->name());
    sbtest::Game g;
    eng::Entity* button = g.first(*kind);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->depth, -10);
    // Both panels share this data type, so showStats is the open state of the records as well.
    auto open = [&] { return button->data<sb::PanelButton::Data>().showStats; };
    const eng::BBox b = button->bbox();
    const Real cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;

    g.frame({sbtest::press(cx, cy)});
    EXPECT_EQ(open(), 1);
    // The finger moves away before it lifts, and the release at (300, 300) is off the button, so
    // the panel is not told to close.
    g.frame({sbtest::pointer(eng::InputEvent::Type::Move, 300, 300)});
    g.frame({sbtest::release(300, 300)});
    EXPECT_EQ(open(), 1) << "slid off before lifting: stays open";
    EXPECT_FALSE(panelRows(g).empty());
    // The press on an already open panel leaves it open; it is the release over the button that
    // closes it.
    g.frame({sbtest::press(cx, cy)});
    g.frame({sbtest::release(cx, cy)});
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(panelRows(g).empty());
    // Both events arrive in one frame, so the panel ends closed after it.
    g.frame({sbtest::tap(cx, cy)});
    EXPECT_EQ(open(), 0) << "a tap presses and releases at once";
  }
}

// ---- the title room ----

TEST(TitleRoom, IsAMenuOfThumbSizedButtonsClearOfTheHudAndTheVersionLine) {
  sbtest::Game g;
  g.frame();
  const eng::KindRef* const kinds[] = {&k::oLevelOneButton,
                                       &k::oLevelTwoButton,
                                       &k::oLevelThreeButton,
                                       &k::oLevelFourButton,
                                       &k::oLevelFiveButton,
                                       &k::oLevelSixButton,
                                       &k::oLevelSevenButton,
                                       &k::oLevelEightButton,
                                       &k::oTitleScreenBalloon,
                                       &k::oShardBank,
                                       &k::oQuit,
                                       &k::oRecords,
                                       &k::oStats};
  // Areas that other things draw in, given by hand in room coordinates; keep them in step with the
  // HUD, the version line and the watch-ad button.
  const eng::BBox hud{0, 0, 181, 15};
  const eng::BBox version{0, 306, 140, 320};
  const eng::BBox watchAd{16, 224, 80, 252};  // where the watch-ad button appears
  std::vector<std::pair<const char*, eng::BBox>> boxes;
  for (const eng::KindRef* kind : kinds) {
    SCOPED_TRACE(kind->name());
    // Locked buttons that cannot be seen are still there and must keep their space.
    ASSERT_EQ(g.world().count(*kind), 1);
    const eng::BBox b = g.first(*kind)->bbox();
    EXPECT_GE(b.right - b.left, 40);
    EXPECT_GE(b.bottom - b.top, 40);
    EXPECT_GE(b.left, 0);
    EXPECT_GE(b.top, 0);
    // The room is 568 by 320, so no part of a button may lie outside it.
    EXPECT_LE(b.right, 568);
    EXPECT_LE(b.bottom, 320);
    EXPECT_FALSE(b.overlaps(hud));
    EXPECT_FALSE(b.overlaps(version));
    EXPECT_FALSE(b.overlaps(watchAd));
    // Each box is compared with those already collected and then added, so each pair is tested
    // once and none with itself.
    for (const auto& [other, ob] : boxes) EXPECT_FALSE(b.overlaps(ob)) << "overlaps " << other;
    boxes.emplace_back(kind->name(), b);
  }
  // The shard bank's message box, just above the bank, stays off the HUD bar
  // and the other buttons.
  const Real y = g.first(k::oShardBank)->y;
  // One larger than the drawn rectangle at the right and bottom (320 and y - 8), so the last
  // column and row drawn count as covered.
  const eng::BBox message{28, y - 28, 321, y - 7};
  EXPECT_FALSE(message.overlaps(hud));
  // The list includes the shard bank itself, so the message must also stay clear of the button it
  // belongs to.
  for (const auto& [other, ob] : boxes) EXPECT_FALSE(message.overlaps(ob)) << "the message covers " << other;

  // Five placements set the frames 1 to 5, in creation order.
  const eng::Room* room = sbtest::game().assets.room(sbtest::game().assets.roomId("TitleScreen"));
  ASSERT_NE(room, nullptr);
  std::vector<Real> frames;
  for (const eng::Placement& p : room->placements) {
    for (const auto& [name, value] : p.settings) {
      if (name == "frame") frames.push_back(std::get<Real>(value));
    }
  }
  EXPECT_EQ(frames, (std::vector<Real>{1, 2, 3, 4, 5}));
}

}  // namespace
