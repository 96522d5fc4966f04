// The platform with a real window, sound and input devices, and the
// renderer that draws its frames.
#pragma once

#include <memory>
#include <string>

#include "engine/draw.h"
#include "engine/platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(std::string* error);

// Saves the frame as a PNG, drawn as the window draws it. Returns false with
// one line in error on failure.
bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error);

}  // namespace app
