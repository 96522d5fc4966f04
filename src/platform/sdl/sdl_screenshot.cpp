/*
 * Draws a frame in memory with the rasterizer and saves it as a PNG. writeScreenshot calls
 * renderToSurface, has SDL_image encode the surface into a string through a small custom stream,
 * and hands the finished bytes to writeWholeFile. Nothing reaches the file until the encoding has
 * succeeded.
 */
#include "platform/sdl/sdl_screenshot.h"

#include <SDL_image.h>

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
  for (int y = 0; y < picture.height(); ++y) {
    // Copied row by row because the picture's rows are packed while the surface sets its own
    // distance between rows, its pitch.
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                picture.bytes() + static_cast<std::size_t>(y) * row, row);
  }
  return surface;
}

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  std::string why;
  SurfacePtr surface = renderToSurface(frame, &why);
  if (!surface) {
    if (error) *error = eng::printable(path) + ": " + why;
    return false;
  }
  // The picture is made in memory and written as one whole file, so a write
  // that fails (a full disk) is told rather than leaving a cut PNG in silence.
  std::string png;
  SDL_RWops* out = SDL_AllocRW();
  if (!out) {
    if (error) *error = eng::printable(path) + ": cannot write the PNG: " + SDL_GetError();
    return false;
  }
  out->type = SDL_RWOPS_UNKNOWN;
  // The stream only borrows png, which must stay alive until the stream is closed.
  out->hidden.unknown.data1 = &png;
  out->size = [](SDL_RWops*) -> Sint64 { return -1; };
  // The stream can only be appended to: it has no size, cannot seek and reads nothing.
  out->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  out->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  out->write = [](SDL_RWops* ctx, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(ctx->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    // SDL expects the number of items written, not bytes; returning fewer than count would signal
    // an error.
    return count;
  };
  out->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  // The 1 has SDL_image close the stream, which frees it through the close function above, so out
  // must not be used after this call.
  if (IMG_SavePNG_RW(surface.get(), out, 1) != 0) {
    if (error) *error = eng::printable(path) + ": cannot write the PNG: " + IMG_GetError();
    return false;
  }
  return eng::writeWholeFile(path, png, error);
}

}  // namespace plat
