#include "hazards/hazard_rules.h"

#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {
const eng::SoundRef kHitSound{"snd_hit"};
const eng::SoundRef kLevel1Music{"bgm_balloon"};
}  // namespace

void lethalContact(eng::Entity& balloon, eng::Real GameState::*counter, bool stopsLevel1Music) {
  eng::World& w = balloon.world();
  // Already popped (or not a balloon at all): nothing more to end.
  if (!balloon.alive() || !w.kinds().info(balloon.kind()).isA(k::oBalloon)) return;
  // Without a popped-balloon kind the balloon could not pop, and the run
  // would be ended again in every frame of the contact.
  if (k::oBalloonDestroyed.id() == eng::kNone) return;
  GameState& gs = gameState(w);
  if (counter) gs.*counter += 1;
  w.playSound(kHitSound, 0, false);
  if (stopsLevel1Music) w.stopSound(kLevel1Music);
  w.changeInto(balloon, k::oBalloonDestroyed);  // its onCreate saves, so the count is kept
  scr_gameover(w);
}

void rightEdgeEntry(eng::Entity& self, eng::Real spread, eng::Real grid) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(spread);
  self.y = w.random(w.roomHeight());
  if (grid > 0) w.snapToGrid(self, grid, grid);
}

void HazardParent::contacts(eng::Contacts& c) { c.on(k::oBalloon, &HazardParent::hitBalloon); }

void HazardParent::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::spikeDeaths, false);
}

}  // namespace sb
