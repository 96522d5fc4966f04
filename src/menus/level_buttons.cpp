// Level buttons and the unlock flash.
#include "menus/level_buttons.h"

#include <string>

#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/world.h"

namespace sb {

namespace {

// Keeps one table row per level and lets the buttons, the unlock flash and the locked note work
// from it. At room start a level button tests its row's rule; when it is met for the first time,
// the button spawns the flash, sets the level's flag in the shared game state and saves. From then
// on the flag alone decides the button's face and what a tap does: enter the room, or show a note
// that looks up the same row for its text.
const eng::SoundRef kUnlockSound{"snd_unlock"};
const eng::SoundRef kLockedSound{"snd_locked"};
const eng::FontRef kNoteFont{"fnt_coders_crux"};

// Lifetime shard totals are compared strictly, high scores inclusively.
bool alwaysOpen(const GameState&) { return true; }
// Either half is enough: 101 shards open level 2 with a best score of 0, while 100 shards still
// need a score of 24.
bool opensTwo(const GameState& gs) { return gs.totalShardsCollected > 100 || gs.level1Highscore >= 24; }
bool opensThree(const GameState& gs) { return gs.totalShardsCollected > 250 || gs.level2Highscore >= 29; }
bool opensFour(const GameState& gs) { return gs.totalShardsCollected > 500 || gs.level3Highscore >= 29; }
// The level 4 score is required whatever else is met: 5000 shards with a best of 48 leave level 5
// closed. With 49, a total of 101 or 1001 shards completes the rule.
bool opensFive(const GameState& gs) {
  return gs.level4Highscore >= 49 && (gs.highscoreTotal > 100 || gs.totalShardsCollected > 1000);
}
bool opensWithSoulScope(const GameState& gs) { return isOne(gs.soulScopeObtained); }
bool opensSeven(const GameState& gs) { return gs.totalShardsCollected > 10000 || gs.level6Highscore >= 49; }

// Level 8 shares level 6's flag: the two open together. Level 7 shows face 8
// and level 8 face 7.
constexpr LevelRule kRules[] = {
    {1, "Level1", nullptr, 1, false, alwaysOpen, ""},
    {2, "Level2", &GameState::level2Unlocked, 2, false, opensTwo, "Score 24 in level 1, or collect 101 shards"},
    {3, "Level3", &GameState::level3Unlocked, 3, false, opensThree, "Score 29 in level 2, or collect 251 shards"},
    {4, "Level4", &GameState::level4Unlocked, 4, true, opensFour, "Score 29 in level 3, or collect 501 shards"},
    {5, "Level5", &GameState::level5Unlocked, 5, true, opensFive,
     "Score 49 in level 4, with best scores adding up to 101 or 1001 shards collected"},
    {6, "Level6", &GameState::level6Unlocked, 6, true, opensWithSoulScope, "Catch the soul scope"},
    {7, "Level7", &GameState::level7Unlocked, 8, true, opensSeven, "Score 49 in level 6, or collect 10001 shards"},
    {8, "Level8", &GameState::level6Unlocked, 7, true, opensWithSoulScope, "Catch the soul scope"},
};

}  // namespace

const LevelRule& levelRule(int level) {
  // An out-of-range level falls back to level 1's row, whose flag is null. LevelButton follows the
  // flag without a check, so its rule must be one of levels 2 to 8.
  if (level < 1 || level > 8) return kRules[0];
  // Rows are found by position, so the table must stay in level order.
  return kRules[level - 1];
}

// ---- level 1 ----

void LevelOneButton::onCreate(eng::Entity& self) { self.depth = -5; }

void LevelOneButton::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void LevelOneButton::onTap(eng::Entity& self) { self.world().gotoRoom(levelRule(1).room); }

// ---- levels 2 to 8 ----

void LevelButton::onCreate(eng::Entity& self) { self.depth = -5; }

void LevelButton::onStep(eng::Entity& self) {
  const LevelRule& r = rule();
  // Read afresh each step, so a flag set by the title balloon's taps shows without a new room
  // start.
  const bool open = isOne(gameState(self).*r.flag);
  self.frame = open ? r.openFrame : 0;
  if (r.hiddenWhileLocked) self.alpha = open ? 1 : 0;
}

void LevelButton::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  const LevelRule& r = rule();
  // The flag test keeps the flash and the save to the first time. Levels 6 and 8 share a flag, so
  // whichever button runs first sets it and the other returns here.
  if (!r.opens(gs) || !isZero(gs.*r.flag)) return;
  w.spawn(k::oLevelUnlockButton, self.x, self.y);
  // Set before the save, so that the saved state includes it.
  gs.*r.flag = 1;
  scr_save(w);
}

