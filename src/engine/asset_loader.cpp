// Reading sprites, fonts, sounds, paths and rooms from their text sources.
// Every parser reports the first fault it meets as one line
// "file:line: problem" and leaves it there: one clear message is worth more
// than a cascade.
#include "engine/asset_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/file_read.h"
#include "engine/printable.h"
#include "engine/synth.h"

namespace eng {

// ---------------------------------------------------------------------------
// Text helpers

namespace text {

// Splits the text at '\n' into numbered views, dropping a '\r' before each break. "a\r\n\nb\n"
// gives {1, "a"}, {2, ""} and {3, "b"}: blank lines in the middle are kept so that the numbers
// match the source. The views point into the caller's text, which must outlive the result.
std::vector<Line> lines(std::string_view t) {
  std::vector<Line> out;
  int number = 1;
  std::size_t start = 0;
  // With `<=` the text after the last '\n' gets its own pass, even when it is empty; the check
  // before push_back then drops it if it holds nothing.
  while (start <= t.size()) {
    std::size_t end = t.find('\n', start);
    if (end == std::string_view::npos) end = t.size();
    std::string_view line = t.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final line break does not start another (empty) line.
    if (end < t.size() || !line.empty()) out.push_back({number, line});
    ++number;
    start = end + 1;
  }
  return out;
}

static bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Cuts a comment from a trimmed line. A '#' in first place makes the whole line a comment; further
// on it counts only with a blank before it and a blank or the line's end after it. So "b #ff0000 #
// red" keeps "b #ff0000", because the first '#' is followed by 'f'.
std::string_view stripComment(std::string_view line) {
  line = trim(line);
  if (!line.empty() && line.front() == '#') return {};
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] != '#' || !blank(line[i - 1])) continue;
    if (i + 1 == line.size() || blank(line[i + 1])) return trim(line.substr(0, i));
  }
  return line;
}

