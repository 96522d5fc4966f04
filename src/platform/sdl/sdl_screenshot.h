// The frame's picture (drawn by the common rasterizer) as an SDL surface, and
// as a PNG file: --screenshot shows exactly the pixels the window shows.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/draw.h"

namespace plat {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Draws the frame on a new room-sized surface of its own. Needs no display
// and no SDL video subsystem. Returns null and sets error when the frame has
// no size or SDL cannot make the surface.
SurfacePtr renderToSurface(const eng::DrawList& frame, std::string* error = nullptr);

// Draws the frame as renderToSurface does and saves it as a PNG file.
// Returns false with one line in error ("shot.png: ...") on failure.
bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error = nullptr);

}  // namespace plat
