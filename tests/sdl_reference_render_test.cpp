// The game's rasterizer held to SDL's own renderer: sprites, rectangles and
// text, turned sprites, and whole rooms of the game drawn both ways, pixel by
// pixel (translucent pixels may differ by a step of rounding).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "platform/common/rasterizer.h"
#include "reference/sdl_reference_renderer.h"
#include "test_support.h"

namespace {

// ---- the renderer ----

struct Likeness {
  // Each compared pixel adds to exactly one of these, so their sum is the desktop picture's width
  // times height. All three stay 0 when SDL gave no picture.
  int exact = 0, near = 0, far = 0;
  // Position of the first far pixel, scanning row by row from the top left; empty while far is 0.
  std::string firstFar;
};

// Draws the frame with both renderers and counts how alike the pictures are:
// equal, within 2 a channel (rounding of translucent pixels), or further apart.
Likeness compareWithDesktop(const eng::DrawList& frame) {
  Likeness l;
  std::string error;
  plat::SurfacePtr desktop = sbref::renderWithSdl(frame, &error);
  EXPECT_NE(desktop, nullptr) << error;
  // A failed render comes back with zero counts. The callers' far == 0 check would pass on that,
  // but the EXPECT above has already failed the test.
  if (!desktop) return l;
  plat::Rasterizer web;
  web.draw(frame);
  EXPECT_EQ(web.width(), desktop->w);
  EXPECT_EQ(web.height(), desktop->h);
  for (int y = 0; y < desktop->h; ++y) {
    for (int x = 0; x < desktop->w; ++x) {
      // The pitch is in bytes and may include padding, so the row's address is found in bytes
      // before the pixels are read as 32-bit values.
      const auto* row = static_cast<const Uint8*>(desktop->pixels) + static_cast<std::ptrdiff_t>(y) * desktop->pitch;
      Uint8 r = 0, g = 0, b = 0, a = 0;
      SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], desktop->format, &r, &g, &b, &a);
      const std::uint32_t p = web.rgbAt(x, y);
      // The largest difference of the three channels decides, so errors do not add up or cancel
      // out. (100, 50, 20) against (101, 50, 17) gives 3, which counts as far. Alpha is not
      // compared.
      const int d =
          std::max({std::abs(static_cast<int>((p >> 16) & 0xff) - r), std::abs(static_cast<int>((p >> 8) & 0xff) - g),
                    std::abs(static_cast<int>(p & 0xff) - b)});
      if (d == 0) {
        ++l.exact;
      } else if (d <= 2) {
        ++l.near;
      } else {
        if (l.far == 0) {
          l.firstFar = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        ++l.far;
      }
    }
  }
  return l;
}

// The game's sprites and fonts with the test's own beside them, in a registry
// of the test's: the game's stays as the game has it.
eng::Assets& testAssets() {
  // Copied once, on the first call. Every draw list made here points at this one copy, so a sprite
  // added later in a test is found by its id when the list is drawn.
  static eng::Assets assets = sbtest::game().assets;
  return assets;
}

eng::DrawList blankRoom(int w, int h, eng::Rgba background) {
  eng::DrawList list;
  list.assets = &testAssets();
  list.roomWidth = w;
  list.roomHeight = h;
  list.background = background;
  return list;
}

eng::SpriteId shadedSprite() {
  // 6 x 5, with opaque, translucent and clear pixels, origin (2, 3).
  static const eng::SpriteId id = [] {
    eng::Sprite s;
    s.name = "sTestWebShaded";
    s.width = 6;
    s.height = 5;
    s.originX = 2;
    s.originY = 3;
    std::vector<eng::Rgba> f;
    for (int i = 0; i < 30; ++i) {
      // The alpha pattern repeats every 5 pixels while a row holds 6, so it moves one column per
      // row: row 0 starts clear, row 1 (i = 6) at 0x80 and row 2 (i = 12) at 0x33.
      const eng::Rgba alpha = i % 5 == 0 ? 0 : (i % 5 == 1 ? 0x80 : (i % 5 == 2 ? 0x33 : 0xff));
      // Every pixel gets its own colour, so a shifted or mirrored image shows up. At i = 29 the
      // channels are 243, 55 and 177; none leaves 0..255 and spills into its neighbour.
      f.push_back((static_cast<eng::Rgba>(40 + i * 7) << 24) | (static_cast<eng::Rgba>(200 - i * 5) << 16) |
                  (static_cast<eng::Rgba>(90 + i * 3) << 8) | alpha);
    }
    s.frames = {f};
    return testAssets().addSprite(s);
  }();
  return id;
}

