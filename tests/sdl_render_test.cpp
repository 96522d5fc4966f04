// The SDL renderer on a software surface: where sprite pixels, rectangles and
// text land, mirroring, rotation, alpha and colour, overlays, the tiled
// background, texture caching and the PNG screenshot. Everything here runs
// without a display.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/draw.h"
#include "platform/common/rasterizer.h"
#include "platform/headless/screenshot.h"
#include "platform/sdl/sdl_surface.h"

namespace {

constexpr eng::Rgba kRed = 0xff0000ff;
constexpr eng::Rgba kGreen = 0x00ff00ff;
constexpr eng::Rgba kBlue = 0x0000ffff;
constexpr eng::Rgba kGrey = 0x404040ff;
// pixel() answers this for a point outside the surface. Its alpha is 0, so it cannot be mistaken
// for an opaque colour of the room.
constexpr eng::Rgba kClear = 0x00000000;

// The sprites and fonts these pictures are drawn with, in a registry of the
// tests' own.
eng::Assets& testAssets() {
  // One registry for the whole test program, empty at first. The sprite and font helpers below add
  // to it on each call, under a fixed name; adding a name again is expected to give back the same
  // id.
  static eng::Assets assets;
  return assets;
}

// A 4 x 3 sprite with its origin at pixel (1, 1): red top-left pixel, green
// bottom-right pixel, blue elsewhere. Frame 1 is all yellow.
eng::SpriteId arrowSprite() {
  eng::Sprite s;
  s.name = "sTestRenderArrow";
  s.width = 4;
  s.height = 3;
  s.originX = 1;
  s.originY = 1;
  std::vector<eng::Rgba> f0(12, kBlue);
  // Pixels are stored row by row, at y * width + x, so index 11 is (3, 2), the bottom right of 4 x
  // 3.
  f0[0] = kRed;
  f0[11] = kGreen;
  s.frames = {f0, std::vector<eng::Rgba>(12, eng::kYellow)};
  return testAssets().addSprite(s);
}

// A 3 x 3 white square with a red pixel right of its centre; origin at the
// centre pixel's top-left corner.
eng::SpriteId pointerSprite() {
  eng::Sprite s;
  s.name = "sTestRenderPointer";
  s.width = 3;
  s.height = 3;
  s.originX = 1;
  s.originY = 1;
  std::vector<eng::Rgba> f(9, eng::kWhite);
  // Row 1, column 2 of a 3-wide image: 1 * 3 + 2 = 5. An off-centre mark is what makes a turn
  // visible.
  f[5] = kRed;  // (2, 1)
  s.frames = {f};
  return testAssets().addSprite(s);
}

// A 2 x 2 white square, origin (0, 0), with a half-transparent corner.
eng::SpriteId squareSprite() {
  eng::Sprite s;
  s.name = "sTestRenderSquare";
  s.width = 2;
  s.height = 2;
  // The translucent pixel is the last one, (1, 1). The other three are opaque white, so a tint or
  // an alpha can be read from them directly.
  s.frames = {{eng::kWhite, eng::kWhite, eng::kWhite, 0xffffff80}};
  return testAssets().addSprite(s);
}

// A 2 x 2 tile: red, green / blue, white.
eng::SpriteId tileSprite() {
  eng::Sprite s;
  s.name = "sTestRenderTile";
  s.width = 2;
  s.height = 2;
  s.frames = {{kRed, kGreen, kBlue, eng::kWhite}};
  return testAssets().addSprite(s);
}

eng::Glyph solidGlyph(int width, int height) {
  // No height is stored in the glyph: it follows from the number of pixels, so the height passed
  // here should match the font's.
  eng::Glyph g;
  g.width = width;
  g.pixels.assign(static_cast<std::size_t>(width * height), 1);
  return g;
}

// Glyphs are solid blocks, so the ink's bounding box is the text's box:
// 'A' 3 wide, 'B' 2 wide, '?' 1 wide; 5 high, 1 apart, lines 7 apart.
eng::FontId blockFont() {
  eng::Font f;
  f.name = "fnt_test_render_blocks";
  f.height = 5;
  f.spacing = 1;
  f.lineHeight = 7;
  // The advance of a space, to which the spacing is added as for a glyph: "A A" is 3 + 1 + 4 + 1 +
  // 3 = 12 wide.
  f.spaceWidth = 4;
  f.glyphs['A'] = solidGlyph(3, 5);
  f.glyphs['B'] = solidGlyph(2, 5);
  // Stands in for characters the font lacks. Its width of 1 sets it apart from 'A' and 'B'.
  f.glyphs['?'] = solidGlyph(1, 5);
  return testAssets().addFont(f);
}

// The same blocks in a font whose light text is ringed.
eng::FontId ringedBlockFont() {
  // Copies the block font out of the registry before changing it. The new name makes it a separate
  // entry, so tests with the plain font see no ring.
  eng::Font f = *testAssets().font(blockFont());
  f.name = "fnt_test_render_ringed_blocks";
  f.outline = true;
  return testAssets().addFont(f);
}

// The default grey differs from the colours the tests search for, and from black, so find() does
// not count background as ink or ring.
eng::DrawList room(int w = 64, int h = 48, eng::Rgba background = kGrey) {
  eng::DrawList list;
  list.assets = &testAssets();
  list.roomWidth = w;
  list.roomHeight = h;
  list.background = background;
  return list;
}

eng::DrawCommand sprite(eng::SpriteId s, eng::Real x, eng::Real y) {
  eng::DrawCommand c;
  c.type = eng::DrawCommand::Type::Sprite;
  c.sprite = s;
  c.x = x;
  c.y = y;
  return c;
}

// Both corners belong to the rectangle, so x1 = 5 and x2 = 9 cover 5 columns. Corners are passed
// on as given, in whatever order.
eng::DrawCommand rect(eng::Real x1, eng::Real y1, eng::Real x2, eng::Real y2, bool outline, eng::Rgba colour) {
  eng::DrawCommand c;
  c.type = eng::DrawCommand::Type::Rect;
  c.x = x1;
  c.y = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.outline = outline;
  c.colour = colour;
  return c;
}

void addText(eng::DrawList& list, eng::FontId font, eng::Real x, eng::Real y, const std::string& text,
             eng::HAlign h = eng::HAlign::Left, eng::VAlign v = eng::VAlign::Top, eng::Rgba colour = eng::kYellow) {
  eng::DrawCommand c;
  c.type = eng::DrawCommand::Type::Text;
  c.x = x;
  c.y = y;
  c.font = font;
  c.hAlign = h;
  c.vAlign = v;
  c.colour = colour;
  // The command refers to its text by place in the list's shared pool, so the offset has to be
  // read before the text is appended.
  c.textOffset = list.textPool.size();
  c.textLength = text.size();
  list.textPool += text;
  // The command goes last in the list; callers rely on this when they change its alpha through
  // commands.back().
  list.commands.push_back(c);
}

// The colour at (x, y) as 0xRRGGBBAA.
eng::Rgba pixel(SDL_Surface* s, int x, int y) {
  // A wrong expected position then fails a comparison instead of reading outside the surface.
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return kClear;
  const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
  // Reads 4 bytes a pixel, so the surface must be in a 32-bit format; others have to be converted
  // first, as the screenshot test does.
  const Uint32 raw = reinterpret_cast<const Uint32*>(row)[x];
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
  return (Uint32{r} << 24) | (Uint32{g} << 16) | (Uint32{b} << 8) | a;
}

// Where a colour appears: the bounding box of its pixels, half-open.
struct Box {
  // Half-open means right - left is the width: a single pixel at (9, 19) has the box 9, 19, 10,
  // 20.
  int left = 0, top = 0, right = 0, bottom = 0, count = 0;
};
Box find(SDL_Surface* s, eng::Rgba colour) {
  // Starts inside out so that the first match sets all four sides. If the colour is absent the box
  // stays that way (64, 48, 0, 0 in a default room), so the sides mean something only when count
  // is above 0.
  Box b{s->w, s->h, 0, 0, 0};
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      // Only exact matches count. Blended or rounded pixels are left out, which is why tests of
      // translucency read single pixels with a tolerance instead.
      if (pixel(s, x, y) != colour) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
      ++b.count;
    }
  }
  return b;
}

