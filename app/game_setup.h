// Everything a game needs before its first frame: assets loaded, kinds
// registered and checked against the rooms, a world configured.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/catalogue.h"
#include "engine/world.h"
#include "platform/local/local_services.h"
#include "services/service_settings.h"

namespace app {

// SKYBALLOON_ASSETS from the environment; else, for an installed game, the
// share/skyballoon/assets folder beside the binary's bin folder; else the
// assets folder of the source tree.
std::string assetDir();

// Loads the game's assets from assetDir into `into` and registers its kinds
// there, checked against the rooms. Returns one line naming the file, line
// and problem, or "".
std::string buildGame(eng::Catalogue& into, const std::string& assetDir);
// The game's catalogue, built by buildGame on the first call (later calls
// return the same, whatever folder they name): what every world of the game
// is given. On a problem returns null with the line in error.
const eng::Catalogue* setupGame(const std::string& assetDir, std::string* error);

// The world config shared by the game and its tests: the message box font.
eng::WorldConfig baseConfig(const eng::Catalogue& game);

// The settings of the ad network and the game services: the shipped
// settings.ini, overridden key by key by a settings.ini in the data folder.
// Each problem is printed on stderr, one line each.
sb::ServiceSettings loadSettings(const std::string& dataDir);

// Fills the game's shared state that does not come from the controller:
// the settings of the ad network and the game services. Call before launch.
void prepareWorld(eng::World& world, const sb::ServiceSettings& settings);
// The same with the settings of the world's own data folder.
void prepareWorld(eng::World& world);

// The embedded ad network and game services of a desktop build, with the
// leaderboards in the data folder; `signedIn` (the command line's player)
// takes the place of the settings' one when it is not empty.
std::unique_ptr<plat::LocalServices> makeLocalServices(const sb::ServiceSettings& settings, const std::string& dataDir,
                                                       const std::string& signedIn);
// The embedded ad network with other game services (the online server's).
std::unique_ptr<plat::LocalServices> makeServices(const sb::ServiceSettings& settings,
                                                  std::unique_ptr<plat::OverlayGameServices> gameServices);
// What the leaderboard views call each board: "Level 1" to "Level 7".
std::map<std::string, std::string> boardTitles(const sb::ServiceSettings& settings);

}  // namespace app
