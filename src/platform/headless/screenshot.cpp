#include "platform/headless/screenshot.h"

#include <png.h>

#include "platform/common/rasterizer.h"

namespace plat {

bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error) {
  if (frame.roomWidth <= 0 || frame.roomHeight <= 0) {
    if (error)
      *error = path + ": the frame has no room size (" + std::to_string(frame.roomWidth) + " x " +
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
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.bytes(), picture.width() * 4, nullptr)) {
    // libpng removes a file it could not write whole.
    if (error) *error = path + ": cannot write the PNG: " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace plat