// A failed render is recorded here with its message and returned as null. Callers still need their
// own ASSERT_TRUE before using the surface.
plat::SurfacePtr render(const eng::DrawList& list) {
  std::string error;
  plat::SurfacePtr s = plat::renderToSurface(list, &error);
  EXPECT_NE(s, nullptr) << error;
  return s;
}

// Shift 24 gives red, 16 green, 8 blue and 0 alpha.
int channelOf(eng::Rgba c, int shift) { return static_cast<int>((c >> shift) & 0xff); }

TEST(SdlRender, SurfaceIsRoomSizedAndFilledWithTheBackground) {
  eng::DrawList list = room(40, 30, 0x87c8f0ff);
  plat::SurfacePtr s = render(list);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, 40);
  EXPECT_EQ(s->h, 30);
  // The four corners and a point in the middle: a fill that stops one row or column short would
  // miss a corner.
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}, {20, 15}}) {
    EXPECT_EQ(pixel(s.get(), x, y), 0x87c8f0ffu) << x << "," << y;
  }
}

TEST(SdlRender, NoRoomSizeIsAnErrorNotACrash) {
  // A width of 0 with a valid height: one bad side is enough to expect null and a message about
  // the room size.
  eng::DrawList list = room(0, 48);
  std::string error;
  EXPECT_EQ(plat::renderToSurface(list, &error), nullptr);
  EXPECT_NE(error.find("room size"), std::string::npos) << error;
}

