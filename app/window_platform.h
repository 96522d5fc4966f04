// The platform with a real window, sound and input devices, and the
// screenshot of a frame. Each build brings its own: the desktop's SDL window
// (window_platform.cpp), none in a build without SDL (no_window_platform.cpp),
// the page's canvas (web/window_platform.cpp).
#pragma once

#include <memory>
#include <string>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(const eng::Catalogue& game, std::string* error);

// Saves the frame as a PNG, the pixels the window shows. Returns false with
// one line in error on failure.
bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error);

}  // namespace app
