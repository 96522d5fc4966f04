// The browser's window platform for the application's loop: the page's
// canvas. (The desktop build's SDL window is in app/window_platform.cpp.)
#include <memory>
#include <string>

#include "app/window_platform.h"
#include "platform/web/web_platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(const eng::Catalogue& game, std::string*) {
  return std::make_unique<plat::web::WebPlatform>(game.assets, plat::web::kDataDir);
}

bool writeScreenshot(const eng::DrawList&, const std::string& path, std::string* error) {
  if (error) *error = path + ": the browser build takes no screenshots; the page's canvas is the picture";
  return false;
}

}  // namespace app
