// A level pauses itself when the window loses the focus: the loss becomes the
// Escape press a player would make, so the pause button's own logic pauses
// the run. A finger still down is let go by the tap that resumes it.
#pragma once

#include <vector>

#include "engine/input.h"
#include "engine/world.h"

namespace app {

// True while a level is being played: the gate is open, the balloon flies,
// nothing is paused and no message box waits for a tap.
bool levelRunning(eng::World& world);

// Replaces the FocusLost events of a frame's input: while a level runs, the
// first with a press and release of Escape; the others, and every one while
// no level runs, with nothing.
void pauseOnFocusLoss(eng::World& world, std::vector<eng::InputEvent>& events);

}  // namespace app