void LevelButton::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

// A locked button that can be seen buzzes and says what opens it; one that
// cannot keeps its level a secret.
void LevelButton::onTap(eng::Entity& self) {
  eng::World& w = self.world();
  const LevelRule& r = rule();
  if (isOne(gameState(self).*r.flag)) {
    w.gotoRoom(r.room);
    return;
  }
  // onStep gives hidden locked buttons alpha 0, so 0.5 separates them from visible ones.
  if (self.alpha <= 0.5) return;
  // Removing the earlier note keeps one on screen and gives the new one its full time.
  w.destroyAll(k::oLockedNote);
  eng::Entity& note = w.spawn(k::oLockedNote, self.x, self.y);
  // Until this is set the level is 0, and the note would read "Level 0: " with no rule after it.
  note.data<LockedNote::Data>().level = r.level;
}

// ---- the unlock flash ----

void LevelUnlockFlash::Data::visit(eng::FieldVisitor& v) { v.field("mode", mode); }

void LevelUnlockFlash::onCreate(eng::Entity& self) {
  Data& d = self.data<Data>();
  self.depth = -20;
  self.alpha = 0;
  d.mode = 0;
  self.world().playSound(kUnlockSound, 1, false);
}

// Twenty steps of 0.05 count as 1 within the tolerance for reals, so the
// flash turns on its 20th step and reaches 0 again on its 39th.
void LevelUnlockFlash::onStep(eng::Entity& self) {
  Data& d = self.data<Data>();
  if (isZero(d.mode)) {
    self.alpha += 0.05;
    if (eng::eq(self.alpha, 1)) d.mode = 1;
  }
  // Not an else: the step that reaches 1 also takes off 0.05. Step 20 therefore ends at 0.95, and
  // 19 more steps reach 0.
  if (isOne(d.mode)) self.alpha -= 0.05;
  if (isOne(d.mode) && eng::eq(self.alpha, 0)) self.world().destroy(self);
}

// ---- what opens a locked level ----

void LockedNote::Data::visit(eng::FieldVisitor& v) { v.field("level", level); }

void LockedNote::onCreate(eng::Entity& self) {
  self.depth = -30;
  self.alarm[0] = kLockedNoteFrames;
  self.world().playSound(kLockedSound, 0, false);
}

void LockedNote::onAlarm(eng::Entity& self, int alarm) {
  if (alarm == 0) self.world().destroy(self);
}

// A box across the room just below the level buttons.
void LockedNote::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  // The level is stored as a real; as an int it prints as "4", not "4.000000".
  const int level = static_cast<int>(self.data<Data>().level);
  const std::string text = "Level " + std::to_string(level) + ": " + levelRule(level).howToOpen;
  const Real middle = w.roomWidth() / 2.0;
  const Real top = self.y + 36;
  w.setColour(eng::kWhite);
  w.drawRect(24, top, w.roomWidth() - 24, top + 22, false);
  w.setColour(eng::kBlack);
  // Inset by 2 on each side, the black leaves a white border. With y at 100, white spans 136 to
  // 158 and black 138 to 156.
  w.drawRect(26, top + 2, w.roomWidth() - 26, top + 20, false);
  // Alignment is shared drawing state, so it is kept here and put back after the text.
  const eng::HAlign hAlign = w.hAlign();
  w.setFont(kNoteFont);
  w.setColour(eng::kYellow);
  w.setHAlign(eng::HAlign::Center);
  w.drawText(middle, top + 6, text);
  w.setHAlign(hAlign);
  w.setColour(eng::kWhite);
}

}  // namespace sb
