// The frame's picture (drawn by the common rasterizer, the pixels every
// platform shows) as a PNG file: what --screenshot writes, with or without a
// window.
#pragma once

#include <string>

#include "engine/draw.h"

namespace plat {

// Returns false with one line in error ("shot.png: ...") on failure; a file
// that could not be written whole is not left behind.
bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error = nullptr);

}  // namespace plat