eng::DrawCommand spriteAt(eng::SpriteId s, double x, double y, double xs = 1, double ys = 1) {
  eng::DrawCommand c;
  c.type = eng::DrawCommand::Type::Sprite;
  c.sprite = s;
  c.x = x;
  c.y = y;
  c.xScale = xs;
  c.yScale = ys;
  return c;
}

TEST(WebRenderer, DrawsTheSameSpritesRectanglesAndTextAsTheDesktop) {
  sbtest::ensureGame();
  struct Case {
    const char* what;
    std::vector<eng::DrawCommand> commands;
  };
  const eng::SpriteId s = shadedSprite();
  // Takes the command by value, so the sprite command passed in is changed as a copy and handed
  // back.
  auto tinted = [&](eng::DrawCommand c, eng::Rgba colour, double alpha) {
    c.colour = colour;
    c.alpha = alpha;
    return c;
  };
  auto rect = [](double x1, double y1, double x2, double y2, eng::Rgba colour, bool outline, double alpha = 1) {
    eng::DrawCommand c;
    c.type = eng::DrawCommand::Type::Rect;
    c.x = x1;
    c.y = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.colour = colour;
    c.outline = outline;
    c.alpha = alpha;
    return c;
  };
  // Positions such as 20.4, 10.6 and 30.5 are there to hold both renderers to the same rounding,
  // and those near the border to the same clipping.
  const std::vector<Case> cases = {
      {"plain", {spriteAt(s, 10, 10), spriteAt(s, 20.4, 10.6), spriteAt(s, 30.5, 11.5)}},
      {"half off the edges", {spriteAt(s, 1, 1), spriteAt(s, 58, 38), spriteAt(s, -1, 20)}},
      {"stretched", {spriteAt(s, 10, 10, 2, 2), spriteAt(s, 30, 20, 3, 1.5), spriteAt(s, 50, 30, 0.5, 0.5)}},
      {"stretched over the edge", {spriteAt(s, 2, 2, 3, 3), spriteAt(s, 55, 35, 2, 2)}},
      {"mirrored", {spriteAt(s, 10, 10, -1, 1), spriteAt(s, 25, 10, 1, -1), spriteAt(s, 40, 12, -1, -1)}},
      {"tinted and faded",
       {tinted(spriteAt(s, 10, 10), 0xc08040ff, 1), tinted(spriteAt(s, 25, 10), 0xffffffff, 0.5),
        tinted(spriteAt(s, 40, 20, 2, 2), 0x40a0ffff, 0.7)}},
      {"rectangles",
       {rect(3, 3, 20, 12, 0x20406080, false), rect(10, 8, 40, 30, 0xff8000ff, true),
        rect(30, 5, 34, 6, 0xffffff33, true), rect(45.5, 20.4, 50.6, 39, 0x000000ff, false, 0.6),
        rect(-5, 35, 70, 50, 0x00ff00ff, false)}},
  };
  for (const Case& c : cases) {
    eng::DrawList list = blankRoom(64, 40, 0x87c8f0ff);
    list.commands = c.commands;
    const Likeness l = compareWithDesktop(list);
    EXPECT_EQ(l.far, 0) << c.what << ": first at " << l.firstFar;
    // 95% of 2560 pixels is 2432, so at most 128 may be off by the small rounding step allowed
    // above.
    EXPECT_GE(l.exact, 64 * 40 * 95 / 100) << c.what << ": only " << l.exact << " pixels exact";
  }

  // Text in the game's font: coloured, faded, aligned, two lines.
  eng::DrawList list = blankRoom(200, 60, 0x102030ff);
  const eng::FontId font = testAssets().fontId("fnt_coders_crux");
  ASSERT_NE(font, eng::kNone);
  const std::vector<std::tuple<std::string, eng::Rgba, double, eng::HAlign, eng::VAlign>> texts = {
      {"SHARD BANK:12", eng::kWhite, 1, eng::HAlign::Left, eng::VAlign::Top},
      {"Level 3", 0xffd040ff, 1, eng::HAlign::Center, eng::VAlign::Middle},
      {"two\nlines", 0x40ff80ff, 0.5, eng::HAlign::Right, eng::VAlign::Bottom},
  };
  double y = 4;
  for (const auto& [text, colour, alpha, ha, va] : texts) {
    eng::DrawCommand c;
    c.type = eng::DrawCommand::Type::Text;
    c.x = 100.5;
    c.y = y;
    c.colour = colour;
    c.alpha = alpha;
    c.font = font;
    c.hAlign = ha;
    c.vAlign = va;
    // The offset must be taken before the text is appended. The first string is 13 long and starts
    // at 0, so the second command gets offset 13 and length 7, and the third offset 20.
    c.textOffset = list.textPool.size();
    c.textLength = text.size();
    list.textPool += text;
    list.commands.push_back(c);
    y += 18;
  }
  const Likeness l = compareWithDesktop(list);
  EXPECT_EQ(l.far, 0) << "text: first at " << l.firstFar;
}