// The words are views into `line`, so they stay valid only as long as its text does. A line that
// is not blank gives at least one word, which is why the parsers may read w[0] once they have
// skipped empty lines.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// from_chars takes no leading '+', so it is removed first. The end pointer must reach the end of
// the word: "12px" stops after "12" and is refused. `out` may already be written when the result
// is false, so callers use it only on success.
bool toInt(std::string_view s, int& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Whole-word match as in toInt. from_chars also reads "inf" and "nan", which isfinite refuses, so
// a speed or a path point cannot carry them.
bool toReal(std::string_view s, Real& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

std::string at(const std::string& fileName, int line, std::string_view problem) {
  return printable(fileName) + ":" + std::to_string(line) + ": " + std::string(problem);
}

// The asset's name is its file name without folder and extension: "sprites/ball.sprite" becomes
// "ball".
std::string stem(const std::string& fileName) { return std::filesystem::path(fileName).stem().string(); }

}  // namespace text

namespace {

using text::toInt;
using text::toReal;

// Returns false in every case, so a parser can report and leave with one `return fail(...)`. A
// null `error` drops the message but not the failure.
bool fail(std::string* error, const std::string& file, int line, const std::string& problem) {
  // What a library quotes from the file (the JSON parser's "last read") may hold control characters.
  if (error) *error = text::at(file, line, printable(problem));
  return false;
}

// "#rrggbb" or "#rrggbbaa" as 0xRRGGBBAA.
bool parseColour(std::string_view s, Rgba& out) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  // Six digits leave the low byte free for alpha, which is filled as opaque: "#102030" gives
  // 0x102030ff. Eight digits already carry their alpha and are used as read.
  out = s.size() == 7 ? (v << 8) | 0xffu : v;
  return true;
}

// Limits the rows and columns of a frame, and also the magnitude of the origin and mask numbers,
// which may be negative.
constexpr int kMaxImageSide = 2048;
constexpr int kMaxFrames = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Sprites

bool parseSprite(const std::string& source, const std::string& fileName, Sprite& out, std::string* error) {
  // Starts from a clean sprite, so nothing from an earlier use of `out` survives. After a failure
  // `out` may hold a partly read sprite; only a true result makes it usable.
  out = Sprite{};
  out.name = text::stem(fileName);
  auto bad = [&](int line, const std::string& problem) { return fail(error, fileName, line, problem); };

  // '.' is transparent unless the palette says otherwise.
  std::map<char, Rgba> palette = {{'.', 0x00000000u}};
  // Keys the file itself has defined, kept apart from `palette` because '.' is in there from the
  // start: the file may give '.' a colour once, while a second definition of the same key is an
  // error.
  std::set<char> defined;
  enum class Mode { Top, Palette, Frame } mode = Mode::Top;
  bool haveMask = false;
  // The mask is checked only after the whole file is read, so its line number is kept for that
  // message.
  int maskLine = 0;
  int frameLine = 0;
  int rows = 0;  // rows of the frame being read
  int lastLine = 1;
  std::vector<Rgba>* frame = nullptr;

  // A frame is complete when the next one starts or the file ends.
  auto closeFrame = [&]() {
    // No frame is open before the first 'frame' line, or after a 'palette' line has closed one and
    // reset the pointer, so there is nothing to check.
    if (!frame) return true;
    if (rows == 0) return bad(frameLine, "frame " + std::to_string(out.frameCount()) + " has no rows");
    // The first frame sets the sprite's height and later ones must match it. With a first frame of
    // 16 rows, a second one of 15 fails with "frame 2 has 15 rows, expected 16".
    if (out.frameCount() == 1) out.height = rows;
    if (rows != out.height)
      return bad(frameLine, "frame " + std::to_string(out.frameCount()) + " has " + std::to_string(rows) +
                                " rows, expected " + std::to_string(out.height));
    return true;
  };
  auto ints = [&](int line, const std::vector<std::string_view>& w, std::size_t n, int* dst) {
    // `w` still holds the directive itself, hence n + 1 words: "origin 8 8" has three words for n
    // = 2.
    if (w.size() != n + 1)
      return bad(line,
                 inQuotes(w[0]) + " takes " + std::to_string(n) + " numbers, got " + std::to_string(w.size() - 1));
    for (std::size_t i = 0; i < n; ++i) {
      if (!toInt(w[i + 1], dst[i]) || std::abs(dst[i]) > kMaxImageSide)
        return bad(line, "bad number " + inQuotes(w[i + 1]) + " for " + std::string(w[0]));
    }
    return true;
  };

  for (const text::Line& raw : text::lines(source)) {
    // `lastLine` also follows blank and comment lines, so a fault found after the loop points at
    // the end of the file.
    const int n = lastLine = raw.number;
    std::string_view line = text::stripComment(raw.text);
    if (line.empty()) continue;
    auto w = text::words(line);
    std::string_view key = w[0];

    // Directive words are matched before the current mode is looked at, so 'origin', 'mask' and
    // 'speed' may stand anywhere, even between the rows of a frame, without closing it.
    if (key == "origin") {
      int v[2];
      if (!ints(n, w, 2, v)) return false;
      out.originX = v[0];
      out.originY = v[1];
    } else if (key == "mask") {
      int v[4];
      if (!ints(n, w, 4, v)) return false;
      out.maskLeft = v[0];
      out.maskTop = v[1];
      out.maskRight = v[2];
      out.maskBottom = v[3];
      haveMask = true;
      maskLine = n;
    } else if (key == "speed") {
      if (w.size() != 2 || !toReal(w[1], out.speed) || out.speed < 0 || out.speed > 1000)
        return bad(n, "bad number " + inQuotes(w.size() > 1 ? w[1] : "") + " for speed");
    } else if (key == "palette") {
      if (w.size() != 1) return bad(n, "'palette' takes no values; list the keys on the lines below it");
      // The open frame has to be checked before the pointer is reset; afterwards closeFrame would
      // have nothing to look at and a short frame would pass. A palette may follow frames, and its
      // keys then serve the rows after it.
      if (!closeFrame()) return false;
      frame = nullptr;
      mode = Mode::Palette;
    } else if (key == "frame") {
      if (w.size() != 1) return bad(n, "'frame' takes no values; draw its rows on the lines below it");
      if (!closeFrame()) return false;
      // Tested before the new frame is added, so exactly kMaxFrames frames are still accepted.
      if (out.frameCount() >= kMaxFrames) return bad(n, "more than " + std::to_string(kMaxFrames) + " frames");
      out.frames.emplace_back();
      // The pointer goes into a vector that may move its elements when it grows. That is why it is
      // taken again after each emplace_back and not kept from one frame to the next.
      frame = &out.frames.back();
      frameLine = n;
      rows = 0;
      mode = Mode::Frame;
    } else if (mode == Mode::Palette && w.size() >= 2) {
      // key colour [alpha]
      if (key.size() != 1) return bad(n, "bad palette key " + inQuotes(key) + ": a key is one character");
      char k = key[0];
      if (defined.count(k)) return bad(n, "palette key " + inQuotes(key) + " is defined twice");
      // Zero is fully transparent, so the word "transparent" needs no further work and falls
      // through to the store below.
      Rgba colour = 0;
      if (w[1] == "transparent") {
        if (w.size() != 2) return bad(n, "a transparent key takes no alpha");
      } else {
        if (!parseColour(w[1], colour)) return bad(n, "bad colour " + inQuotes(w[1]) + ": write #rrggbb");
        if (w.size() == 3) {
          int alpha = 0;
          if (!toInt(w[2], alpha) || alpha < 0 || alpha > 255)
            return bad(n, "bad alpha " + inQuotes(w[2]) + ": write 0 to 255");
          // Replaces only the low byte, so a separate alpha overrides one written in the colour:
          // "#10203040 128" gives 0x10203080.
          colour = (colour & 0xffffff00u) | static_cast<Rgba>(alpha);
        } else if (w.size() > 3) {
          return bad(n, "a palette line is: key colour [alpha]");
        }
      }
      palette[k] = colour;
      defined.insert(k);
    } else if (mode == Mode::Palette && key.size() == 1) {
      return bad(n, "palette key " + inQuotes(key) + " has no colour");
    } else if (mode == Mode::Frame && w.size() == 1) {
      // A row of pixels, one palette key each.
      if (static_cast<int>(key.size()) > kMaxImageSide) return bad(n, "row is wider than 2048 pixels");
      if (rows >= kMaxImageSide) return bad(n, "frame is taller than 2048 pixels");
      int width = static_cast<int>(key.size());
      // The first row of the first frame fixes the width for the whole sprite; all later rows, in
      // this frame and the others, are held to it.
      if (out.frameCount() == 1 && rows == 0) out.width = width;
      if (width != out.width)
        return bad(n, "row is " + std::to_string(width) + " pixels wide, expected " + std::to_string(out.width));
      for (char c : key) {
        // Keys are turned into colours while the row is read, so a key must be defined above the
        // first row that uses it.
        auto it = palette.find(c);
        if (it == palette.end()) return bad(n, "unknown palette key " + inQuotes(std::string(1, c)));
        frame->push_back(it->second);
      }
      ++rows;
    } else {
      return bad(n, "unknown directive " + inQuotes(key));
    }
  }
  // No further 'frame' line follows the last frame, so its row count is checked here.
  if (!closeFrame()) return false;
  if (out.frames.empty()) return bad(lastLine, "no frames: a sprite needs 'frame' and rows of pixels");
  // Without a 'mask' line the mask covers the whole picture. Right and bottom are one past the
  // last pixel: a sprite 32 wide gets 0 to 32, and equal sides mean an empty mask.
  if (!haveMask) {
    out.maskLeft = out.maskTop = 0;
    out.maskRight = out.width;
    out.maskBottom = out.height;
  } else if (out.maskLeft >= out.maskRight || out.maskTop >= out.maskBottom) {
    // A mask may reach beyond the picture (a button easier to hit than it
    // looks), but it must hold something.
    return bad(maskLine, "mask " + std::to_string(out.maskLeft) + " " + std::to_string(out.maskTop) + " " +
                             std::to_string(out.maskRight) + " " + std::to_string(out.maskBottom) + " is empty");
  }
  return true;
}

// ---------------------------------------------------------------------------
// Fonts

bool parseFont(const std::string& source, const std::string& fileName, Font& out, std::string* error) {
  out = Font{};
  out.name = text::stem(fileName);
  // Zero marks "no 'line' given". The directive itself accepts no less than 1, so the default at
  // the end cannot replace a value from the file.
  out.lineHeight = 0;
  auto bad = [&](int line, const std::string& problem) { return fail(error, fileName, line, problem); };
  const auto all = text::lines(source);
  int lastLine = 1;

  // An index loop and not a range loop, because a glyph also consumes the lines below it by moving
  // `i` forward.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int n = lastLine = all[i].number;
    std::string_view line = text::trim(all[i].text);
    // "glyph X" is read before comments are stripped, so '#' can be a glyph.
    if (line.substr(0, 5) == "glyph" && (line.size() == 5 || text::blank(line[5]))) {
      std::string_view rest = text::trim(line.substr(5));
      std::size_t len = 0;
      while (len < rest.size() && !text::blank(rest[len])) ++len;
      std::string_view name = rest.substr(0, len);
      // Only a comment may follow the character. "glyph # # hash" has the name "#" and the rest "
      // # hash", which strips to nothing; "glyph a b" leaves "b" and is refused.
      if (!text::stripComment(rest.substr(len)).empty()) return bad(n, "a glyph line is: glyph CHARACTER");
      char c = 0;
      if (name == "space")
        c = ' ';
      else if (name.size() == 1 && name[0] > 32 && name[0] < 127)
        c = name[0];
      else
        return bad(n, "glyph takes one printable character or 'space', got " + inQuotes(name));
      // The height says how many of the following lines belong to the glyph, so it must be known
      // by now. For the same reason 'height' is refused once a glyph exists.
      if (out.height <= 0) return bad(n, "'height' must come before the first glyph");
      if (out.glyphs.count(c)) return bad(n, "glyph " + inQuotes(name) + " is defined twice");
      // The next `height` lines are the glyph's rows, exactly as written.
      Glyph g;
      for (int r = 0; r < out.height; ++r) {
        ++i;
        // The file ended inside the glyph; `r` is the number of rows read so far. The message
        // points at the glyph line, since there is no row left to point at.
        if (i >= all.size())
          return bad(n, "glyph " + inQuotes(name) + " has " + std::to_string(r) + " rows, expected " +
                            std::to_string(out.height));
        lastLine = all[i].number;
        // Rows are only trimmed, not stripped of comments, because '#' is a set pixel here. A
        // remark after a row would therefore be taken as part of it and refused.
        std::string_view row = text::trim(all[i].text);
        if (row.empty()) return bad(all[i].number, "glyph " + inQuotes(name) + " row is empty; draw it with '.'");
        // Each glyph has its own width, taken from its first row, so a font may be proportional;
        // only the height is common.
        if (r == 0) g.width = static_cast<int>(row.size());
        if (static_cast<int>(row.size()) != g.width)
          return bad(all[i].number,
                     "row is " + std::to_string(row.size()) + " pixels wide, expected " + std::to_string(g.width));
        for (char p : row) {
          if (p != '.' && p != '#')
            return bad(all[i].number, "glyph rows use '.' and '#', got " + inQuotes(std::string(1, p)));
          // Pixels are stored row after row, 1 for set and 0 for clear, so a complete glyph holds
          // width times height of them.
          g.pixels.push_back(p == '#' ? 1 : 0);
        }
      }
      out.glyphs[c] = std::move(g);
      continue;
    }

    line = text::stripComment(line);
    if (line.empty()) continue;
    auto w = text::words(line);
    // The numeric directives only choose a target and a lower bound; the one check below the chain
    // then reads and limits the value for all of them. 'outline' has its own range and leaves
    // early.
    int* field = nullptr;
    int lo = 0;
    if (w[0] == "height") {
      if (!out.glyphs.empty()) return bad(n, "'height' must come before the first glyph");
      field = &out.height;
      lo = 1;
    } else if (w[0] == "spacing") {
      field = &out.spacing;
    } else if (w[0] == "line") {
      field = &out.lineHeight;
      lo = 1;
    } else if (w[0] == "space") {
      field = &out.spaceWidth;
    } else if (w[0] == "outline") {
      int on = 0;
      if (w.size() != 2 || !toInt(w[1], on) || on < 0 || on > 1)
        return bad(n, "outline is 0 or 1, got " + inQuotes(w.size() > 1 ? w[1] : ""));
      out.outline = on == 1;
      continue;
    } else {
      return bad(n, "unknown directive " + inQuotes(w[0]));
    }
    // `lo` is 1 where zero would make no sense (height, line) and 0 for the gaps, so "spacing 0"
    // passes while "height 0" is refused. 256 is the upper limit for each.
    if (w.size() != 2 || !toInt(w[1], *field) || *field < lo || *field > 256)
      return bad(n, "bad number " + inQuotes(w.size() > 1 ? w[1] : "") + " for " + std::string(w[0]));
  }
  if (out.height <= 0) return bad(lastLine, "no 'height': a font needs its cell height");
  if (out.glyphs.empty()) return bad(lastLine, "no glyphs");
  // Two pixels of space between lines by default: a font of height 8 advances by 10.
  if (out.lineHeight <= 0) out.lineHeight = out.height + 2;
  return true;
}

