// Everything a game needs before its first frame: assets loaded, kinds
// registered and checked against the rooms, a world configured.
#pragma once

#include <string>

#include "engine/world.h"

namespace app {

// SKYBALLOON_ASSETS from the environment, else the assets folder of the source tree.
std::string assetDir();

// Loads the assets and registers the kinds, once per process. On a problem
// returns false with one line naming the file, line and problem.
bool setupGame(const std::string& assetDir, std::string* error);

// The world config shared by the game and its tests: the message box font.
eng::WorldConfig baseConfig();

// Fills the game's shared state that does not come from the controller:
// the settings of the ad network and the game services.
void prepareWorld(eng::World& world);

}  // namespace app