TEST(SdlRender, SpriteOriginSitsAtItsPosition) {
  const eng::SpriteId s = arrowSprite();
  struct Case {
    eng::Real x, y;
    int redX, redY;  // where image pixel (0, 0) lands
  };
  const Case cases[] = {
      {10, 20, 9, 19},
      {1, 1, 0, 0},
      {30.4, 12.4, 29, 11},  // fractions round to the nearest pixel
      {30.6, 12.6, 30, 12},
  };
  for (const Case& c : cases) {
    eng::DrawList list = room();
    // The origin (1, 1) is taken off before rounding is judged: x = 30.4 puts the image's left at
    // 29.4, so 29, while 30.6 gives 29.6, so 30.
    list.commands.push_back(sprite(s, c.x, c.y));
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box red = find(img.get(), kRed);
    EXPECT_EQ(red.count, 1) << c.x << "," << c.y;
    EXPECT_EQ(red.left, c.redX) << c.x << "," << c.y;
    EXPECT_EQ(red.top, c.redY) << c.x << "," << c.y;
    const Box green = find(img.get(), kGreen);
    // Green is image pixel (3, 2), so it must lie 3 right and 2 below red; this catches a sprite
    // with the right corner but the wrong size.
    EXPECT_EQ(green.left, c.redX + 3);
    EXPECT_EQ(green.top, c.redY + 2);
    // Blue lacks two opposite corners but still touches all four sides, so its box is the whole 4
    // x 3 sprite. Its count is 12 - 2 = 10.
    const Box blue = find(img.get(), kBlue);
    EXPECT_EQ(blue.left, c.redX);
    EXPECT_EQ(blue.top, c.redY);
    EXPECT_EQ(blue.right, c.redX + 4);
    EXPECT_EQ(blue.bottom, c.redY + 3);
    EXPECT_EQ(blue.count, 10);
  }
}

TEST(SdlRender, ScaleAndMirrorWorkAboutTheOrigin) {
  const eng::SpriteId s = arrowSprite();
  struct Case {
    eng::Real xScale, yScale;
    Box red, green, whole;  // whole: the sprite's extent (blue box)
  };
  // Drawn at (10, 20) with the origin at image pixel (1, 1).
  const Case cases[] = {
      {1, 1, {9, 19, 10, 20}, {12, 21, 13, 22}, {9, 19, 13, 22}},
      // Mirrored about x = 10: the image now reaches left of the origin.
      {-1, 1, {10, 19, 11, 20}, {7, 21, 8, 22}, {7, 19, 11, 22}},
      {1, -1, {9, 20, 10, 21}, {12, 18, 13, 19}, {9, 18, 13, 21}},
      {-1, -1, {10, 20, 11, 21}, {7, 18, 8, 19}, {7, 18, 11, 21}},
      {2, 2, {8, 18, 10, 20}, {14, 22, 16, 24}, {8, 18, 16, 24}},
      {-2, 1, {10, 19, 12, 20}, {4, 21, 6, 22}, {4, 19, 12, 22}},
  };
  for (const Case& c : cases) {
    eng::DrawList list = room();
    eng::DrawCommand cmd = sprite(s, 10, 20);
    // The scale stretches the distance from the origin too. At 2 the left edge is 10 - 1 * 2 = 8
    // and the right 8 + 4 * 2 = 16. At -2 the image starts at 10 + 2 = 12 and runs left to 12 - 8
    // = 4.
    cmd.xScale = c.xScale;
    cmd.yScale = c.yScale;
    list.commands.push_back(cmd);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const std::string what = "scale " + std::to_string(c.xScale) + " x " + std::to_string(c.yScale);
    const Box red = find(img.get(), kRed), green = find(img.get(), kGreen), blue = find(img.get(), kBlue);
    // The boxes are compared as vectors of their sides, leaving out count, which the expected
    // boxes do not fill in. On failure both lists are printed.
    EXPECT_EQ(std::vector({red.left, red.top, red.right, red.bottom}),
              std::vector({c.red.left, c.red.top, c.red.right, c.red.bottom}))
        << what;
    EXPECT_EQ(std::vector({green.left, green.top, green.right, green.bottom}),
              std::vector({c.green.left, c.green.top, c.green.right, c.green.bottom}))
        << what;
    EXPECT_EQ(std::vector({blue.left, blue.top, blue.right, blue.bottom}),
              std::vector({c.whole.left, c.whole.top, c.whole.right, c.whole.bottom}))
        << what;
  }
}

TEST(SdlRender, FrameWrapsAroundTheFrameCount) {
  const eng::SpriteId s = arrowSprite();
  for (int frame : {0, 1, 2, 3, -1, -2, 7}) {
    eng::DrawList list = room();
    eng::DrawCommand cmd = sprite(s, 10, 20);
    cmd.frame = frame;
    list.commands.push_back(cmd);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    // In C++ the remainder keeps the sign of the dividend, so -1 % 2 is -1. Adding 2 and taking
    // the remainder again gives 1, the yellow frame; -2 gives 0 and 7 gives 1.
    const bool second = ((frame % 2) + 2) % 2 == 1;
    EXPECT_EQ(pixel(img.get(), 9, 19), second ? eng::kYellow : kRed) << "frame " << frame;
    // Yellow must fill all 12 pixels of the sprite or none, so a mix of two frames fails.
    EXPECT_EQ(find(img.get(), eng::kYellow).count, second ? 12 : 0) << "frame " << frame;
  }
}

