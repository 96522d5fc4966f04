// The game's shared routines, callable from any kind.
#pragma once

#include "engine/entity.h"
#include "engine/world.h"

namespace sb {

// Reads "PLX.sav" into the game state, once at game start.
void scr_load(eng::World& w);
// Writes every saved field of the game state to "PLX.sav", whole.
void scr_save(eng::World& w);
// Ends a run: clears the streak, stops the scroll, offers restart, back and
// leaderboard buttons. Called right after the balloon has popped.
void scr_gameover(eng::World& w);
// Draws the calling entity's drop shadow from its own sprite, frame and position.
void scr_draw_shadow(eng::Entity& self);

}  // namespace sb