// ---------------------------------------------------------------------------
// Sounds and music

bool parseSound(const std::string& source, const std::string& fileName, Sound& out, std::string* error) {
  out = Sound{};
  out.name = text::stem(fileName);
  // The extension alone tells music from an effect; the flag must be set before checkSoundSource,
  // which is given it.
  out.music = std::filesystem::path(fileName).extension() == ".music";
  out.file = fileName;
  SoundHeader header;
  if (!checkSoundSource(source, out.music, fileName, header, error)) return false;
  out.group = header.group;
  out.volume = header.volume;
  // The full text stays with the sound; from the checked header only the group and the volume are
  // copied.
  out.source = source;
  return true;
}

// ---------------------------------------------------------------------------
// Paths

bool parsePath(const std::string& source, const std::string& fileName, Path& out, std::string* error) {
  out = Path{};
  out.name = text::stem(fileName);
  int lastLine = 1;
  for (const text::Line& raw : text::lines(source)) {
    lastLine = raw.number;
    std::string_view line = text::stripComment(raw.text);
    if (line.empty()) continue;
    auto w = text::words(line);
    if (w[0] != "point") return fail(error, fileName, raw.number, "unknown directive " + inQuotes(w[0]));
    Real x = 0, y = 0;
    // Counts the words before reading them, so w[1] and w[2] exist below.
    if (w.size() != 3) return fail(error, fileName, raw.number, "a path line is: point X Y");
    if (!toReal(w[1], x)) return fail(error, fileName, raw.number, "bad number " + inQuotes(w[1]) + " for point");
    if (!toReal(w[2], y)) return fail(error, fileName, raw.number, "bad number " + inQuotes(w[2]) + " for point");
    out.points.emplace_back(x, y);
  }
  if (out.points.empty()) return fail(error, fileName, lastLine, "no points: a path needs 'point X Y' lines");
  // Called once, when all points are in place and known not to be empty.
  out.measure();
  return true;
}

