// Draws the engine's draw list into a room-sized RGBA picture in memory, with
// no graphics library: the one picture of a frame, which the window, the
// page's canvas and --screenshot all show. Sprites (scaled, mirrored, turned,
// tinted, faded), rectangles, text and the overlays drawn over the room
// (banners, the message box) follow SDL's software renderer's rules: the
// same snapping of positions to whole pixels, the same nearest-pixel scaling
// and the same blending arithmetic (translucent pixels may differ from it by
// a step of rounding).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw.h"

namespace plat {

class Rasterizer {
 public:
  // Draws the whole frame: background colour, tiled background sprite,
  // then every command in order. The picture takes the frame's room size.
  void draw(const eng::DrawList& frame);

  int width() const { return width_; }
  int height() const { return height_; }
  // width * height pixels, row major, each as the bytes R, G, B, A in memory
  // (what a canvas ImageData holds).
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
  // One pixel as 0xRRGGBB.
  std::uint32_t rgbAt(int x, int y) const;

 private:
  enum class Blend { Plain, Modulated };

  void clear(eng::Rgba colour);
  void drawBackground(const eng::DrawList& frame);
  void drawSprite(const eng::DrawList& frame, const eng::DrawCommand& c);
  void drawRect(const eng::DrawCommand& c);
  void drawText(const eng::DrawList& frame, const eng::DrawCommand& c);
  // A sprite frame in the picture's packing, made on first use.
  struct Packed {
    std::vector<std::uint32_t> pixels;
    bool opaque = false;  // no pixel to blend: rows copy as they are
  };
  const Packed* packed(eng::SpriteId id, const eng::Sprite& s, int frame);
  // An unscaled, untinted image: the common case, done a row at a time.
  void copyPlain(const Packed& p, int width, int height, int x1, int y1, bool flipX, bool flipY);
  void fillBlend(int x1, int y1, int w, int h, eng::Rgba colour, std::uint8_t alpha);
  void blend(int x, int y, std::uint32_t srcRgba, Blend mode, std::uint32_t modRgb, std::uint8_t modAlpha);

  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
  struct SpriteCache {
    const void* source = nullptr;  // the sprite's frames, to notice a replaced sprite
    std::vector<Packed> frames;
    std::vector<bool> made;
  };
  std::vector<SpriteCache> cache_;  // by sprite id
};

}  // namespace plat
