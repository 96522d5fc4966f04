/*
 * A pickup that scrolls in like a shard and sets soulScopeObtained when the balloon touches it. It
 * borrows the shard placements, but once missed it is destroyed, not recycled.
 */
#include "collectibles/soul_scope.h"

#include "collectibles/shards.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {
const eng::SoundRef kWispSound{"snd_wisp_pickup"};
}  // namespace

void SoulScope::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  // The flag keeps a scope created after a pickup from staying.
  if (eng::eq(gameState(w).soulScopeObtained, 1)) w.destroy(self);
  entryPlacement(self);
  self.depth = -3;
}

void SoulScope::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  // Replaces the spot chosen on creation, without snapping to the grid: in a room 568 wide, x
  // starts from 600.
  self.x = 32 + w.roomWidth() + w.random(60);
  self.y = w.random(w.roomHeight());
  self.depth = -8;
}

void SoulScope::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (eng::eq(gs.shardVacuum, 0)) self.vSpeed = 0;
  if (self.x <= -32) w.destroy(self);
  // Unlike a regular shard, it dodges spike balls even while the vacuum runs.
  if (w.overlapsAny(self, {k::oSpikeBall, k::oSpikeBallTemporary})) dodgePlacement(self);
  self.hSpeed = w.exists(k::oBalloon) ? gs.levelSpeed : 0;
}

void SoulScope::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void SoulScope::contacts(eng::Contacts& c) { c.on(k::oBalloon, &SoulScope::pickUp); }

void SoulScope::pickUp(eng::Entity& self, eng::Entity& /*balloon*/) {
  eng::World& w = self.world();
  gameState(w).soulScopeObtained = 1;
  w.playSound(kWispSound, 0, false);
  pickupPlacement(self);
}

}  // namespace sb
