// A build without SDL (SKYBALLOON_SDL=OFF) has no window: the game runs
// --headless only, and still writes screenshots.
#include <memory>
#include <string>

#include "app/window_platform.h"
#include "platform/headless/screenshot.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(const eng::Catalogue&, std::string* error) {
  if (error) *error = "this build has no window (it was built without SDL); run it with --headless";
  return nullptr;
}

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  return plat::writeScreenshot(frame, path, error);
}

}  // namespace app
