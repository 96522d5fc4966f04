// The frame's picture (drawn by the common rasterizer, the pixels the window
// shows) as an SDL surface.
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

}  // namespace plat