TEST(SdlRender, AngleTurnsCounterclockwiseAboutTheOrigin) {
  const eng::SpriteId s = pointerSprite();
  // The red pixel starts right of the origin; it ends up where a
  // counterclockwise turn (y down on screen) takes it.
  struct Case {
    eng::Real angle;
    double dx, dy;  // the red pixel's centre relative to the origin
  };
  // Red's centre is (2.5, 1.5) in the image, or (1.5, 0.5) from the origin. With y pointing down,
  // a quarter turn counterclockwise takes (dx, dy) to (dy, -dx), here (0.5, -1.5). 270 and -90
  // must agree.
  const Case cases[] = {{0, 1.5, 0.5}, {90, 0.5, -1.5}, {180, -1.5, -0.5}, {270, -0.5, 1.5}, {-90, -0.5, 1.5}};
  for (const Case& c : cases) {
    eng::DrawList list = room();
    eng::DrawCommand cmd = sprite(s, 30, 20);
    cmd.angle = c.angle;
    list.commands.push_back(cmd);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box red = find(img.get(), kRed);
    // Without any red the box is inside out and the centre worked out below would be meaningless,
    // so the test stops here.
    ASSERT_GT(red.count, 0) << "angle " << c.angle;
    // The middle of the box is the pixel's centre: left 31 and right 32 give 31.5 - 30 = 1.5. One
    // pixel of slack allows for how a turned image is sampled.
    EXPECT_NEAR((red.left + red.right) / 2.0 - 30, c.dx, 1.0) << "angle " << c.angle;
    EXPECT_NEAR((red.top + red.bottom) / 2.0 - 20, c.dy, 1.0) << "angle " << c.angle;
    // Still a 3 x 3 square of ink.
    EXPECT_EQ(find(img.get(), eng::kWhite).count + red.count, 9) << "angle " << c.angle;
  }
}

TEST(SdlRender, AlphaBlendsOverWhatIsBelow) {
  const eng::SpriteId s = squareSprite();
  struct Case {
    eng::Real alpha;
    int expected;  // each channel of white over black
  };
  // The last two cases lie outside 0..1 and are expected to act as 1 and 0. The value expected for
  // 0.25 is 255 / 4, rounded to 64.
  const Case cases[] = {{1, 255}, {0.5, 128}, {0.25, 64}, {0, 0}, {2, 255}, {-1, 0}};
  for (const Case& c : cases) {
    eng::DrawList list = room(16, 16, eng::kBlack);
    eng::DrawCommand cmd = sprite(s, 4, 4);
    cmd.alpha = c.alpha;
    list.commands.push_back(cmd);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const eng::Rgba p = pixel(img.get(), 4, 4);
    for (int shift : {24, 16, 8}) EXPECT_NEAR(channelOf(p, shift), c.expected, 2) << "alpha " << c.alpha;
    EXPECT_EQ(channelOf(p, 0), 255) << "the room image stays opaque";
    // The sprite's own half-transparent pixel takes both alphas.
    const eng::Rgba corner = pixel(img.get(), 5, 5);
    // Image pixel (1, 1) lands at (5, 5) with an alpha of its own of about one half. At a command
    // alpha of 0.5 that leaves a quarter of white, about 64, or half of the 128 expected of the
    // opaque pixels.
    EXPECT_NEAR(channelOf(corner, 24), c.expected / 2, 2) << "alpha " << c.alpha;
  }
}

TEST(SdlRender, HalfAlphaMixesTwoColours) {
  const eng::SpriteId s = squareSprite();
  eng::DrawList list = room(16, 16, kBlue);
  eng::DrawCommand cmd = sprite(s, 2, 2);
  // The white sprite turns pure red, and half of it over blue leaves half of each: about (128, 0,
  // 127).
  cmd.colour = kRed;
  cmd.alpha = 0.5;
  list.commands.push_back(cmd);
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const eng::Rgba p = pixel(img.get(), 2, 2);
  EXPECT_NEAR(channelOf(p, 24), 128, 2);
  EXPECT_NEAR(channelOf(p, 16), 0, 2);
  EXPECT_NEAR(channelOf(p, 8), 127, 2);
}

TEST(SdlRender, BlendColourTintsTheSprite) {
  const eng::SpriteId s = squareSprite();
  for (eng::Rgba tint : {kRed, kGreen, eng::kYellow, eng::kWhite}) {
    eng::DrawList list = room(16, 16, eng::kBlack);
    eng::DrawCommand cmd = sprite(s, 2, 2);
    cmd.colour = tint;
    list.commands.push_back(cmd);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    // White multiplied by the tint is the tint itself, and the pixel is opaque, so the match must
    // be exact, without a tolerance.
    EXPECT_EQ(pixel(img.get(), 2, 2), tint);
    EXPECT_EQ(pixel(img.get(), 3, 2), tint);
  }
}

