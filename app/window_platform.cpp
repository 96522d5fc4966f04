/*
 * Opens the SDL window the application runs in, sized from the title room and given the game's
 * icon, and hands screenshots on to the headless platform's writer.
 */
#include "app/window_platform.h"

#include "engine/assets.h"
#include "platform/headless/screenshot.h"
#include "platform/sdl/sdl_platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(const eng::Catalogue& game, std::string* error) {
  plat::SdlPlatform::Options options;
  options.sounds = &game.assets;
  if (const eng::Room* title = game.assets.room(game.assets.roomId("TitleScreen"))) {
    options.roomWidth = title->width;
    options.roomHeight = title->height;
  }
  std::unique_ptr<plat::SdlPlatform> platform = plat::SdlPlatform::open(options, error);
  // When opening fails, platform is null and is returned as such.
  if (platform) {
    if (const eng::Sprite* icon = game.assets.sprite(game.assets.spriteId("sIcon"))) platform->setIcon(*icon);
  }
  return platform;
}

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  return plat::writeScreenshot(frame, path, error);
}

}  // namespace app
