#include "app/game_setup.h"

#include <cstdlib>

#include "core/register.h"
#include "engine/asset_loader.h"

namespace app {

std::string assetDir() {
  if (const char* dir = std::getenv("SKYBALLOON_ASSETS"); dir && *dir) return dir;
  return SKYBALLOON_ASSET_DIR;
}

bool setupGame(const std::string& dir, std::string* error) {
  static bool done = false;
  static std::string firstError;
  if (done) {
    if (error) *error = firstError;
    return firstError.empty();
  }
  done = true;
  if (!eng::loadAssets(dir, &firstError)) {
    if (error) *error = firstError;
    return false;
  }
  firstError = sb::registerKinds();
  if (firstError.empty()) {
    // Every placed kind must be one the game has.
    for (const eng::Room& room : eng::assets().rooms()) {
      for (const eng::Placement& p : room.placements) {
        if (eng::kinds().id(p.kind) == eng::kNone) {
          firstError = dir + "/rooms/" + room.name + ".json: places an unknown kind " + p.kind;
          break;
        }
      }
      if (!firstError.empty()) break;
    }
  }
  if (firstError.empty() && eng::assets().roomId("TitleScreen") == eng::kNone) {
    firstError = dir + "/rooms/TitleScreen.json: missing: the game starts in the title room";
  }
  if (error) *error = firstError;
  return firstError.empty();
}

eng::WorldConfig baseConfig() {
  eng::WorldConfig config;
  config.messageFont = eng::assets().fontId("fnt_coders_crux");
  return config;
}

void prepareWorld(eng::World&) {}

}  // namespace app
