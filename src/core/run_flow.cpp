// A run from the start gate to game over: the gate, pausing and resuming, the
// popped balloon and the game-over buttons.
#include "core/run_flow.h"

#include "core/controller.h"
#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SoundRef kPauseSound{"snd_pause"};
const eng::SpriteRef kGoldPopped{"sGoldBallooonPopped"};

}  // namespace

// ---- start gate ----

void StartGate::onCreate(eng::Entity& self) {
  self.depth = -10;
  gameState(self).paused = 1;
}

void StartGate::onRoomStart(eng::Entity& self) { gameState(self).paused = 1; }

void StartGate::onStep(eng::Entity& self) {
  GameState& gs = gameState(self);
  gs.levelSpeed = 0;
  gs.paused = 1;
}

void StartGate::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void StartGate::onTap(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  gs.levelSpeed = -0.5;
  gs.gamesPlayed += 1;
  w.destroyAll(k::oLevelSelect);
  w.destroy(self);
}

// The run goes on in this very frame: the steps that follow see it unpaused.
void StartGate::onDestroy(eng::Entity& self) { gameState(self).paused = 0; }

// ---- pause toggle ----

void PauseButton::Data::visit(eng::FieldVisitor& v) { v.field("oldLevelSpeed", oldLevelSpeed); }

void PauseButton::onCreate(eng::Entity& self) {
  self.frame = 0;
  self.frameSpeed = 0;
}

void PauseButton::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  self.alpha = (w.exists(k::oStart) || !w.exists(k::oBalloon)) ? 0 : 1;
  w.drawSelf(self);
}

void PauseButton::onTap(eng::Entity& self) {
  eng::World& w = self.world();
  if (w.exists(k::oStart) || !w.exists(k::oBalloon)) return;
  GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (!isPaused(gs)) {
    gs.paused = 1;
    self.frame = 1;
    d.oldLevelSpeed = gs.levelSpeed;
    gs.levelSpeed = 0;
    w.spawn(k::oResumeButton, 96, 272);
    w.pauseAllSounds();
    w.playSound(kPauseSound, 0, false);  // after the pause, so it is heard
    addBanner(w);
  } else if (isPaused(gs)) {
    gs.paused = 0;
    self.frame = 0;
    gs.levelSpeed = d.oldLevelSpeed;
    removeBanner(w);
    w.destroyAll(k::oLevelSelect);
    w.resumeAllSounds();
  }
}

void PauseButton::onKeyPress(eng::Entity& self, eng::Key key) {
  if (key == eng::Key::Escape) onTap(self);
}

// Only a level in play pauses: the gate open, the balloon flying, nothing
// paused and no message box waiting for a tap. An Escape of the player's own
// in the same frame has had its say already; a second one would undo it.
void PauseButton::onFocusLost(eng::Entity& self) {
  eng::World& w = self.world();
  if (w.exists(k::oStart) || !w.exists(k::oBalloon) || isPaused(gameState(w)) || !w.messages().empty()) return;
  if (w.keyPressed(eng::Key::Escape)) return;
  onTap(self);
}

// ---- resume button ----

void ResumeButton::onStep(eng::Entity& self) {
  if (!isPaused(gameState(self))) self.world().destroy(self);
}

void ResumeButton::onTap(eng::Entity& self) {
  self.world().forEach(k::oPauseButton, [](eng::Entity& button) {
    button.world().kinds().info(button.kind()).behaviour->onTap(button);
  });
}

// ---- back to title ----

void LevelSelectButton::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void LevelSelectButton::onTap(eng::Entity& self) { self.world().gotoRoom("TitleScreen"); }

void LevelSelectButton::onRoomEnd(eng::Entity& self) { self.world().destroy(self); }

// ---- restart ----

void RestartButton::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void RestartButton::onTap(eng::Entity& self) { self.world().restartRoom(); }

// ---- the popped balloon ----

void BalloonDestroyed::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  w.spawn(k::Obj_GooglePlayServices_Leaderboard_SubmitScore, -500, -500);  // posts the score a little later
  gs.levelSpeed = 0;
  scr_save(w);
  w.stopAudioGroup(1);
  if (isOne(gs.adWatched)) self.sprite = kGoldPopped;
  if (w.random(100) > 50) addBanner(w);
}

void BalloonDestroyed::onStep(eng::Entity& self) { self.gravity = 0.05; }

// ---- game over ----

void scr_gameover(eng::World& w) {
  GameState& gs = gameState(w);
  gs.shardStreak = 0;
  gs.levelSpeed = 0;
  w.spawnAtDepth(k::oRestartButton, 96, 250, -10);
  w.spawnAtDepth(k::oLevelSelect, 16, 250, -10);
  w.spawnAtDepth(k::Obj_GooglePlayServices_Leaderboard_Show, 96, 48, -10);
}

}  // namespace sb