TEST(SdlRender, FilledRectangleIncludesBothCorners) {
  struct Case {
    eng::Real x1, y1, x2, y2;
  };
  // The same rectangle, its corners passed in every order.
  for (const Case& c : {Case{5, 6, 9, 8}, Case{9, 8, 5, 6}, Case{9, 6, 5, 8}, Case{5.2, 6.3, 8.8, 7.6}}) {
    eng::DrawList list = room();
    list.commands.push_back(rect(c.x1, c.y1, c.x2, c.y2, false, kRed));
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box red = find(img.get(), kRed);
    // Columns 5 to 9 and rows 6 to 8 make 5 x 3 = 15 pixels, with half-open sides at 10 and 9. In
    // the last case 5.2, 6.3, 8.8 and 7.6 round to 5, 6, 9 and 8, the same rectangle.
    EXPECT_EQ(std::vector({red.left, red.top, red.right, red.bottom, red.count}), std::vector({5, 6, 10, 9, 15}))
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(SdlRender, OutlineRectangleIsItsBorderOnly) {
  eng::DrawList list = room();
  list.commands.push_back(rect(5, 6, 10, 10, true, kGreen));
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const Box green = find(img.get(), kGreen);
  EXPECT_EQ(std::vector({green.left, green.top, green.right, green.bottom}), std::vector({5, 6, 11, 11}));
  // Two full rows of 6, plus two columns of the 3 rows between them, so that no corner is counted
  // twice: 18.
  EXPECT_EQ(green.count, 2 * 6 + 2 * 3);  // 6 x 5 border
  for (auto [x, y] : {std::pair{5, 6}, {10, 6}, {5, 10}, {10, 10}, {7, 6}, {5, 8}, {10, 8}, {7, 10}}) {
    EXPECT_EQ(pixel(img.get(), x, y), kGreen) << x << "," << y;
  }
  // The twelve inner pixels must still be the room's background.
  for (int y = 7; y <= 9; ++y) {
    for (int x = 6; x <= 9; ++x) EXPECT_EQ(pixel(img.get(), x, y), kGrey) << "inside " << x << "," << y;
  }
}

TEST(SdlRender, TranslucentOutlineHasEvenCorners) {
  eng::DrawList list = room(32, 32, eng::kBlack);
  eng::DrawCommand c = rect(4, 4, 12, 12, true, eng::kWhite);
  c.alpha = 0.5;
  list.commands.push_back(c);
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  // If the sides overlapped at a corner, white at half alpha would be laid on twice there, giving
  // about 191 instead of 128.
  EXPECT_EQ(pixel(img.get(), 4, 4), pixel(img.get(), 8, 4)) << "a corner is blended once, like the edge";
  EXPECT_EQ(pixel(img.get(), 12, 12), pixel(img.get(), 12, 8));
  EXPECT_NEAR(channelOf(pixel(img.get(), 4, 4), 24), 128, 2);
}

TEST(SdlRender, ThinRectanglesStayWhole) {
  // A one-pixel line and a single point, outlined or not.
  for (bool outline : {false, true}) {
    eng::DrawList list = room();
    // Both ends are included: columns 3 to 12 are 10 pixels. With equal y values the top and
    // bottom edges of an outline fall on one row, which must neither vanish nor grow.
    list.commands.push_back(rect(3, 3, 12, 3, outline, kRed));
    list.commands.push_back(rect(20, 20, 20, 20, outline, kBlue));
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    EXPECT_EQ(find(img.get(), kRed).count, 10) << "outline " << outline;
    EXPECT_EQ(find(img.get(), kBlue).count, 1) << "outline " << outline;
  }
}

TEST(SdlRender, TextAlignsAroundItsPoint) {
  const eng::FontId f = blockFont();
  // "AB" is 3 + 1 + 2 = 6 pixels wide and 5 high.
  struct Case {
    eng::HAlign h;
    eng::VAlign v;
    Box ink;
  };
  const Case cases[] = {
      {eng::HAlign::Left, eng::VAlign::Top, {30, 20, 36, 25}},
      {eng::HAlign::Center, eng::VAlign::Top, {27, 20, 33, 25}},
      {eng::HAlign::Right, eng::VAlign::Top, {24, 20, 30, 25}},
      {eng::HAlign::Left, eng::VAlign::Bottom, {30, 15, 36, 20}},
      {eng::HAlign::Center, eng::VAlign::Middle, {27, 18, 33, 23}},  // 2.5 above rounds to 18
  };
  for (const Case& c : cases) {
    eng::DrawList list = room();
    // The point is the text's left, middle or right edge. For a width of 6 at x = 30 the ink
    // starts at 30, 30 - 3 = 27 or 30 - 6 = 24; vertically, Bottom starts at 20 - 5 = 15.
    addText(list, f, 30, 20, "AB", c.h, c.v);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box ink = find(img.get(), eng::kYellow);
    EXPECT_EQ(std::vector({ink.left, ink.top, ink.right, ink.bottom}),
              std::vector({c.ink.left, c.ink.top, c.ink.right, c.ink.bottom}))
        << "align " << static_cast<int>(c.h) << "/" << static_cast<int>(c.v);
    EXPECT_EQ(ink.count, 25) << "two glyphs, 3 x 5 and 2 x 5";
    // The gap between the glyphs stays background.
    EXPECT_EQ(pixel(img.get(), c.ink.left + 3, c.ink.top), kGrey);
  }
}

TEST(SdlRender, CentredTextIsCentred) {
  const eng::FontId f = blockFont();
  const eng::Font& font = *testAssets().font(f);
  for (const std::string text : {"AB", "ABA", "BAB", "A A", "ABBA"}) {
    eng::DrawList list = room(80, 20);
    addText(list, f, 40, 10, text, eng::HAlign::Center, eng::VAlign::Middle);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box ink = find(img.get(), eng::kYellow);
    // The glyphs are solid to their edges, so the drawn extent can be held to the font's own
    // measure. "ABA" is 3 + 1 + 2 + 1 + 3 = 10.
    EXPECT_EQ(ink.right - ink.left, font.textWidth(text)) << text;
    // As much room on the left of the text as on the right, to a pixel.
    EXPECT_LE(std::abs((ink.left - 0) - (80 - ink.right)), 1) << text;
    // The ink is 5 high in a room of 20, which leaves 15 rows. They split into 7 and 8 at best,
    // hence the slack of one.
    EXPECT_LE(std::abs((ink.top - 0) - (20 - ink.bottom)), 1) << text;
  }
}

TEST(SdlRender, MultiLineTextAlignsEachLine) {
  const eng::FontId f = blockFont();
  eng::DrawList list = room();
  // Line 1 "AB" is 6 wide, line 2 "A" 3 wide; lines 7 apart, block 12 high.
  addText(list, f, 40, 30, "AB\nA", eng::HAlign::Right, eng::VAlign::Bottom, kRed);
  // A second text with the longer line last and the opposite alignment, so the block's width is
  // seen to come from its widest line, not its first.
  addText(list, f, 10, 5, "A\nAB", eng::HAlign::Left, eng::VAlign::Top, kGreen);
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const Box red = find(img.get(), kRed);
  // The block is 7 + 5 = 12 high, so with its bottom at 30 it starts at 18. The first line, 6
  // wide, sets the left side at 34.
  EXPECT_EQ(std::vector({red.left, red.top, red.right, red.bottom}), std::vector({34, 18, 40, 30}));
  EXPECT_EQ(pixel(img.get(), 39, 27), kRed) << "second line ends at x";
  // The second line covers columns 37 to 39. Had it been aligned as part of a block 6 wide, it
  // would start at 34 and cover this pixel.
  EXPECT_EQ(pixel(img.get(), 36, 27), kGrey) << "and is only 3 wide";
  const Box green = find(img.get(), kGreen);
  EXPECT_EQ(std::vector({green.left, green.top, green.right, green.bottom}), std::vector({10, 5, 16, 17}));
  // Line one fills rows 5 to 9, and rows 10 and 11 stay empty.
  EXPECT_EQ(pixel(img.get(), 10, 10), kGrey) << "the gap between lines";
  EXPECT_EQ(pixel(img.get(), 10, 12), kGreen) << "line two starts 7 below";
}

TEST(SdlRender, TextSpacesAdvanceAndUnknownCharactersShowTheFallback) {
  const eng::FontId f = blockFont();
  eng::DrawList list = room();
  // 'A', a 4-wide space, then 'Z', which the font lacks and draws as '?'.
  addText(list, f, 2, 2, "A Z");
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const Box ink = find(img.get(), eng::kYellow);
  EXPECT_EQ(ink.left, 2);
  // From x = 2: 'A' 3, gap 1, space 4, gap 1 and '?' 1, ending at 12.
  EXPECT_EQ(ink.right, 2 + 3 + 1 + 4 + 1 + 1);
  // 3 x 5 pixels of 'A' and 1 x 5 of the fallback; the space adds no ink.
  EXPECT_EQ(ink.count, 15 + 5);
}

TEST(SdlRender, TextTakesTheCommandColourAndAlpha) {
  const eng::FontId f = blockFont();
  eng::DrawList list = room(32, 16, eng::kBlack);
  addText(list, f, 2, 2, "A", eng::HAlign::Left, eng::VAlign::Top, 0x00ffffff);
  addText(list, f, 12, 2, "A", eng::HAlign::Left, eng::VAlign::Top, eng::kWhite);
  // Changes the second text only; the first keeps full alpha and so can be compared exactly.
  list.commands.back().alpha = 0.5;
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  EXPECT_EQ(pixel(img.get(), 3, 3), 0x00ffffffu);
  EXPECT_NEAR(channelOf(pixel(img.get(), 13, 3), 24), 128, 2);
}

TEST(SdlRender, LightTextIsRingedInBlackAndDarkTextIsNot) {
  const eng::FontId f = ringedBlockFont();
  struct Case {
    eng::Rgba colour;
    int ring;  // black pixels round "AB"
  };
  // "AB" at (30, 20): ink 30..32 and 34..35, rows 20..24; its ring is the
  // box a pixel larger on every side, the gap column between the glyphs
  // wholly black: 8 x 7 less the 25 pixels of ink.
  for (const Case& c : {Case{eng::kWhite, 31}, Case{eng::kYellow, 31}, Case{kBlue, 0}}) {
    eng::DrawList list = room();
    addText(list, f, 30, 20, "AB", eng::HAlign::Left, eng::VAlign::Top, c.colour);
    plat::SurfacePtr img = render(list);
    ASSERT_TRUE(img);
    const Box ink = find(img.get(), c.colour);
    // All 25 pixels of ink must survive: a ring drawn glyph by glyph could run over the
    // neighbouring letter, which is just one pixel away.
    EXPECT_EQ(ink.count, 25) << std::hex << c.colour << ": no ring covers the ink";
    const Box ring = find(img.get(), eng::kBlack);
    EXPECT_EQ(ring.count, c.ring) << std::hex << c.colour;
    // Dark text has no black pixels, so its box would be inside out and there are no sides to
    // compare.
    if (c.ring) {
      EXPECT_EQ(std::vector({ring.left, ring.top, ring.right, ring.bottom}), std::vector({29, 19, 37, 26}));
    }
  }
  // A faded text's ring fades with it.
  eng::DrawList list = room();
  addText(list, f, 30, 20, "A", eng::HAlign::Left, eng::VAlign::Top, eng::kWhite);
  list.commands.back().alpha = 0.5;
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  // (29, 19) is the ring's corner, diagonal to the ink. Black at half alpha over the grey
  // background's 0x40 leaves 0x20.
  EXPECT_NEAR(channelOf(pixel(img.get(), 29, 19), 24), 0x40 / 2, 2);
}

TEST(SdlRender, OverlayBoxLandsOnTheSameRoomPixels) {
  eng::DrawList list = room(568, 320, 0x87c8f0ff);
  // Room content first, then an overlay box drawn over it.
  list.commands.push_back(rect(20, 30, 60, 70, false, kBlue));
  eng::DrawCommand box = rect(28, 40, 48, 52, true, eng::kBlack);
  box.overlay = true;
  list.commands.push_back(box);
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const Box black = find(img.get(), eng::kBlack);
  // Both corners are included, so the sides 48 and 52 become 49 and 53 in the half-open box. The
  // overlay is expected at plain room coordinates, without offset or scale.
  EXPECT_EQ(std::vector({black.left, black.top, black.right, black.bottom}), std::vector({28, 40, 49, 53}));
  EXPECT_EQ(pixel(img.get(), 28, 40), eng::kBlack);
  EXPECT_EQ(pixel(img.get(), 27, 40), kBlue);
  EXPECT_EQ(pixel(img.get(), 30, 45), kBlue) << "an outline leaves the room showing inside";
}

TEST(SdlRender, BackgroundSpriteTilesTheRoom) {
  const eng::SpriteId t = tileSprite();
  // Neither side is a multiple of the 2-pixel tile, so the last column and row hold tiles cut in
  // half.
  eng::DrawList list = room(7, 5, eng::kBlack);
  list.backgroundSprite = t;
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  const eng::Rgba tile[2][2] = {{kRed, kGreen}, {kBlue, eng::kWhite}};
  for (int y = 0; y < 5; ++y) {
    // Tiling starts at (0, 0), so the remainders of x and y pick the tile's pixel: (6, 4) is red
    // again.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(img.get(), x, y), tile[y % 2][x % 2]) << x << "," << y;
  }
}

TEST(SdlRender, MissingAssetsDrawNothing) {
  eng::DrawList list = room(16, 16);
  // Three kinds of missing asset: a name that was not registered, a number that is no id, and an
  // unknown font; the background sprite is missing as well.
  list.commands.push_back(sprite(testAssets().spriteId("sTestRenderNoSuchSprite"), 4, 4));
  list.commands.push_back(sprite(987654, 4, 4));
  addText(list, testAssets().fontId("fnt_test_render_none"), 4, 4, "A");
  list.backgroundSprite = 987654;
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  // Every pixel must still be background, and the render itself must succeed: a missing asset is
  // not an error.
  EXPECT_EQ(find(img.get(), kGrey).count, 16 * 16);
}

TEST(SdlRender, LaterCommandsDrawOverEarlierOnes) {
  const eng::SpriteId s = squareSprite();
  eng::DrawList list = room(16, 16);
  list.commands.push_back(rect(0, 0, 5, 5, false, kRed));
  list.commands.push_back(sprite(s, 2, 2));
  list.commands.push_back(rect(3, 3, 3, 3, false, kBlue));
  plat::SurfacePtr img = render(list);
  ASSERT_TRUE(img);
  EXPECT_EQ(pixel(img.get(), 1, 1), kRed);
  EXPECT_EQ(pixel(img.get(), 2, 2), eng::kWhite);
  // The sprite's translucent pixel lies here over red; the opaque blue point drawn last must hide
  // both.
  EXPECT_EQ(pixel(img.get(), 3, 3), kBlue);
}

// One rasterizer drawing many frames, as the window does; each picture seen
// through an SDL surface over its pixels.
class SdlRendererReuse : public ::testing::Test {
 protected:
  void draw(const eng::DrawList& list) {
    picture_.draw(list);
    // The surface borrows the rasterizer's pixels and does not copy them, so it is made again
    // after each draw. The const_cast is there because SDL takes a mutable pointer; the tests just
    // read. Rows are width * 4 bytes, with no padding.
    surface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture_.bytes()), picture_.width(),
                                                      picture_.height(), 32, picture_.width() * 4,
                                                      SDL_PIXELFORMAT_RGBA32));
    // ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(surface_) << SDL_GetError();
  }
  // Declared before the surface, so it is destroyed after it and the borrowed pixels outlast their
  // user.
  plat::Rasterizer picture_;
  plat::SurfacePtr surface_;
};

