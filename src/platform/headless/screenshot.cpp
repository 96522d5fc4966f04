#include "platform/headless/screenshot.h"

#include <png.h>

#include <string>

#include "engine/output_file.h"
#include "engine/printable.h"
#include "platform/common/rasterizer.h"

namespace plat {

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  if (frame.roomWidth <= 0 || frame.roomHeight <= 0) {
    if (error)
      *error = eng::printable(path) + ": the frame has no room size (" + std::to_string(frame.roomWidth) + " x " +
               std::to_string(frame.roomHeight) + ")";
    return false;
  }
  Rasterizer picture;
  picture.draw(frame);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width());
  image.height = static_cast<png_uint_32>(picture.height());
  image.format = PNG_FORMAT_RGBA;  // the rasterizer's bytes: R, G, B, A
  // The PNG is made in memory and then written as one whole file: libpng's own
  // file writer removes a file it could not finish, and the path the player
  // named may be a device or a link that must never go.
  const auto stride = static_cast<png_int_32>(picture.width() * 4);
  png_alloc_size_t size = 0;
  std::string png;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.bytes(), stride, nullptr)) {
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture.bytes(), stride, nullptr)) size = 0;
  }
  if (size == 0) {
    if (error) *error = eng::printable(path) + ": cannot make the PNG: " + image.message;
    png_image_free(&image);
    return false;
  }
  png.resize(size);
  return eng::writeWholeFile(path, png, error);
}

}  // namespace plat
