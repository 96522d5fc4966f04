// The asset layer: the text parsers (good input and the one-line errors for
// bad input), path and font queries, loading a whole asset folder, and the
// synthesizer's output. Loading always goes into a local registry so the
// game's own catalogue is left as the other tests expect it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/asset_loader.h"
#include "engine/assets.h"
#include "engine/synth.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// helpers

using sbtest::TempDir;

// Loudest sample as a fraction of full scale, whatever its sign. Samples are widened to int before
// the absolute value is taken, because the magnitude of -32768 doesn't fit in 16 bits. An empty
// vector gives 0, so an upper bound on the peak says nothing about whether there was sound at all.
double peakOf(const std::vector<std::int16_t>& s) {
  int peak = 0;
  for (auto v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak / 32767.0;
}

// Root mean square over the half-open range from..to, on the same 32767 scale as peakOf. The end
// is clamped to the vector, and an empty range gives 0. A stretch beyond the last sample therefore
// reads as silence, so a test for silence needs its own proof that the samples exist.
double rmsOf(const std::vector<std::int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += (s[i] / 32767.0) * (s[i] / 32767.0);
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Pitch of a clean tone from its rising zero crossings over a stretch.
double pitchOf(const std::vector<std::int16_t>& s, int rate, std::size_t from, std::size_t to) {
  // The first and last rising crossings bound crossings - 1 whole periods, so the part periods at
  // either end of the stretch don't count. With 442 crossings spread over 22050 samples at rate
  // 22050, the result is 441 Hz.
  int crossings = 0;
  std::size_t first = 0, last = 0;
  // Starts one past from because the test below looks back at the sample before.
  for (std::size_t i = from + 1; i < std::min(to, s.size()); ++i) {
    // Zero counts as the upper side, so a wave that lands exactly on 0 while rising is counted
    // once, not twice.
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing gives no period to measure, and last - first would be 0 in the division. The 0
  // returned here makes a silent stretch fail a comparison with a real pitch.
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// Parses text that is meant to be valid, with the extension of fileName choosing between effect
// and music. It uses EXPECT rather than ASSERT because an ASSERT can only be used in a function
// returning void. After a failure the test carries on with whatever the parser left in s.
eng::Sound soundFrom(const std::string& text, const std::string& fileName) {
  eng::Sound s;
  std::string error;
  EXPECT_TRUE(eng::parseSound(text, fileName, s, &error)) << error;
  return s;
}

// Root of the game's own assets, for the tests that check the real font, sounds and music. The
// loader tests build their own small tree in a TempDir instead, so they don't depend on what the
// game contains.
std::string assetDir() { return SKYBALLOON_ASSET_DIR; }

// ---------------------------------------------------------------------------
// Sprites

const char* kGoodSprite = R"(# a test sprite
origin 2 3
mask 1 0 3 2
speed 0.25
palette
k #102030
w #ffffff 80   # half see-through
frame
.kk.
kwwk
frame
kkkk
....
)";

TEST(SpriteParser, ReadsOriginMaskSpeedPaletteAndFrames) {
  eng::Sprite s;
  std::string error;
  ASSERT_TRUE(eng::parseSprite(kGoodSprite, "assets/sprites/sTest.sprite", s, &error)) << error;
  // The name is the file name without its folder and extension. Rooms and lookups refer to assets
  // by this name.
  EXPECT_EQ(s.name, "sTest");
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 2);
  EXPECT_EQ(s.originX, 2);
  EXPECT_EQ(s.originY, 3);
  EXPECT_EQ(s.maskLeft, 1);
  EXPECT_EQ(s.maskTop, 0);
  EXPECT_EQ(s.maskRight, 3);
  EXPECT_EQ(s.maskBottom, 2);
  EXPECT_DOUBLE_EQ(s.speed, 0.25);
  ASSERT_EQ(s.frameCount(), 2);
  const auto& f0 = s.frames[0];
  // A frame is one flat array, row after row, of 0xRRGGBBAA values: the pixel at column x of row y
  // is at y * width + x. Index 5 is therefore column 1 of row 1, the first 'w', and index 7 is the
  // last pixel of this 4 by 2 picture.
  ASSERT_EQ(f0.size(), 8u);
  EXPECT_EQ(f0[0], 0x00000000u) << "'.' is transparent";
  EXPECT_EQ(f0[1], 0x102030ffu) << "a colour without alpha is opaque";
  EXPECT_EQ(f0[5], 0xffffff50u) << "alpha 80 is 0x50";
  EXPECT_EQ(s.frames[1][0], 0x102030ffu);
  EXPECT_EQ(s.frames[1][7], 0x00000000u);
}

TEST(SpriteParser, DefaultsToTheWholeImageAsMaskAndOneFramePerStep) {
  eng::Sprite s;
  std::string error;
  ASSERT_TRUE(eng::parseSprite("palette\nx #ff0000\nframe\nxxx\nx.x\nxxx\n", "sBox.sprite", s, &error)) << error;
  EXPECT_EQ(s.originX, 0);
  EXPECT_EQ(s.originY, 0);
  // The right and bottom edges lie one past the last pixel covered, so a 3 by 3 picture gets the
  // mask 0 0 3 3. This is also why a mask whose left equals its right is rejected as empty.
  EXPECT_EQ(s.maskLeft, 0);
  EXPECT_EQ(s.maskTop, 0);
  EXPECT_EQ(s.maskRight, 3);
  EXPECT_EQ(s.maskBottom, 3);
  EXPECT_DOUBLE_EQ(s.speed, 1);
  // Index 4 is the centre of the 3 by 3 picture. '.' is transparent without being listed in the
  // palette.
  EXPECT_EQ(s.frames[0][4], 0x00000000u);
}

// A mask may reach beyond the picture: the box taps and contacts use is the
// mask, wherever it lies.
TEST(SpriteParser, AMaskMayReachBeyondThePicture) {
  eng::Sprite s;
  std::string error;
  ASSERT_TRUE(
      eng::parseSprite("origin 1 1\nmask -8 -4 10 6\npalette\nx #ff0000\nframe\nxx\nxx\n", "sButton.sprite", s, &error))
      << error;
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.maskLeft, -8);
  EXPECT_EQ(s.maskTop, -4);
  EXPECT_EQ(s.maskRight, 10);
  EXPECT_EQ(s.maskBottom, 6);
}

// One faulty input for a parser, shared by the sprite, font, path, room and sound tests. Line
// numbers in error count from 1 within text, so adding a line to a shared head shifts the expected
// numbers of the cases built on it.
struct BadCase {
  const char* what;
  std::string text;
  std::string error;  // the whole expected line
};

TEST(SpriteParser, GivesOneLineNamingFileLineAndProblem) {
  const std::string head = "palette\nk #000000\nframe\n";  // lines 1-3
  const std::vector<BadCase> cases = {
      {"ragged row", head + "kkkk\nkkk\n", "s.sprite:5: row is 3 pixels wide, expected 4"},
      {"row of another frame", head + "kk\nkk\nframe\nkkk\n", "s.sprite:7: row is 3 pixels wide, expected 2"},
      {"unknown key in a row", head + "kk\nkz\n", "s.sprite:5: unknown palette key 'z'"},
      {"bad palette key", "palette\nkk #000000\n", "s.sprite:2: bad palette key 'kk': a key is one character"},
      {"key defined twice", "palette\nk #000000\nk #ffffff\n", "s.sprite:3: palette key 'k' is defined twice"},
      {"key without colour", "palette\nk\n", "s.sprite:2: palette key 'k' has no colour"},
      {"bad colour", "palette\nk #12345\n", "s.sprite:2: bad colour '#12345': write #rrggbb"},
      {"bad alpha", "palette\nk #123456 300\n", "s.sprite:2: bad alpha '300': write 0 to 255"},
      {"unknown directive", "origin 1 1\nscale 2\n", "s.sprite:2: unknown directive 'scale'"},
      {"bad number", "origin 1 x2\n" + head + "k\n", "s.sprite:1: bad number 'x2' for origin"},
      {"too few numbers", "mask 1 2 3\n", "s.sprite:1: 'mask' takes 4 numbers, got 3"},
      {"bad speed", "speed fast\n", "s.sprite:1: bad number 'fast' for speed"},
      {"frames of different heights", head + "kk\nkk\nframe\nkk\n", "s.sprite:6: frame 2 has 1 rows, expected 2"},
      {"empty frame", head + "frame\nkk\n", "s.sprite:3: frame 1 has no rows"},
      {"no frames", "palette\nk #000000\n", "s.sprite:2: no frames: a sprite needs 'frame' and rows of pixels"},
      {"empty mask", "mask 1 1 1 2\n" + head + "kk\nkk\n", "s.sprite:1: mask 1 1 1 2 is empty"},
      {"mask turned inside out", "mask -2 3 4 1\n" + head + "kk\nkk\n", "s.sprite:1: mask -2 3 4 1 is empty"},
  };
  for (const auto& c : cases) {
    eng::Sprite s;
    std::string error;
    EXPECT_FALSE(eng::parseSprite(c.text, "s.sprite", s, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // The comparison above would accept a line break if the expected text had one too, so the
    // one-line rule is checked on its own.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
  }
}

// '#' both begins a comment and begins a colour. It is a comment at the start of a line or when
// blanks surround it, while '#a0b0c0', with a digit right after the '#', is read as a value.
TEST(SpriteParser, CommentsNeedABlankSoColoursAreNotComments) {
  eng::Sprite s;
  std::string error;
  ASSERT_TRUE(eng::parseSprite("# heading\npalette\nk #a0b0c0 # trailing note\nframe\nk # the only pixel\n", "s.sprite",
                               s, &error))
      << error;
  EXPECT_EQ(s.frames[0][0], 0xa0b0c0ffu);
  // The pixel row carries a trailing comment. A width of 1 shows that the comment and the blank
  // before it were both cut off before the pixels were counted.
  EXPECT_EQ(s.width, 1);
}

// ---------------------------------------------------------------------------
// Fonts

const char* kTinyFont = R"(height 3
spacing 1
line 5
space 2
glyph A
.#.
###
#.#
glyph #
#.#
...
#.#
glyph ?
##
.#
#.
glyph i
#
#
#
)";

TEST(FontParser, ReadsGlyphsAndMeasuresText) {
  eng::Font f;
  std::string error;
  ASSERT_TRUE(eng::parseFont(kTinyFont, "fonts/fnt_tiny.font", f, &error)) << error;
  EXPECT_EQ(f.name, "fnt_tiny");
  EXPECT_EQ(f.height, 3);
  EXPECT_EQ(f.lineHeight, 5);
  ASSERT_NE(f.glyph('A'), nullptr);
  EXPECT_EQ(f.glyph('A')->width, 3);
  // Glyph pixels are one byte each, 1 for ink and 0 for paper, stored row by row: '.#.' gives 0 1
  // 0, '###' gives 1 1 1 and '#.#' gives 1 0 1.
  EXPECT_EQ(f.glyph('A')->pixels, (std::vector<std::uint8_t>{0, 1, 0, 1, 1, 1, 1, 0, 1}));
  ASSERT_NE(f.glyph('#'), nullptr) << "'#' can be a glyph";
  EXPECT_EQ(f.glyph('#')->pixels[0], 1);

  // Spacing goes between neighbouring characters and not after the last one, so "A" is 3 wide and
  // not 4. Height is one line step for each line but the last, plus the glyph height for the last.
  // The empty text still counts as one line, hence height 3 with width 0.
  struct Case {
    const char* text;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {"", 0, 3},          {"A", 3, 3}, {"AA", 7, 3},  // 3 + 1 + 3
      {"Ai", 5, 3},                                    // 3 + 1 + 1
      {"A A", 10, 3},                                  // 3 + 1 + 2 (space) + 1 + 3
      {"iii\nA", 5, 8},                                // widest line; two lines: 5 + 3
      {"A\nAA\ni", 7, 13},                             // three lines: 5 + 5 + 3
      {"AZ", 6, 3},                                    // Z is missing: drawn as '?' (2 wide)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.textWidth(c.text), c.width) << '"' << c.text << '"';
    EXPECT_EQ(f.textHeight(c.text), c.height) << '"' << c.text << '"';
  }
  // Compares addresses: the fallback hands out the very glyph stored for '?', not a copy. The null
  // check is needed all the same, since a space may have no glyph.
  EXPECT_EQ(f.glyph('Z'), f.glyph('?')) << "a missing character falls back to '?'";
  EXPECT_EQ(f.glyph(' '), nullptr) << "a space without a glyph is a plain advance";
}

TEST(FontParser, AnOutlinedFontRingsItsGlyphsAndOnlyItsLightText) {
  eng::Font f;
  std::string error;
  // This font gives no 'spacing', 'line' or 'space', so the parser must have defaults for them.
  // Only 'height' has to come before the first glyph.
  ASSERT_TRUE(eng::parseFont("height 3\noutline 1\nglyph i\n#\n.\n#\n", "fonts/fnt_ringed.font", f, &error)) << error;
  EXPECT_TRUE(f.outline);
  // The ring is a pixel larger on every side: paper touching ink, corners
  // included; the gap inside the glyph is ringed too, the ink never.
  EXPECT_EQ(eng::glyphRing(*f.glyph('i'), f.height), (std::vector<std::uint8_t>{
                                                         1, 1, 1,  //
                                                         1, 0, 1,  //
                                                         1, 1, 1,  //
                                                         1, 0, 1,  //
                                                         1, 1, 1,  //
                                                     }));
  // Ringing depends on how light the text colour is, with the limit lying between the greys 0x7f
  // and 0x80. Pure blue fails although one channel is at full strength, while yellow passes, so
  // the brightest channel alone doesn't decide.
  struct Case {
    eng::Rgba colour;
    bool ringed;
  };
  for (const Case& c : std::vector<Case>{{eng::kWhite, true},
                                         {0xffff00ffu, true},      // yellow
                                         {0x808080ffu, true},      // mid grey: light enough
                                         {0x7f7f7fffu, false},     // just below
                                         {0x101820ffu, false},     // ink on a light label
                                         {0x0000ffffu, false}}) {  // pure blue reads dark
    EXPECT_EQ(f.ringed(c.colour), c.ringed) << std::hex << c.colour;
  }
  // The font's own flag comes first: once it is off, even white, the lightest colour in the table
  // above, gets no ring.
  f.outline = false;
  EXPECT_FALSE(f.ringed(eng::kWhite)) << "a plain font rings nothing";
}

TEST(FontParser, GivesOneLineErrors) {
  // A glyph with too few rows is reported at its 'glyph' line, because the shortage is only known
  // once the rows stop. A row of the wrong width or with a wrong character is reported at the row
  // itself, and a repeated glyph at its second definition.
  const std::vector<BadCase> cases = {
      {"glyph before height", "glyph A\n#\n", "f.font:1: 'height' must come before the first glyph"},
      {"ragged glyph row", "height 2\nglyph A\n##\n#\n", "f.font:4: row is 1 pixels wide, expected 2"},
      {"bad ink", "height 1\nglyph A\n#x\n", "f.font:3: glyph rows use '.' and '#', got 'x'"},
      {"too few rows", "height 3\nglyph A\n#\n#\n", "f.font:2: glyph 'A' has 2 rows, expected 3"},
      {"two characters", "height 1\nglyph AB\n#\n",
       "f.font:2: glyph takes one printable character or 'space', got 'AB'"},
      {"glyph twice", "height 1\nglyph A\n#\nglyph A\n#\n", "f.font:4: glyph 'A' is defined twice"},
      {"unknown directive", "height 1\nweight 3\n", "f.font:2: unknown directive 'weight'"},
      {"bad number", "height nine\n", "f.font:1: bad number 'nine' for height"},
      {"no glyphs", "height 3\n", "f.font:1: no glyphs"},
      {"outline beyond one pixel", "height 1\noutline 2\n", "f.font:2: outline is 0 or 1, got '2'"},
  };
  for (const auto& c : cases) {
    eng::Font f;
    std::string error;
    EXPECT_FALSE(eng::parseFont(c.text, "f.font", f, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(GameFont, HasEveryPrintableCharacterInACompactCell) {
  std::ifstream in(assetDir() + "/fonts/fnt_coders_crux.font");
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. If the file can't be opened the text is empty, and the parse below then fails
  // because there are no glyphs.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  eng::Font f;
  std::string error;
  ASSERT_TRUE(eng::parseFont(text, "fnt_coders_crux.font", f, &error)) << error;
  EXPECT_EQ(f.height, 10);
  EXPECT_TRUE(f.outline) << "the game's text reads over the palest sky";
  // 33 to 126 is '!' to '~', the visible ASCII characters. The space, 32, is left out because it
  // may be a plain advance with no glyph.
  for (int c = 33; c <= 126; ++c) {
    // Looks in the map itself rather than calling glyph(), which would hand back '?' for a missing
    // character and hide the gap.
    auto it = f.glyphs.find(static_cast<char>(c));
    ASSERT_NE(it, f.glyphs.end()) << "missing glyph for '" << static_cast<char>(c) << "'";
    EXPECT_GE(it->second.width, 1);
    EXPECT_LE(it->second.width, 5) << static_cast<char>(c);
    // A glyph made of nothing but '.' rows would parse and have a width, yet draw nothing, so at
    // least one ink pixel is required.
    EXPECT_TRUE(std::count(it->second.pixels.begin(), it->second.pixels.end(), 1) > 0) << static_cast<char>(c);
  }
  // Capitals and digits are 8 pixels tall on the baseline (9 CSS pixels or
  // more on a landscape phone): ink in the top and the eighth row, none below.
  auto inkRows = [&](char c) {
    const eng::Glyph& g = f.glyphs.at(c);
    // The set is sorted and drops duplicates, so its first element is the topmost row with ink and
    // its last the lowest. For a capital these are 0 and 7, which makes it 8 rows tall.
    std::set<int> rows;
    for (int r = 0; r < f.height; ++r)
      for (int x = 0; x < g.width; ++x)
        if (g.pixels[static_cast<std::size_t>(r * g.width + x)]) rows.insert(r);
    return rows;
  };
  for (char c : std::string("ABEHMSTZ0123456789")) {
    auto rows = inkRows(c);
    EXPECT_EQ(*rows.begin(), 0) << c;
    EXPECT_EQ(*rows.rbegin(), 7) << c;
  }
  for (char c : std::string("bdhklt")) EXPECT_EQ(*inkRows(c).begin(), 0) << c << " rises as high as a capital";
  // The baseline lies under row 7, so ink in row 8 or 9 of the 10-row cell is a descender.
  for (char c : std::string("gjpqy")) EXPECT_GE(*inkRows(c).rbegin(), 8) << c << " has a descender";
  // Only the top row is checked here: from row 3 down to the baseline row 7 makes 5 rows.
  for (char c : std::string("aceosx")) EXPECT_EQ(*inkRows(c).begin(), 3) << c << " is 5 high";
  // Ringed text stays inside the HUD's bar, rows 0 to 14, drawn at y 2.
  EXPECT_LE(2 + f.height, 14);
  // The longest text the game puts in a box fits in it.
  EXPECT_LT(f.textWidth("Coming soon! Start saving up now!"), 320 - 40);
  // The text has no line break, so this compares a single line's height with the 20 pixels there
  // are.
  EXPECT_LE(f.textHeight("Coming soon! Start saving up now!"), 20);
}

// ---------------------------------------------------------------------------
// Paths

TEST(PathParser, ReadsPointsAndFindsPositionsAlongThePolyline) {
  eng::Path p;
  std::string error;
  ASSERT_TRUE(
      eng::parsePath("# a bend\npoint 0 0\npoint 30 40   # 50 along\npoint 30 100\n", "paths/pBend.path", p, &error))
      << error;
  EXPECT_EQ(p.name, "pBend");
  ASSERT_EQ(p.points.size(), 3u);
  // The first leg is a 3-4-5 triangle scaled by ten, 50 long, and the second goes straight on for
  // 60, which gives 110.
  EXPECT_DOUBLE_EQ(p.length(), 110);
  struct Case {
    double distance, x, y;
  };
  // Distance is measured along the line, not between its ends. 25 is halfway down the first leg,
  // at 15 20, while 80 is 30 past the bend, at 30 70. Distances below 0 stay at the first point
  // and those beyond the length at the last, so nothing is extrapolated.
  const std::vector<Case> cases = {
      {0, 0, 0}, {25, 15, 20}, {50, 30, 40}, {80, 30, 70}, {110, 30, 100}, {-5, 0, 0}, {500, 30, 100},
  };
  for (const auto& c : cases) {
    auto [x, y] = p.at(c.distance);
    EXPECT_NEAR(x, c.x, 1e-9) << "at " << c.distance;
    EXPECT_NEAR(y, c.y, 1e-9) << "at " << c.distance;
  }
}

TEST(PathParser, ASinglePointAndRepeatedPointsAreSafe) {
  eng::Path p;
  std::string error;
  ASSERT_TRUE(eng::parsePath("point 5 6\n", "p.path", p, &error)) << error;
  EXPECT_DOUBLE_EQ(p.length(), 0);
  EXPECT_EQ(p.at(10), (std::pair<double, double>{5, 6}));

  // Reuses the path parsed above: a length of 10 also shows that parsing replaces the old points,
  // since keeping 5 6 in front would make the line longer. The first leg has length 0, and
  // dividing by it to find a position would give no usable number.
  ASSERT_TRUE(eng::parsePath("point 0 0\npoint 0 0\npoint 10 0\n", "p.path", p, &error)) << error;
  EXPECT_DOUBLE_EQ(p.length(), 10);
  EXPECT_NEAR(p.at(4).first, 4, 1e-9);
  // The parser rejects a file without points, so an empty path arises only in code. It must still
  // answer, here with the origin.
  eng::Path empty;
  EXPECT_EQ(empty.at(3), (std::pair<double, double>{0, 0}));
}

TEST(PathParser, GivesOneLineErrors) {
  // A file holding nothing but a comment has no faulty line of its own, so the error names its
  // last line, which here is also the first.
  const std::vector<BadCase> cases = {
      {"bad number", "point 0 0\npoint 1 y\n", "p.path:2: bad number 'y' for point"},
      {"unknown directive", "point 0 0\nline 1 1\n", "p.path:2: unknown directive 'line'"},
      {"missing coordinate", "point 3\n", "p.path:1: a path line is: point X Y"},
      {"no points", "# nothing\n", "p.path:1: no points: a path needs 'point X Y' lines"},
  };
  for (const auto& c : cases) {
    eng::Path p;
    std::string error;
    EXPECT_FALSE(eng::parsePath(c.text, "p.path", p, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Rooms

TEST(RoomParser, ReadsSizeBackgroundPlacementsAndSettingsInOrder) {
  // Keys that the format doesn't know are errors, as the next test shows, but "_comment" is let
  // through. The third entity has no position or settings, to exercise the defaults.
  const char* text = R"({
  "width": 568, "height": 320,
  "background": "#87c8f0",
  "_comment": "ignored",
  "entities": [
    {"kind": "oController", "x": 0, "y": 0},
    {"kind": "oLevelOneButton", "x": 40.5, "y": 120,
     "settings": {"frame": 1, "label": "GO", "locked": true, "alpha": 0.5}},
    {"kind": "oCloud"}
  ]
})";
  eng::Room r;
  std::string error;
  ASSERT_TRUE(eng::parseRoom(text, "rooms/Level1.json", r, &error)) << error;
  EXPECT_EQ(r.name, "Level1");
  EXPECT_EQ(r.width, 568);
  EXPECT_EQ(r.height, 320);
  // The file gives only red, green and blue. The alpha of ff is added by the parser, which makes
  // the background opaque.
  EXPECT_EQ(r.background, 0x87c8f0ffu);
  ASSERT_EQ(r.placements.size(), 3u);
  EXPECT_EQ(r.placements[0].kind, "oController");
  const auto& b = r.placements[1];
  EXPECT_EQ(b.kind, "oLevelOneButton");
  EXPECT_DOUBLE_EQ(b.x, 40.5);
  EXPECT_DOUBLE_EQ(b.y, 120);
  ASSERT_EQ(b.settings.size(), 4u);
  // In the order written, not alphabetical.
  EXPECT_EQ(b.settings[0].first, "frame");
  // Numbers in settings are held as double even when written as whole numbers like 1. std::get
  // throws if the variant holds another type, so these lines check the stored type as well as the
  // value.
  EXPECT_EQ(std::get<double>(b.settings[0].second), 1);
  EXPECT_EQ(b.settings[1].first, "label");
  EXPECT_EQ(std::get<std::string>(b.settings[1].second), "GO");
  EXPECT_EQ(b.settings[2].first, "locked");
  EXPECT_EQ(std::get<bool>(b.settings[2].second), true);
  EXPECT_EQ(b.settings[3].first, "alpha");
  EXPECT_DOUBLE_EQ(std::get<double>(b.settings[3].second), 0.5);
  EXPECT_DOUBLE_EQ(r.placements[2].x, 0) << "x and y default to 0";
}

TEST(RoomParser, GivesOneLineErrorsAtTheRightLine) {
  const std::vector<BadCase> cases = {
      {"JSON syntax error", "{\n  \"width\": 568,\n  \"height\": 320\n  \"entities\": []\n}\n",
       "r.json:4: JSON syntax error while parsing object - unexpected string literal; expected '}'"},
      {"unfinished file", "{\n  \"width\": 568,\n",
       "r.json:3: JSON syntax error while parsing object key - unexpected end of input; expected string literal"},
      {"entity without kind",
       "{\"width\": 10, \"height\": 10,\n \"entities\": [\n  {\"kind\": \"oA\"},\n  {\"x\": 4}\n ]}\n",
       "r.json:4: entity 2 has no \"kind\""},
      {"bad setting",
       "{\"width\": 10, \"height\": 10, \"entities\": [\n{\"kind\": \"oA\", \"settings\": {\"frame\": [1]}}]}",
       "r.json:2: entity 1: setting \"frame\" must be a number, string or boolean, got an array"},
      {"x not a number", "{\"width\": 10, \"height\": 10, \"entities\": [{\"kind\": \"oA\", \"x\": \"left\"}]}",
       "r.json:1: entity 1: \"x\" must be a number, got a string"},
      {"unknown key in entity", "{\"width\": 10, \"height\": 10, \"entities\": [\n\n {\"kind\": \"oA\", \"z\": 1}]}",
       "r.json:3: entity 1: unknown key \"z\""},
      {"unknown top-level key", "{\"width\": 10,\n \"height\": 10,\n \"entites\": []}",
       "r.json:3: unknown key \"entites\""},
      {"missing width", "{\"height\": 10}", "r.json:1: the room has no \"width\""},
      {"fractional width", "{\n\"width\": 10.5, \"height\": 10}",
       "r.json:2: \"width\" must be a whole number of pixels from 1 to 100000"},
      {"bad background", "{\"width\": 10, \"height\": 10,\n\"background\": \"blue\"}",
       "r.json:2: \"background\" must be a colour \"#rrggbb\""},
      {"not an object", "[1, 2]", "r.json:1: a room is a JSON object, got an array"},
      {"number too large", "{\"width\": 10,\n \"height\": 1e999}", "r.json:2: JSON number overflow parsing '1e999'"},
      {"control character in a key", "{\"width\": 10, \"height\": 10, \"a\\nb\": 1}",
       "r.json:1: unknown key \"a\\nb\""},
  };
  for (const auto& c : cases) {
    eng::Room r;
    std::string error;
    EXPECT_FALSE(eng::parseRoom(c.text, "r.json", r, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Sound sources

TEST(SoundParser, ReadsTheHeaderAndPicksTheFormatByExtension) {
  eng::Sound fx = soundFrom("group 1\nvolume 0.7\nwave square\nfreq 440\n", "sounds/snd_x.sound");
  EXPECT_EQ(fx.name, "snd_x");
  EXPECT_FALSE(fx.music);
  EXPECT_EQ(fx.group, 1);
  EXPECT_DOUBLE_EQ(fx.volume, 0.7);
  // The name loses its folder and extension, but file keeps the path as it was passed in. The
  // source text is kept too, because the synthesizer works from it when it renders.
  EXPECT_EQ(fx.file, "sounds/snd_x.sound");
  EXPECT_FALSE(fx.source.empty());

  eng::Sound track = soundFrom("volume 0.4\ntempo 120\ninstrument a\n  wave triangle\nchannel a\n  C4 4 E4 G4 C5\n",
                               "music/bgm_x.music");
  EXPECT_TRUE(track.music);
  EXPECT_EQ(track.group, 0);
  EXPECT_DOUBLE_EQ(track.volume, 0.4);
  // The length 4 after C4 means a quarter note, one beat, and it sticks for the notes that follow.
  // Four notes thus make 4 beats of half a second each.
  EXPECT_NEAR(eng::soundSeconds(track), 2.0, 1e-9) << "4 beats at 120 a minute";
}

TEST(SoundParser, EffectErrorsAreOneLine) {
  // The header, 'group' and 'volume', must be complete before the first voice begins, so the same
  // directive is valid or an error depending on where it stands. "too long" adds up the stages of
  // the voice: 9 seconds of hold and 9 of release exceed the limit of 10.
  const std::vector<BadCase> cases = {
      {"unknown directive", "wave square\nwobble 3\n", "e.sound:2: unknown directive 'wobble'"},
      {"bad number", "freq 44o\n", "e.sound:1: bad number '44o' for freq"},
      {"number out of range", "wave square\nduty 1.5\n", "e.sound:2: duty must be between 0.01 and 0.99, got 1.5"},
      {"unknown wave", "wave organ\n", "e.sound:1: unknown wave 'organ' (square, triangle, saw, sine or noise)"},
      {"header after a voice", "wave sine\ngroup 1\n",
       "e.sound:2: 'group' belongs in the header, before the first voice or instrument"},
      {"fractional group", "group 1.5\nwave sine\n", "e.sound:1: group must be a whole number, got 1.5"},
      {"too many values", "attack 0.1 0.2\n", "e.sound:1: 'attack' takes 1 value, got 2"},
      {"gate in an effect", "gate 0.5\n", "e.sound:1: 'gate' is for music instruments; an effect voice uses 'hold'"},
      {"no voice", "group 1\nvolume 0.5\n", "e.sound:2: no voice: an effect needs at least a wave or a freq"},
      {"too long", "hold 9\nrelease 9\n", "e.sound:2: the effect is longer than 10 seconds"},
  };
  for (const auto& c : cases) {
    eng::Sound s;
    std::string error;
    EXPECT_FALSE(eng::parseSound(c.text, "e.sound", s, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(SoundParser, MusicErrorsAreOneLine) {
  const std::string head = "tempo 120\ninstrument a\n  wave square\n";  // lines 1-3
  // The longest channel sets the loop, and the others must fit into it a whole number of times. A
  // whole note lasts 4 beats and a dotted half 2 + 1 = 3, so those two can't share a loop. In
  // "runaway repeats" the innermost item is an instrument switch that takes no time, repeated 256
  // * 256 * 256 * 256 times, over four thousand million. Limiting the length in beats alone
  // wouldn't stop it, so the work has to be limited too.
  const std::vector<BadCase> cases = {
      {"unknown directive", head + "tempi 3\n", "m.music:4: unknown directive 'tempi'"},
      {"bad note", head + "channel a\n  C4 4 H4\n", "m.music:5: bad note 'H4'"},
      {"bad length", head + "channel a\n  C4 0\n", "m.music:5: bad length '0' (1, 2, 4, 8, 16 ..., a dot adds half)"},
      {"length with nothing before", head + "channel a\n  4 C4\n",
       "m.music:5: length '4' follows no note, rest or tie"},
      {"unknown instrument", head + "channel b\n  C4 1\n", "m.music:4: unknown instrument 'b'"},
      {"unknown instrument switch", head + "channel a\n  C4 1\n  %b C4 1\n", "m.music:6: unknown instrument 'b'"},
      {"unknown pattern", head + "channel a\n  @verse\n", "m.music:5: unknown pattern 'verse'"},
      {"pattern playing itself", head + "pattern p\n  C4 4 @p\nchannel a\n  @p\n",
       "m.music:5: patterns nest too deeply (does one play itself?)"},
      {"unclosed bracket", head + "channel a\n  [ C4 4\n", "m.music:5: '[' is never closed"},
      {"stray bracket", head + "channel a\n  C4 4 ]2\n", "m.music:5: ']2' closes no '['"},
      {"notes outside a channel", head + "  C4 4\n", "m.music:4: notes outside a pattern or channel"},
      {"parameter outside an instrument", head + "channel a\n  C4 1\nduty 0.5\n",
       "m.music:6: 'duty' outside an instrument"},
      {"hold in an instrument", head + "  hold 1\n",
       "m.music:4: 'hold' is for sound effects; a note's length decides how long it holds"},
      {"loop not whole beats", head + "channel a\n  C4 8\n",
       "m.music:4: the track is 0.5 beats long; a loop must be a whole number of beats"},
      {"channel that does not divide the loop", head + "channel a\n  C4 1\nchannel a\n  C4 2.\n",
       "m.music:6: the channel is 3 beats long, which does not divide the 4-beat loop"},
      {"tie after a rest", head + "channel a\n  - 4 ~ 4\n", "m.music:5: '~' follows no note to lengthen"},
      {"no tempo", "instrument a\nchannel a\n  C4 1\n", "m.music:3: no tempo: a track needs 'tempo BEATS_PER_MINUTE'"},
      {"no channel", head, "m.music:3: no channel: a track needs at least one 'channel INSTRUMENT'"},
      {"runaway repeats", head + "channel a\n  C4 1 [ [ [ [ %a ]256 ]256 ]256 ]256\n",
       "m.music:5: the track is too long"},
  };
  for (const auto& c : cases) {
    eng::Sound s;
    std::string error;
    EXPECT_FALSE(eng::parseSound(c.text, "m.music", s, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Rendering

constexpr int kRate = 22050;

TEST(Synth, AnEffectHasItsLengthPitchAndAFullButUnclippedPeak) {
  eng::Sound s = soundFrom("volume 0.8\nwave sine\nfreq 440\nattack 0.01\ndecay 0\nsustain 1\nhold 0.4\nrelease 0.09\n",
                           "snd_a.sound");
  // The stages run one after the other: 0.01 attack, 0 decay, 0.4 hold and 0.09 release make 0.5
  // s.
  EXPECT_NEAR(eng::soundSeconds(s), 0.5, 1e-9);
  auto samples = eng::renderSound(s, kRate);
  EXPECT_NEAR(static_cast<double>(samples.size()), 0.5 * kRate, 2);
  EXPECT_NEAR(peakOf(samples), 0.9 * 0.8, 0.005) << "normalised to 0.9 of full scale times the volume";
  // A steady sine has an RMS of its peak divided by the square root of 2, here 0.72 / 1.414 or
  // about 0.51. The bound of 0.4 leaves room for the attack and the release.
  EXPECT_GT(rmsOf(samples), 0.4) << "a held sine is loud all through";
  // Measures from 0.05 s to 0.4 s, inside the held part, where the fades at either end can't
  // disturb the crossings.
  EXPECT_NEAR(pitchOf(samples, kRate, kRate / 20, kRate * 4 / 10), 440, 3);
  EXPECT_EQ(samples.front(), 0) << "starts from silence";
  EXPECT_LT(std::abs(samples.back()), 50) << "ends at silence";
}

TEST(Synth, PitchSweepsArpeggiosAndSlidesMoveThePitch) {
  struct Case {
    const char* what;
    std::string source;
    double earlyHz, lateHz;  // in the first and the last fifth of the sound
  };
  // The very short attack and release leave a sound of about 1 s at nearly constant level, so
  // fractions of the sample count are close to the same fractions of a second.
  const std::string body = "wave sine\nattack 0.001\ndecay 0\nsustain 1\nhold 1\nrelease 0.001\n";
  // The sweep moves by equal ratios, not equal steps in Hz: from 200 to 800 is a factor of 4, so
  // an eighth of the way in it is at 200 * 4^0.125, about 238 Hz, and an eighth before the end at
  // about 673 Hz. An offset of 12 semitones doubles 400 to 800. The slide of 0.04 s is over before
  // the first window opens at 0.05 s, so it must leave no trace in either.
  const std::vector<Case> cases = {
      {"steady", body + "freq 300\n", 300, 300},
      // the windows are centred an eighth in from either end
      {"sweep up two octaves", body + "freq 200 800\n", 200 * std::pow(4.0, 0.125), 200 * std::pow(4.0, 0.875)},
      {"arpeggio holds its last step", body + "freq 400\narpeggio 0.5 0 12\n", 400, 800},
      {"slide onto the pitch", body + "freq 500\nslide -12 0.04\n", 500, 500},
  };
  for (const auto& c : cases) {
    auto samples = eng::renderSound(soundFrom(c.source, "s.sound"), kRate);
    const std::size_t n = samples.size();
    EXPECT_NEAR(pitchOf(samples, kRate, n / 20, n / 5), c.earlyHz, c.earlyHz * 0.03) << c.what;
    EXPECT_NEAR(pitchOf(samples, kRate, n * 4 / 5, n - n / 20), c.lateHz, c.lateHz * 0.03) << c.what;
  }
  // The slide starts an octave low.
  auto slid = eng::renderSound(soundFrom(body + "freq 500\nslide -12 0.4\n", "s.sound"), kRate);
  // The slide now takes 0.4 s and only the first 0.05 s is measured. The pitch is already climbing
  // from 250 Hz in that time, and only about a dozen periods fit in, hence the wide margin.
  EXPECT_NEAR(pitchOf(slid, kRate, 0, kRate / 20), 250, 30);
}

TEST(Synth, EveryWaveSoundsAndNoiseIsNotATone) {
  for (const char* wave : {"square", "triangle", "saw", "sine", "noise"}) {
    auto samples = eng::renderSound(
        soundFrom(std::string("wave ") + wave + "\nfreq 440\ndecay 0\nsustain 1\nhold 0.3\n", "s.sound"), kRate);
    // One bound serves all five waves, so it lies well below the weakest steady shape: a triangle
    // or saw has an RMS of its peak divided by the square root of 3, about 0.52 at a peak of 0.9.
    // Pitch is not measured here, as noise has none.
    EXPECT_GT(rmsOf(samples), 0.2) << wave;
    EXPECT_LE(peakOf(samples), 0.9 + 1e-3) << wave;
  }
}

TEST(Synth, VoicesWithADelayStartLater) {
  auto samples = eng::renderSound(soundFrom("wave sine\nfreq 300\nhold 0.1\nvoice\ndelay 0.5\nwave sine\nfreq 600\n"
                                            "decay 0\nsustain 1\nhold 0.2\n",
                                            "s.sound"),
                                  kRate);
  // Silence between the first voice's end (about 0.26 s) and 0.5 s.
  EXPECT_LT(rmsOf(samples, kRate * 3 / 10, kRate * 49 / 100), 1e-3);
  // The second voice starts at 0.5 s and holds for 0.2 s, so 0.55 to 0.65 s lies within its steady
  // part. This also proves that the sound reaches beyond the silent stretch checked above, which
  // would read as silent if the samples simply ended.
  EXPECT_NEAR(pitchOf(samples, kRate, kRate * 55 / 100, kRate * 65 / 100), 600, 20);
}

TEST(Synth, AMusicLoopIsWholeBeatsAndStartsAndEndsAtSilence) {
  // A long held note in the last bar: its release is cut to end with the loop.
  eng::Sound s = soundFrom(R"(
volume 0.5
tempo 120
instrument lead
  wave square
  attack 0.001
  sustain 0.8
  release 0.5
  gate 1
instrument kick
  wave noise
  freq 8000
  decay 0.05
  sustain 0
channel lead
  C5 4 E5 G5 C6 C6 1 A4 1
channel kick
  * 4 - 4
)",
                           "bgm_test.music");
  // The lead has four quarters and two whole notes, 4 + 4 + 4 beats. The kick's phrase is 2 beats
  // long and is played six times to fill the loop.
  EXPECT_NEAR(eng::soundSeconds(s), 6.0, 1e-9) << "12 beats at 120";
  auto samples = eng::renderSound(s, kRate);
  // A loop must have exactly this many samples. The effects are allowed to be off by a sample or
  // two, but here an error would shift the beat a little on every pass.
  EXPECT_EQ(samples.size(), static_cast<std::size_t>(6 * kRate));
  // Music is normalised like an effect, to 0.9 times the volume, here 0.9 * 0.5.
  EXPECT_NEAR(peakOf(samples), 0.45, 0.005);
  EXPECT_GT(rmsOf(samples), 0.05);
  EXPECT_EQ(samples.front(), 0);
  // The last samples have faded out: no jump back to the first sample.
  for (std::size_t i = samples.size() - 20; i < samples.size(); ++i) EXPECT_LT(std::abs(samples[i]), 200) << i;
  // And the held A4 still sounds until shortly before the end.
  EXPECT_GT(rmsOf(samples, samples.size() - kRate, samples.size() - kRate / 2), 0.05);
}

TEST(Synth, PatternsRepeatsTransposeTiesAndShortChannelsRepeat) {
  // At 60 beats a minute a beat is one second, so beat n starts at sample n * kRate and each
  // expected pitch stands for one second of sound.
  const std::string head =
      "tempo 60\ninstrument a\n  wave sine\n  attack 0.001\n  decay 0\n  sustain 1\n"
      "  release 0.01\n  gate 1\n";
  struct Case {
    const char* what;
    std::string body;
    std::vector<double> pitchPerBeat;  // 0: silent
  };
  // In "sticky length" two eighths share beat 0 and the quarter A5 fills beat 1. "dotted" holds 2
  // + 1 beats before A5. In "short channel repeats" a silent channel of 4 beats sets the loop, and
  // the 2-beat channel has to play twice to fill it.
  const std::vector<Case> cases = {
      {"notes and rests", "channel a\n  A4 4 - A5\n", {440, 0, 880}},
      {"sticky length", "channel a\n  A4 8 A4 A5 4\n", {440, 880}},
      {"pattern moved an octave", "pattern p\n  A3 4\nchannel a\n  @p @p+12 @p+24\n", {220, 440, 880}},
      {"repeat", "channel a\n  [ A4 4 - ]2\n", {440, 0, 440, 0}},
      {"tie", "channel a\n  A4 4 ~ 4 - 4\n", {440, 440, 0}},
      {"dotted", "channel a\n  A4 2. A5 4\n", {440, 440, 440, 880}},
      {"short channel repeats", "channel a\n  - 1\nchannel a\n  A4 4 - 4\n", {440, 0, 440, 0}},
  };
  for (const auto& c : cases) {
    auto samples = eng::renderSound(soundFrom(head + c.body, "m.music"), kRate);
    // Must stop the test rather than just note a failure: rmsOf gives 0 beyond the end, so a
    // render that is too short would pass the silent beats unnoticed.
    ASSERT_GE(samples.size(), c.pitchPerBeat.size() * kRate) << c.what;
    for (std::size_t beat = 0; beat < c.pitchPerBeat.size(); ++beat) {
      // Leaves out a tenth of a second at both ends of the beat, so a neighbour's release or the
      // note's own attack isn't measured. Beat 1 is read from sample 24255 to 41895.
      const std::size_t from = beat * kRate + kRate / 10, to = (beat + 1) * kRate - kRate / 10;
      const double want = c.pitchPerBeat[beat];
      if (want == 0) {
        EXPECT_LT(rmsOf(samples, from, to), 1e-3) << c.what << " beat " << beat;
      } else {
        EXPECT_NEAR(pitchOf(samples, kRate, from, to), want, want * 0.02) << c.what << " beat " << beat;
      }
    }
  }
}

TEST(Synth, InvalidSourcesAndRatesRenderNothing) {
  // Filled in by hand, because parseSound would refuse this source. The fault then only shows when
  // the sound is measured or rendered, and the answer is 0 seconds and no samples, with no error
  // text.
  eng::Sound bad;
  bad.name = "snd_bad";
  bad.source = "wave organ\n";
  EXPECT_TRUE(eng::renderSound(bad, kRate).empty());
  EXPECT_EQ(eng::soundSeconds(bad), 0);
  eng::Sound good = soundFrom("wave sine\n", "s.sound");
  EXPECT_TRUE(eng::renderSound(good, 0).empty());
  // Rates of 0 and below are refused in the same way, while the low but positive rate that follows
  // works. This shows that the rate alone made the result empty.
  EXPECT_TRUE(eng::renderSound(good, -44100).empty());
  EXPECT_FALSE(eng::renderSound(good, 8000).empty());
}

// ---------------------------------------------------------------------------
// Loading a folder

void writeMinimalTree(const TempDir& d) {
  // The files are written out of name order, sB before sA and snd_b before snd_a, so that the ids
  // can show the loader sorting them. A directory listing has no order to rely on. The tree has
  // one folder for each kind, since a missing folder is an error.
  d.write("sprites/sB.sprite", "palette\nx #ffffff\nframe\nx\n");
  d.write("sprites/sA.sprite", "palette\nx #000000\nframe\nxx\n");
  d.write("sprites/README.txt", "not a sprite");
  d.write("fonts/fnt_t.font", "height 1\nglyph A\n#\n");
  d.write("sounds/snd_b.sound", "group 1\nwave square\n");
  d.write("sounds/snd_a.sound", "wave sine\n");
  d.write("music/bgm_a.music", "tempo 120\ninstrument i\nchannel i\n  C4 1\n");
  d.write("paths/pLine.path", "point 0 0\npoint 10 0\n");
  d.write("rooms/Title.json", "{\"width\": 100, \"height\": 50, \"entities\": [{\"kind\": \"oA\"}]}");
}

TEST(LoadAssets, LoadsEveryFolderInFileNameOrder) {
  TempDir d;
  writeMinimalTree(d);
  eng::Assets a;
  std::string error;
  ASSERT_TRUE(eng::loadAssets(d.path().string(), a, &error)) << error;
  ASSERT_EQ(a.sprites().size(), 2u) << "only *.sprite files";
  EXPECT_EQ(a.spriteId("sA"), 0);
  EXPECT_EQ(a.spriteId("sB"), 1);
  EXPECT_EQ(a.sprite(a.spriteId("sA"))->width, 2);
  EXPECT_EQ(a.fontId("fnt_t"), 0);
  ASSERT_EQ(a.sounds().size(), 3u);
  // Effects and music share one list and one run of ids, with the sounds folder loaded before the
  // music folder. That is why bgm_a comes last although its name sorts before snd_a. The order by
  // name holds within a folder.
  EXPECT_EQ(a.soundId("snd_a"), 0);
  EXPECT_EQ(a.soundId("snd_b"), 1);
  EXPECT_EQ(a.soundId("bgm_a"), 2);
  EXPECT_EQ(a.sound(a.soundId("snd_b"))->group, 1);
  EXPECT_TRUE(a.sound(a.soundId("bgm_a"))->music);
  EXPECT_NE(a.pathId("pLine"), eng::kNone);
  EXPECT_DOUBLE_EQ(a.path(a.pathId("pLine"))->length(), 10);
  ASSERT_NE(a.roomId("Title"), eng::kNone);
  EXPECT_EQ(a.room(a.roomId("Title"))->placements.at(0).kind, "oA");
  EXPECT_EQ(a.spriteId("sMissing"), eng::kNone);
  // An id past the end and kNone both give a null pointer, so the result of a failed name lookup
  // can be passed straight on and checked once.
  EXPECT_EQ(a.sprite(7), nullptr);
  EXPECT_EQ(a.sprite(eng::kNone), nullptr);
}

TEST(LoadAssets, StopsAtTheFirstFaultWithOneLine) {
  struct Case {
    const char* what;
    const char* file;  // written over the minimal tree; nullptr with `remove`
    const char* text;
    const char* remove;
    std::string error;  // after the folder
  };
  // Each case adds one faulty file to a valid tree, or removes a folder, so only one fault can be
  // met. The sprite a room names as its background is looked up among those loaded, and a missing
  // one is reported at the line of that key. A name must be unique across sounds and music
  // together, as they share a list.
  const std::vector<Case> cases = {
      {"bad sprite", "sprites/sC.sprite", "palette\nx #000000\nframe\nxx\nx\n", nullptr,
       "/sprites/sC.sprite:5: row is 1 pixels wide, expected 2"},
      {"bad room", "rooms/Level1.json", "{\"width\": 1, \"height\": 1,\n \"entities\": [{}]}", nullptr,
       "/rooms/Level1.json:2: entity 1 has no \"kind\""},
      {"bad music", "music/bgm_b.music", "tempo 120\ninstrument i\nchannel j\n  C4 1\n", nullptr,
       "/music/bgm_b.music:3: unknown instrument 'j'"},
      {"name used twice", "music/snd_a.music", "tempo 120\ninstrument i\nchannel i\n  C4 1\n", nullptr,
       "/music/snd_a.music:1: the name 'snd_a' is already used by "},
      {"missing background sprite", "rooms/Sky.json",
       "{\"width\": 1, \"height\": 1,\n\n \"backgroundSprite\": \"sSky\"}", nullptr,
       "/rooms/Sky.json:3: background sprite 'sSky' does not exist"},
      {"missing folder", nullptr, nullptr, "paths", "/paths: folder is missing"},
  };
  for (const auto& c : cases) {
    TempDir d;
    writeMinimalTree(d);
    if (c.file) d.write(c.file, c.text);
    if (c.remove) fs::remove_all(d.path() / c.remove);
    eng::Assets a;
    // Put in before loading, to show that a failed load leaves the registry empty even of what it
    // held before, not just of what that load added.
    eng::Sprite leftOver;
    leftOver.name = "sLeftOver";
    a.addSprite(leftOver);
    std::string error;
    EXPECT_FALSE(eng::loadAssets(d.path().string(), a, &error)) << c.what;
    // Compares only as much as the case spells out, the folder followed by the expected text. The
    // "name used twice" message goes on after "used by ", and that rest isn't checked.
    EXPECT_EQ(error.substr(0, d.path().string().size() + c.error.size()), d.path().string() + c.error) << c.what;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    EXPECT_TRUE(a.sprites().empty()) << c.what << ": nothing half-loaded is left";
  }
}

TEST(AssetRegistry, AddingANameAgainReplacesItAndKeepsItsId) {
  eng::Assets a;
  auto sprite = [](const char* name, int width) {
    eng::Sprite s;
    s.name = name;
    s.width = width;
    return s;
  };
  EXPECT_EQ(a.addSprite(sprite("sOne", 1)), 0);
  EXPECT_EQ(a.addSprite(sprite("sTwo", 2)), 1);
  eng::Sprite again = sprite("sOne", 5);
  // Replacing keeps the id, so code that looked up an id earlier gets the new content under it,
  // and the sprites after it don't move.
  EXPECT_EQ(a.addSprite(again), 0);
  EXPECT_EQ(a.sprites().size(), 2u);
  EXPECT_EQ(a.sprite(0)->width, 5);
  // Clearing removes the names together with the sprites, so ids taken before it no longer stand
  // for anything.
  a.clear();
  EXPECT_EQ(a.spriteId("sOne"), eng::kNone);
  EXPECT_TRUE(a.sprites().empty());
}

// ---------------------------------------------------------------------------
// The game's own sounds and music

TEST(GameAudio, EverySoundAndTrackLoadsWithItsGroupAndMood) {
  eng::Assets a;
  std::string error;
  ASSERT_TRUE(eng::loadAssets(assetDir(), a, &error)) << error;

  // The sounds expected in group 1; the other effects and all tracks must be in group 0. A sound
  // listed here must also be in effects below to be checked at all.
  const std::set<std::string> groupOne = {"snd_get_a_shard", "snd_gold_shard",    "snd_wisp_pickup",
                                          "snd_shard_break", "snd_drop_sandbag",  "snd_get_powerup",
                                          "snd_gravity",     "snd_ghost_hand_hit"};
  const std::vector<std::string> effects = {
      "snd_get_a_shard", "snd_gold_shard",     "snd_wisp_pickup", "snd_shard_break",  "snd_explode",
      "snd_hit",         "snd_pause",          "snd_unlock",      "snd_drop_sandbag", "snd_get_powerup",
      "snd_gravity",     "snd_ghost_hand_hit", "snd_new_best",    "snd_locked"};
  const std::vector<std::string> tracks = {"bgm_title",     "bgm_balloon",   "bgm_balloon_2",
                                           "bgm_balloon_3", "bgm_balloon_4", "bgm_balloon_5",
                                           "bgm_balloon_6", "bgm_balloon_7", "bgm_balloon_8"};
  // Starts at full volume and is lowered by the first loop. The effects must therefore be gone
  // through before the tracks, which are compared with the final value.
  double quietestEffect = 1;
  for (const auto& name : effects) {
    const eng::Sound* s = a.sound(a.soundId(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_FALSE(s->music) << name;
    EXPECT_EQ(s->group, groupOne.count(name) ? 1 : 0) << name;
    EXPECT_GT(eng::soundSeconds(*s), 0.1) << name;
    EXPECT_LT(eng::soundSeconds(*s), 1.5) << name << " is a short effect";
    quietestEffect = std::min(quietestEffect, s->volume);
  }
  for (const auto& name : tracks) {
    const eng::Sound* s = a.sound(a.soundId(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_TRUE(s->music) << name;
    EXPECT_EQ(s->group, 0) << name;
    EXPECT_GE(eng::soundSeconds(*s), 20) << name;
    EXPECT_LE(eng::soundSeconds(*s), 40) << name;
    EXPECT_LT(s->volume, quietestEffect) << name << " is quieter than every effect";
  }
  // With every listed name found above, equal counts mean the folders hold nothing beyond the two
  // lists. A new sound or track has to be added here, or this fails.
  EXPECT_EQ(a.sounds().size(), effects.size() + tracks.size());
}

TEST(GameAudio, EffectsAreDistinctAndNothingClips) {
  eng::Assets a;
  std::string error;
  ASSERT_TRUE(eng::loadAssets(assetDir(), a, &error)) << error;
  std::vector<std::vector<std::int16_t>> rendered;
  for (const eng::Sound& s : a.sounds()) {
    if (s.music) continue;
    auto samples = eng::renderSound(s, kRate);
    // Ties the stated length to the rendered one. They are allowed to differ by two samples, as a
    // length in seconds needn't be a whole number of samples.
    EXPECT_NEAR(static_cast<double>(samples.size()), eng::soundSeconds(s) * kRate, 2) << s.name;
    EXPECT_LT(peakOf(samples), 0.9 + 1e-3) << s.name;
    EXPECT_GT(rmsOf(samples), 0.03) << s.name << " is audible";
    EXPECT_EQ(samples.front(), 0) << s.name;
    EXPECT_LT(std::abs(samples.back()), 100) << s.name;
    // Each effect is compared with those rendered before it, so each pair is met once. Only
    // sample-for-sample equality counts as the same sound, as when a source has been copied under
    // another name.
    for (const auto& other : rendered) EXPECT_NE(samples, other) << s.name << " sounds like another effect";
    // Moved only here, as the last step, because every check above still reads the samples.
    rendered.push_back(std::move(samples));
  }
}

TEST(GameAudio, EveryTrackLoopsCleanly) {
  eng::Assets a;
  std::string error;
  ASSERT_TRUE(eng::loadAssets(assetDir(), a, &error)) << error;
  for (const eng::Sound& s : a.sounds()) {
    if (!s.music) continue;
    auto samples = eng::renderSound(s, kRate);
    // An invalid source renders to nothing, and the calls to front() and back() below need at
    // least one sample, so the test stops here.
    ASSERT_FALSE(samples.empty()) << s.name;
    EXPECT_NEAR(static_cast<double>(samples.size()), eng::soundSeconds(s) * kRate, 1) << s.name;
    // The limit follows the track's own volume: at volume 0.4 the peak may reach 0.36, plus a
    // little for rounding.
    EXPECT_LT(peakOf(samples), 0.9 * s.volume + 1e-3) << s.name;
    EXPECT_GT(rmsOf(samples), 0.05) << s.name;
    // A loop jumps from the last sample straight to the first. With both within 100 of zero, about
    // 0.3 per cent of full scale, the jump is too small to click.
    EXPECT_LT(std::abs(samples.front()), 100) << s.name;
    EXPECT_LT(std::abs(samples.back()), 100) << s.name;
    // The music never drops out for a whole beat-sized stretch.
    const std::size_t window = kRate / 4;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
      ASSERT_GT(rmsOf(samples, at, at + window), 0.005) << s.name << " is silent at " << at / double(kRate) << " s";
  }
}

}  // namespace