TEST_F(SdlRendererReuse, EachFrameStartsFromTheBackground) {
  const eng::SpriteId s = squareSprite();
  eng::DrawList first = room(32, 32);
  first.commands.push_back(sprite(s, 4, 4));
  draw(first);
  EXPECT_EQ(pixel(surface_.get(), 4, 4), eng::kWhite);
  eng::DrawList second = room(32, 32, kBlue);
  second.commands.push_back(sprite(s, 20, 20));
  draw(second);
  // The first sprite stood here; white would mean the old picture was kept, and grey that the old
  // background was.
  EXPECT_EQ(pixel(surface_.get(), 4, 4), kBlue) << "last frame's sprite is gone";
  EXPECT_EQ(pixel(surface_.get(), 20, 20), eng::kWhite);
}

TEST_F(SdlRendererReuse, ColourAndAlphaDoNotLeakBetweenDraws) {
  // One cached texture drawn tinted, then plain: the tint must not stick.
  const eng::SpriteId s = squareSprite();
  const eng::FontId f = blockFont();
  eng::DrawList list = room(32, 32, eng::kBlack);
  eng::DrawCommand tinted = sprite(s, 2, 2);
  tinted.colour = kRed;
  tinted.alpha = 0.5;
  list.commands.push_back(tinted);
  // The same sprite with default colour and full alpha, straight after the tinted one. Anything
  // left over from that draw would keep this from being pure white.
  list.commands.push_back(sprite(s, 10, 2));
  addText(list, f, 2, 10, "A", eng::HAlign::Left, eng::VAlign::Top, kGreen);
  // The same check for a glyph: 'A' in green, then in white from the same font.
  addText(list, f, 10, 10, "A", eng::HAlign::Left, eng::VAlign::Top, eng::kWhite);
  draw(list);
  EXPECT_NEAR(channelOf(pixel(surface_.get(), 2, 2), 24), 128, 2);
  EXPECT_EQ(pixel(surface_.get(), 10, 2), eng::kWhite);
  EXPECT_EQ(pixel(surface_.get(), 2, 10), kGreen);
  EXPECT_EQ(pixel(surface_.get(), 10, 10), eng::kWhite);
}

