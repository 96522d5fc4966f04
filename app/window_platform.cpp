#include "app/window_platform.h"

#include "engine/assets.h"
#include "platform/headless/screenshot.h"
#include "platform/sdl/sdl_platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(std::string* error) {
  plat::SdlPlatform::Options options;
  if (const eng::Room* title = eng::assets().room(eng::assets().roomId("TitleScreen"))) {
    options.roomWidth = title->width;
    options.roomHeight = title->height;
  }
  std::unique_ptr<plat::SdlPlatform> platform = plat::SdlPlatform::open(options, error);
  if (platform) {
    if (const eng::Sprite* icon = eng::assets().sprite(eng::assets().spriteId("sIcon"))) platform->setIcon(*icon);
  }
  return platform;
}

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  return plat::writeScreenshot(frame, path, error);
}

}  // namespace app
