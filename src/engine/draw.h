// The draw list: what one frame draws, in order, in room pixels (or, for
// overlays, in the unscaled room-sized screen). Renderers replay it; tests
// and the dump read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/types.h"

namespace eng {

enum class HAlign : int { Left, Center, Right };
enum class VAlign : int { Top, Middle, Bottom };

inline constexpr Rgba kWhite = 0xffffffff;
inline constexpr Rgba kBlack = 0x000000ff;
inline constexpr Rgba kYellow = 0xffff00ff;

struct DrawCommand {
  enum class Type : int { Sprite, Rect, Text };
  Type type = Type::Sprite;
  bool overlay = false;  // screen coordinates
  Rgba colour = kWhite;  // blend colour for sprites, fill for rectangles and text
  Real alpha = 1;
  // Sprite
  SpriteId sprite = kNone;
  int frame = 0;
  Real x = 0, y = 0;
  Real xScale = 1, yScale = 1, angle = 0;
  // Rect: x, y to x2, y2 (inclusive corners, as passed)
  Real x2 = 0, y2 = 0;
  bool outline = false;
  // Text: a slice of DrawList::textPool
  std::size_t textOffset = 0, textLength = 0;
  FontId font = kNone;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
};

class Assets;

class DrawList {
 public:
  // What the sprite and font ids of the commands name (null: nothing but the
  // background colour and rectangles can be drawn).
  const Assets* assets = nullptr;
  std::vector<DrawCommand> commands;
  std::string textPool;
  int roomWidth = 0, roomHeight = 0;
  Rgba background = kBlack;
  SpriteId backgroundSprite = kNone;

  void clear() {
    commands.clear();
    textPool.clear();
  }
  std::string_view text(const DrawCommand& c) const {
    return std::string_view(textPool).substr(c.textOffset, c.textLength);
  }
};

}  // namespace eng
