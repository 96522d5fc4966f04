// Drawing for the embedded services' overlays: commands appended to a frame's
// draw list in screen coordinates (the unscaled room-sized screen), over
// everything the game drew.
#pragma once

#include <string_view>

#include "engine/draw.h"

namespace plat {

// Keeps a reference to the list, so the list must outlive the painter. Commands are appended in
// call order.
class OverlayPainter {
 public:
  explicit OverlayPainter(eng::DrawList& list) : list_(list) {}

  void rect(eng::Real x1, eng::Real y1, eng::Real x2, eng::Real y2, eng::Rgba colour, bool outline = false) {
    eng::DrawCommand c;
    c.type = eng::DrawCommand::Type::Rect;
    c.overlay = true;
    c.x = x1;
    c.y = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.outline = outline;
    c.colour = colour;
    list_.commands.push_back(c);
  }

  void text(eng::Real x, eng::Real y, std::string_view s, eng::Rgba colour, eng::HAlign ha = eng::HAlign::Left,
            eng::VAlign va = eng::VAlign::Top) {
    eng::DrawCommand c;
    c.type = eng::DrawCommand::Type::Text;
    c.overlay = true;
    c.x = x;
    c.y = y;
    c.colour = colour;
    c.font = font_;
    c.hAlign = ha;
    c.vAlign = va;
    // Taken before the append, since it marks where this text will start in the pool shared by the
    // frame's texts. With 12 characters in the pool, "Close" gets offset 12 and length 5.
    c.textOffset = list_.textPool.size();
    c.textLength = s.size();
    list_.textPool.append(s);
    list_.commands.push_back(c);
  }

  void sprite(eng::SpriteId s, int frame, eng::Real x, eng::Real y, eng::Real scale = 1) {
    // A sprite that does not exist adds no command.
    if (s == eng::kNone) return;
    eng::DrawCommand c;
    c.type = eng::DrawCommand::Type::Sprite;
    c.overlay = true;
    c.sprite = s;
    c.frame = frame;
    c.x = x;
    c.y = y;
    c.xScale = scale;
    c.yScale = scale;
    list_.commands.push_back(c);
  }

  // Applies to the text() calls that follow; commands already added keep their font.
  void setFont(eng::FontId f) { font_ = f; }

 private:
  eng::DrawList& list_;
  eng::FontId font_ = eng::kNone;
};

// Colours as 0xRRGGBBAA.
inline constexpr eng::Rgba rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  // Each channel must be 0 to 255, as higher bits would spill into its neighbour. rgba(255, 128,
  // 0) gives 0xFF8000FF.
  return (r << 24) | (g << 16) | (b << 8) | a;
}

}  // namespace plat