// ---------------------------------------------------------------------------
// Rooms

namespace {

using Json = nlohmann::ordered_json;

// The line is one more than the number of '\n' before the offset. An offset past the end is
// clamped to the end, so a parse error at the end of the input still gets a line.
int lineAt(std::string_view source, std::size_t offset) {
  offset = std::min(offset, source.size());
  return 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Where things start in a room's text, for error lines: the top-level keys
// and each element of the "entities" array. The JSON has already been parsed,
// so a light scan that only respects strings and nesting is enough.
struct RoomLayout {
  std::map<std::string, std::size_t> keys;
  std::vector<std::size_t> entities;
};

// Walks the text once, tracking the nesting depth: keys of the root object sit at depth 1,
// elements of "entities" begin at depth 2. For {"width": 9, "entities": [{}, {}]} it records the
// offsets of the two key quotes and of both inner '{'. It relies on brackets that balance, so it
// must run after the parse has succeeded.
RoomLayout scanRoom(std::string_view s) {
  RoomLayout layout;
  int depth = 0;
  bool inEntities = false;
  bool expectElement = false;
  std::string lastKey;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // The first character after '[' or a separating ',' begins an element, whatever its type, so
    // an entity that is wrongly a number or a string has a position too. A ']' here means an empty
    // array.
    if (expectElement && c != ']') layout.entities.push_back(i);
    expectElement = false;
    if (c == '"') {
      std::size_t j = i + 1;
      std::string str;
      while (j < s.size() && s[j] != '"') {
        // Steps over the backslash, so that an escaped quote does not end the string; brackets and
        // commas inside strings are passed over with it.
        if (s[j] == '\\') ++j;
        if (j < s.size()) str += s[j];
        ++j;
      }
      if (depth == 1) {
        std::size_t k = j + 1;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
        // At depth 1 a string followed by ':' is a key; one followed by ',' or '}' is a value and
        // is not recorded.
        if (k < s.size() && s[k] == ':') {
          lastKey = str;
          layout.keys.emplace(str, i);
        }
      }
      // `j` is at the closing quote; the loop's own ++i then moves past it.
      i = j;
    } else if (c == '{' || c == '[') {
      ++depth;
      // The depth has already been raised, so 2 means an array directly under the root. `lastKey`
      // changes at depth 1 only, so a nested "entities" does not count.
      if (c == '[' && depth == 2 && lastKey == "entities") inEntities = expectElement = true;
    } else if (c == '}' || c == ']') {
      if (c == ']' && depth == 2) inEntities = false;
      --depth;
    } else if (c == ',' && inEntities && depth == 2) {
      expectElement = true;
    }
  }
  return layout;
}

// A key from the file as JSON writes it: quoted, with escapes.
std::string jsonName(const std::string& key) { return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* typeName(const Json& j) {
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a string";
  if (j.is_boolean()) return "a boolean";
  if (j.is_array()) return "an array";
  if (j.is_object()) return "an object";
  return "null";
}

}  // namespace

bool parseRoom(const std::string& source, const std::string& fileName, Room& out, std::string* error) {
  out = Room{};
  out.name = text::stem(fileName);
  Json root;
  try {
    root = Json::parse(source);
  } catch (const Json::parse_error& e) {
    // The library's message carries its own position; keep only the problem.
    std::string what = e.what();
    auto colon = what.find(": ", what.find("column"));
    std::string problem = colon == std::string::npos ? what : what.substr(colon + 2);
    std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    return fail(error, fileName, lineAt(source, offset), "JSON " + problem);
  } catch (const Json::exception& e) {
    // A number too large for a double; the message quotes it, so find it.
    std::string what = e.what();
    auto open = what.find('\'');
    auto close = what.rfind('\'');
    std::size_t at = 0;
    if (open != std::string::npos && close > open) at = source.find(what.substr(open + 1, close - open - 1));
    auto bracket = what.find("] ");
    return fail(error, fileName, at == std::string::npos ? 1 : lineAt(source, at),
                "JSON " + (bracket == std::string::npos ? what : what.substr(bracket + 2)));
  }
  const RoomLayout layout = scanRoom(source);
  auto keyLine = [&](const std::string& key) {
    auto it = layout.keys.find(key);
    return it == layout.keys.end() ? 1 : lineAt(source, it->second);
  };
  auto bad = [&](int line, const std::string& problem) { return fail(error, fileName, line, problem); };

  if (!root.is_object()) return bad(1, "a room is a JSON object, got " + std::string(typeName(root)));
  for (const auto& [key, value] : root.items()) {
    if (key == "width" || key == "height") {
      // Anything but a number becomes 0, which fails the lower bound below, so one message covers
      // wrong type, fraction and range. 640.0 is accepted as a whole number. The limit is checked
      // before the cast to int.
      const double pixels = value.is_number() ? value.get<double>() : 0;
      if (pixels != std::floor(pixels) || pixels < 1 || pixels > 100000)
        return bad(keyLine(key), "\"" + key + "\" must be a whole number of pixels from 1 to 100000");
      (key == "width" ? out.width : out.height) = static_cast<int>(pixels);
    } else if (key == "background") {
      if (!value.is_string() || !parseColour(value.get<std::string>(), out.background))
        return bad(keyLine(key), "\"background\" must be a colour \"#rrggbb\"");
    } else if (key == "backgroundSprite") {
      if (!value.is_string()) return bad(keyLine(key), "\"backgroundSprite\" must be a sprite name");
      out.backgroundSprite = value.get<std::string>();
    } else if (key == "entities") {
      if (!value.is_array()) return bad(keyLine(key), "\"entities\" must be an array");
    } else if (key.empty() || key[0] != '_') {  // "_comment" and the like are notes for people
      return bad(keyLine(key), "unknown key " + jsonName(key));
    }
  }
  // An accepted width is at least 1, so 0 here means that the key was missing.
  if (out.width == 0) return bad(1, "the room has no \"width\"");
  if (out.height == 0) return bad(1, "the room has no \"height\"");

  if (root.contains("entities")) {
    const Json& list = root["entities"];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& e = list[i];
      // Entity i of the parsed list is matched with the i-th start found by the scan; if there is
      // none, the line of the "entities" key serves.
      const int line = i < layout.entities.size() ? lineAt(source, layout.entities[i]) : keyLine("entities");
      const std::string which = "entity " + std::to_string(i + 1);
      if (!e.is_object()) return bad(line, which + " must be an object, got " + typeName(e));
      Placement p;
      for (const auto& [key, value] : e.items()) {
        if (key == "kind") {
          if (!value.is_string() || value.get<std::string>().empty())
            return bad(line, which + ": \"kind\" must be a kind name");
          p.kind = value.get<std::string>();
        } else if (key == "x" || key == "y") {
          if (!value.is_number() || !std::isfinite(value.get<double>()))
            return bad(line, which + ": \"" + key + "\" must be a number, got " + typeName(value));
          (key == "x" ? p.x : p.y) = value.get<double>();
        } else if (key == "settings") {
          if (!value.is_object()) return bad(line, which + ": \"settings\" must be an object");
          // A setting keeps its JSON type as a double, string or bool, in the order of the file.
          // Null, arrays and objects have no place in a setting and end the load.
          for (const auto& [name, v] : value.items()) {
            if (v.is_number())
              p.settings.emplace_back(name, Value{v.get<double>()});
            else if (v.is_string())
              p.settings.emplace_back(name, Value{v.get<std::string>()});
            else if (v.is_boolean())
              p.settings.emplace_back(name, Value{v.get<bool>()});
            else
              return bad(line, which + ": setting " + jsonName(name) + " must be a number, string or boolean, got " +
                                   typeName(v));
          }
        } else if (key.empty() || key[0] != '_') {
          return bad(line, which + ": unknown key " + jsonName(key));
        }
      }
      // An empty "kind" was refused in the loop, so this catches an entity that has no such key.
      if (p.kind.empty()) return bad(line, which + " has no \"kind\"");
      out.placements.push_back(std::move(p));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loading a whole folder

namespace {

// No asset text comes near this; a file past it is no asset of ours.
constexpr std::size_t kLargestAsset = std::size_t{16} << 20;

// The files of one folder with one extension, by file name.
bool listFolder(const std::filesystem::path& folder, const std::string& extension,
                std::vector<std::filesystem::path>& out, std::string* error) {
  // With an error_code the filesystem calls used here report through `ec` and do not throw, so a
  // folder that cannot be read becomes a message like other faults.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (error) *error = folder.string() + ": folder is missing";
    return false;
  }
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == extension && it->is_regular_file(ec)) out.push_back(it->path());
  }
  if (ec) {
    if (error) *error = folder.string() + ": cannot list the folder (" + ec.message() + ")";
    return false;
  }
  // A directory is listed in no fixed order. Sorting by file name gives the same load order
  // everywhere, and so the same first fault when several files are bad.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  return true;
}

// Loads every file of a folder with `parse` and hands each result to `add`.
template <class T, class Parse, class Add>
bool loadFolder(const std::string& dir, const char* folder, const char* extension, Parse parse, Add add,
                std::string* error) {
  std::vector<std::filesystem::path> files;
  if (!listFolder(std::filesystem::path(dir) / folder, extension, files, error)) return false;
  for (const auto& path : files) {
    const std::string name = path.string();
    // The size limit goes to the reader itself, so an oversized file comes back as a read failure
    // with its reason and does not reach the parser.
    FileText read = readRegularFile(name, kLargestAsset);
    if (!read.ok()) {
      if (error) *error = printable(name) + ": " + (read.missing() ? "is missing" : read.reason);
      return false;
    }
    const std::string source = std::move(read.text);
    T item;
    // `parse` and `add` write the message themselves, so a false result is simply passed on and
    // the remaining files are left unread.
    if (!parse(source, name, item, error)) return false;
    if (!add(std::move(item), source, name)) return false;
  }
  return true;
}

}  // namespace