TEST_F(SdlRendererReuse, ASpriteReplacedUnderItsNameIsDrawnAnew) {
  eng::Sprite s;
  s.name = "sTestRenderRepaint";
  s.width = 1;
  s.height = 1;
  s.frames = {{kRed}};
  const eng::SpriteId id = testAssets().addSprite(s);
  eng::DrawList list = room(32, 32);
  list.commands.push_back(sprite(id, 5, 5));
  draw(list);
  EXPECT_EQ(pixel(surface_.get(), 5, 5), kRed);
  s.frames = {{kGreen}};
  // Adding under a name in use must return the old id. The list still holds that id, so it is
  // drawn again unchanged and only the pixels behind it differ.
  ASSERT_EQ(testAssets().addSprite(s), id);
  draw(list);
  EXPECT_EQ(pixel(surface_.get(), 5, 5), kGreen) << "the cached texture of the old pixels is not reused";
}

TEST_F(SdlRendererReuse, AFontReplacedUnderItsNameIsDrawnAnew) {
  eng::Font f;
  f.name = "fnt_test_render_repaint";
  f.height = 2;
  f.lineHeight = 3;
  f.glyphs['A'] = solidGlyph(1, 2);
  const eng::FontId id = testAssets().addFont(f);
  eng::DrawList list = room(32, 32);
  addText(list, id, 5, 5, "A");
  draw(list);
  EXPECT_EQ(find(surface_.get(), eng::kYellow).count, 2);
  // The new glyph has another width as well, so a stale picture or a stale size shows in the
  // count: 1 x 2 = 2 pixels before, 4 x 2 = 8 after.
  f.glyphs['A'] = solidGlyph(4, 2);
  ASSERT_EQ(testAssets().addFont(f), id);
  draw(list);
  EXPECT_EQ(find(surface_.get(), eng::kYellow).count, 8);
}

