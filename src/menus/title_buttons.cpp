// The title balloon, the shard bank and the quit button.
#include "menus/title_buttons.h"

#include "core/scripts.h"
#include "engine/draw.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kGoldBalloon{"sGoldBalloon"};
const eng::FontRef kFont{"fnt_coders_crux"};

constexpr Real kTapsBeforeUnlock = 25;
constexpr int kMessageFrames = 120;

}  // namespace

// ---- title balloon ----

void TitleScreenBalloon::Data::visit(eng::FieldVisitor& v) { v.field("tapCounter", tapCounter); }

void TitleScreenBalloon::onCreate(eng::Entity& self) {
  self.data<Data>().tapCounter = 0;
  self.depth = -8;
}

void TitleScreenBalloon::onRoomStart(eng::Entity& self) { self.data<Data>().tapCounter = 0; }

void TitleScreenBalloon::onStep(eng::Entity& self) {
  if (eng::eq(gameState(self).adWatched, 1) && kGoldBalloon.id() != eng::kNone) self.sprite = kGoldBalloon;
}

// No flash plays for levels opened this way; level 8 and the soul scope are
// left as they are.
void TitleScreenBalloon::onTap(eng::Entity& self) {
  Data& d = self.data<Data>();
  d.tapCounter += 1;
  if (d.tapCounter <= kTapsBeforeUnlock) return;
  GameState& gs = gameState(self);
  gs.level2Unlocked = 1;
  gs.level3Unlocked = 1;
  gs.level4Unlocked = 1;
  gs.level5Unlocked = 1;
  gs.level6Unlocked = 1;
  gs.level7Unlocked = 1;
  scr_save(self.world());
}

// ---- shard bank ----

void ShardBank::Data::visit(eng::FieldVisitor& v) { v.field("showMessage", showMessage); }

void ShardBank::onCreate(eng::Entity& self) {
  self.depth = -1;
  self.data<Data>().showMessage = 0;
}

// A further tap starts the 120 frames again.
void ShardBank::onTap(eng::Entity& self) {
  self.data<Data>().showMessage = 1;
  self.alarm[0] = kMessageFrames;
}

void ShardBank::onAlarm(eng::Entity& self, int index) {
  if (index == 0) self.data<Data>().showMessage = 0;
}

// A box just above the button, in screen coordinates.
void ShardBank::onDrawOverlay(eng::Entity& self) {
  if (!eng::eq(self.data<Data>().showMessage, 1)) return;
  eng::World& w = self.world();
  const Real y = self.y;
  w.setFont(kFont);
  w.setColour(eng::kBlack);
  w.drawRect(28, y - 28, 320, y - 8, false);
  w.setColour(eng::kWhite);
  w.drawRect(28, y - 28, 320, y - 8, true);
  w.setHAlign(eng::HAlign::Left);
  w.setVAlign(eng::VAlign::Top);
  w.drawText(40, y - 24, "Coming soon! Start saving up now!");
}

// ---- quit ----

void QuitButton::onCreate(eng::Entity& self) { self.depth = -2; }

void QuitButton::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void QuitButton::onTap(eng::Entity& self) { self.world().endGame(); }

}  // namespace sb
