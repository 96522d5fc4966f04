/*
 * Draws a frame with the common rasterizer and copies the picture into an SDL surface that the
 * caller then owns. The surface is made before any drawing, so a failed allocation costs no
 * rasterizing, and a null error pointer just drops the message.
 */
#include "platform/sdl/sdl_surface.h"

#include <cstring>
#include <string>

#include "engine/output_file.h"
#include "engine/printable.h"

#include "platform/common/rasterizer.h"

namespace plat {

SurfacePtr renderToSurface(const eng::DrawList& frame, std::string* error) {
  if (frame.roomWidth <= 0 || frame.roomHeight <= 0) {
    if (error)
      *error = "the frame has no room size (" + std::to_string(frame.roomWidth) + " x " +
               std::to_string(frame.roomHeight) + ")";
    return nullptr;
  }
  // The rasterizer's bytes are R, G, B, A in memory: SDL's RGBA32.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, frame.roomWidth, frame.roomHeight, 32, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    if (error) *error = std::string("cannot make a surface: ") + SDL_GetError();
    return nullptr;
  }
  Rasterizer picture;
  picture.draw(frame);
  const std::size_t row = static_cast<std::size_t>(picture.width()) * 4;
  // Rows are copied one at a time because the surface's pitch may exceed the packed row: 568
  // pixels need 2272 bytes, and SDL may pad beyond that.
  for (int y = 0; y < picture.height(); ++y) {
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                picture.bytes() + static_cast<std::size_t>(y) * row, row);
  }
  return surface;
}

}  // namespace plat