TEST(WebRenderer, TurnedSpritesLandWhereTheDesktopPutsThem) {
  // Quarter turns move whole pixels: the pictures agree.
  eng::DrawList list = blankRoom(64, 64, 0x000000ff);
  eng::DrawCommand c = spriteAt(shadedSprite(), 32, 32, 4, 4);
  for (double angle : {90.0, 180.0, 270.0}) {
    c.angle = angle;
    // Assigning replaces the previous command, so each angle is drawn alone on a fresh background.
    list.commands = {c};
    const Likeness l = compareWithDesktop(list);
    // The limit is 64 of the room's 4096 pixels.
    EXPECT_LE(l.far, 64) << angle << " degrees: " << l.far << " pixels apart, first at " << l.firstFar;
  }
  // Other angles sample the edges of each image pixel in their own way: the
  // turned shape covers the same place, give or take its rim.
  static const eng::SpriteId solid = [] {
    eng::Sprite s;
    s.name = "sTestWebSolid";
    s.width = 8;
    s.height = 5;
    s.originX = 2;
    s.originY = 3;
    // One colour for all 8 x 5 pixels: sampling a neighbouring image pixel changes nothing, so
    // differences can come only from where the shape's rim falls.
    s.frames = {std::vector<eng::Rgba>(40, 0xffffffff)};
    return testAssets().addSprite(s);
  }();
  c = spriteAt(solid, 32, 32, 4, 4);
  for (double angle : {45.0, -30.0, 10.0, 200.0}) {
    c.angle = angle;
    list.commands = {c};
    const Likeness l = compareWithDesktop(list);
    // At scale 4 the sprite covers 32 x 20 = 640 pixels.
    EXPECT_LE(l.far, 80) << angle << " degrees: " << l.far << " pixels of 640 apart, first at " << l.firstFar;
    // With 4096 pixels in the room, this bounds near and far pixels together at 80, not just the
    // far ones.
    EXPECT_GE(l.exact, 64 * 64 - 80) << angle << " degrees";
  }
}

TEST(WebRenderer, DrawsTheGamesRoomsAsTheDesktopDoes) {
  sbtest::TempDir dir;
  sbtest::ensureGame();
  const sb::ServiceSettings settings = app::loadSettings(dir.str());
  struct Shot {
    std::string room;
    int frames;
    // Pairs of frame number and event; frames are counted from 1.
    std::vector<std::pair<int, eng::InputEvent>> input;
  };
  const std::vector<Shot> shots = {
      {"TitleScreen", 90, {}},
      {"Level1", 120, {{60, sbtest::tap(284, 160)}, {80, sbtest::press(284, 160)}}},
      {"Level1",
       200,
       {{60, sbtest::tap(284, 160)},
        {90, sbtest::keyDown(eng::Key::Tab)},
        {91, sbtest::keyUp(eng::Key::Tab)},
        {120, sbtest::keyDown(eng::Key::B)},
        {121, sbtest::keyUp(eng::Key::B)}}},
  };
  for (const Shot& shot : shots) {
    // Services are made anew for each shot and declared before the game, which takes a plain
    // pointer to them. Destruction runs in reverse order, so the game goes first.
    std::unique_ptr<plat::LocalServices> services = app::makeLocalServices(settings, dir.str(), "");
    sbtest::Game g(shot.room, 7, dir.str(), services.get());
    for (int f = 1; f <= shot.frames; ++f) {
      std::vector<eng::InputEvent> input;
      for (const auto& [at, e] : shot.input) {
        // Events with the same frame number reach the game in the order they are listed.
        if (at == f) input.push_back(e);
      }
      g.frame(input);
    }
    // The picture compared is the one the services compose from the world's draw list after the
    // last frame.
    const eng::DrawList& frame = services->compose(g.world().drawList());
    const Likeness l = compareWithDesktop(frame);
    const int total = frame.roomWidth * frame.roomHeight;
    EXPECT_EQ(l.far, 0) << shot.room << " at frame " << shot.frames << ": first at " << l.firstFar;
    EXPECT_GE(l.exact, total * 99 / 100) << shot.room << " at frame " << shot.frames;
  }
}

}  // namespace