TEST(SdlScreenshot, WritesAPngOfTheRoomSize) {
  const eng::SpriteId s = arrowSprite();
  eng::DrawList list = room(568, 320, 0x87c8f0ff);
  list.commands.push_back(sprite(s, 10, 20));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("skyballoon-sdl-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "shot.png").string();
  std::string error;
  ASSERT_TRUE(plat::writeScreenshot(list, path, &error)) << error;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  EXPECT_EQ(loaded->w, 568);
  EXPECT_EQ(loaded->h, 320);
  // The loaded image may come in another pixel layout, such as 24 bits, while pixel() reads 32-bit
  // values, so it is converted first.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  ASSERT_NE(rgba, nullptr);
  // The sprite at (10, 20) less its origin (1, 1) puts red at (9, 19), as in the tests that draw
  // to a surface. The next point is plain background, far from the sprite.
  EXPECT_EQ(pixel(rgba, 9, 19), kRed);
  EXPECT_EQ(pixel(rgba, 300, 200), 0x87c8f0ffu);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(loaded);
  std::filesystem::remove_all(dir);
}

TEST(SdlScreenshot, FailureNamesTheFile) {
  eng::DrawList list = room(8, 8);
  std::string error;
  const std::string path = "/nonexistent-skyballoon-dir/shot.png";
  EXPECT_FALSE(plat::writeScreenshot(list, path, &error));
  // rfind with position 0 finds a match only at the very start, so this checks that the message
  // begins with the path.
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  // Emptied so that the next check cannot pass on the message left from the first failure.
  error.clear();
  EXPECT_FALSE(plat::writeScreenshot(room(0, 0), "empty.png", &error));
  EXPECT_EQ(error.rfind("empty.png: ", 0), 0u) << error;
  // A room without a size must fail before a file is created, so nothing is left in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("empty.png"));
}

}  // namespace
