/*
 * Both effects sound once on creation and destroy themselves when their animation ends, so
 * whatever spawns one need not track it.
 */
#include "hazards/effects.h"

#include "core/game_state.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {
const eng::SoundRef kExplodeSound{"snd_explode"};
}  // namespace

void Poof::onCreate(eng::Entity& self) {
  self.world().playSound(kExplodeSound, 0, false);
  // Read once, so later changes of levelSpeed do not reach it.
  self.hSpeed = gameState(self).levelSpeed;
}

void Poof::onAnimationEnd(eng::Entity& self) { self.world().destroy(self); }

void Explosion::onCreate(eng::Entity& self) { self.world().playSound(kExplodeSound, 0, false); }

void Explosion::onAnimationEnd(eng::Entity& self) { self.world().destroy(self); }

}  // namespace sb