bool loadAssets(const std::string& dir, Assets& registry, std::string* error) {
  // What was registered before is dropped first, so ids or pointers taken from the old contents
  // must not be used after this call, even when it fails.
  registry.clear();

  auto addSprite = [&](Sprite s, const std::string&, const std::string&) {
    registry.addSprite(std::move(s));
    return true;
  };
  auto addFont = [&](Font f, const std::string&, const std::string&) {
    registry.addFont(std::move(f));
    return true;
  };
  // Effects and music share one name space: a sound and a track of the same
  // name would hide one another.
  std::map<std::string, std::string> soundFiles;
  // `soundFiles` lives across both the sounds and the music pass, so sounds/pop.sound and
  // music/pop.music, both named "pop", collide. The error is reported at the music file, which
  // loads second, and names the first one.
  auto addSound = [&](Sound s, const std::string&, const std::string& file) {
    auto [it, fresh] = soundFiles.emplace(s.name, file);
    if (!fresh) return fail(error, file, 1, "the name " + inQuotes(s.name) + " is already used by " + it->second);
    registry.addSound(std::move(s));
    return true;
  };
  auto addPath = [&](Path p, const std::string&, const std::string&) {
    registry.addPath(std::move(p));
    return true;
  };
  // Rooms load last, so their background sprites can be checked.
  auto addRoom = [&](Room r, const std::string& source, const std::string& file) {
    // An empty name means the room has no background sprite and needs no lookup. The check cannot
    // be left to parseRoom, which sees one file and not the registry.
    if (!r.backgroundSprite.empty() && registry.spriteId(r.backgroundSprite) == kNone) {
      std::size_t at = source.find("\"backgroundSprite\"");
      return fail(error, file, lineAt(source, at == std::string::npos ? 0 : at),
                  "background sprite " + inQuotes(r.backgroundSprite) + " does not exist");
    }
    registry.addRoom(std::move(r));
    return true;
  };

  // && stops at the first folder that fails, so its message is not overwritten by a later one.
  // Sprites must come before rooms for the check in addRoom.
  bool ok = loadFolder<Sprite>(dir, "sprites", ".sprite", parseSprite, addSprite, error) &&
            loadFolder<Font>(dir, "fonts", ".font", parseFont, addFont, error) &&
            loadFolder<Sound>(dir, "sounds", ".sound", parseSound, addSound, error) &&
            loadFolder<Sound>(dir, "music", ".music", parseSound, addSound, error) &&
            loadFolder<Path>(dir, "paths", ".path", parsePath, addPath, error) &&
            loadFolder<Room>(dir, "rooms", ".json", parseRoom, addRoom, error);
  // A failed load leaves an empty registry, not the part that was read before the fault.
  if (!ok) registry.clear();
  return ok;
}

}  // namespace eng
