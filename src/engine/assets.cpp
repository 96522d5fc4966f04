// The asset registry and the small queries on loaded assets: glyph lookup
// and text measuring for fonts, point lookup along paths.
#include "engine/assets.h"

#include <algorithm>
#include <cmath>

namespace eng {

// ---------------------------------------------------------------------------
// Font

const Glyph* Font::glyph(char c) const {
  auto it = glyphs.find(c);
  if (it != glyphs.end()) return &it->second;
  // A character the font lacks is drawn as its question mark, so a missing
  // glyph shows up on screen instead of silently vanishing. A space never
  // falls back: it is the plain advance spaceWidth.
  if (c == ' ') return nullptr;
  it = glyphs.find('?');
  return it != glyphs.end() ? &it->second : nullptr;
}

int Font::textWidth(std::string_view text) const {
  int widest = 0;
  int width = 0;
  bool lineEmpty = true;
  for (char c : text) {
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
      lineEmpty = true;
      continue;
    }
    // Glyphs are set side by side with `spacing` pixels between them; no
    // spacing after the last glyph of a line.
    if (!lineEmpty) width += spacing;
    const Glyph* g = glyph(c);
    width += g ? g->width : spaceWidth;
    lineEmpty = false;
  }
  return std::max(widest, width);
}

bool Font::ringed(Rgba colour) const {
  if (!outline) return false;
  // Perceived brightness, 0-255: at half or more the text counts as light.
  const unsigned r = (colour >> 24) & 0xffu, g = (colour >> 16) & 0xffu, b = (colour >> 8) & 0xffu;
  return 299 * r + 587 * g + 114 * b >= 128 * 1000;
}

std::vector<std::uint8_t> glyphRing(const Glyph& g, int height) {
  const int w = g.width + 2, h = height + 2;
  if (g.width <= 0 || height <= 0) return {};
  auto ink = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= g.width || y >= height) return false;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + x;
    return i < g.pixels.size() && g.pixels[i] != 0;
  };
  std::vector<std::uint8_t> ring(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // (x, y) in the ring is (x - 1, y - 1) in the glyph.
      if (ink(x - 1, y - 1)) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy) {
        for (int dx = -1; dx <= 1 && !touches; ++dx) touches = ink(x - 1 + dx, y - 1 + dy);
      }
      ring[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x] = touches ? 1 : 0;
    }
  }
  return ring;
}

int Font::textHeight(std::string_view text) const {
  // Every line but the last advances by lineHeight; the last takes the cell.
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return (lines - 1) * lineHeight + height;
}

// ---------------------------------------------------------------------------
// Path

void Path::measure() {
  lengths.assign(points.size(), 0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    Real dx = points[i].first - points[i - 1].first;
    Real dy = points[i].second - points[i - 1].second;
    lengths[i] = lengths[i - 1] + std::sqrt(dx * dx + dy * dy);
  }
}

std::pair<Real, Real> Path::at(Real distance) const {
  if (points.empty()) return {0, 0};
  if (lengths.size() != points.size() || points.size() == 1 || !(distance > 0)) return points.front();
  if (distance >= lengths.back()) return points.back();
  // The first point whose cumulative distance reaches `distance` ends the
  // segment we are on.
  auto it = std::lower_bound(lengths.begin(), lengths.end(), distance);
  std::size_t i = static_cast<std::size_t>(it - lengths.begin());
  if (i == 0) return points.front();
  Real segment = lengths[i] - lengths[i - 1];
  Real t = segment > 0 ? (distance - lengths[i - 1]) / segment : 0;
  const auto& a = points[i - 1];
  const auto& b = points[i];
  return {a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
}

// ---------------------------------------------------------------------------
// Registry

std::uint32_t newStamp() {
  static std::atomic<std::uint32_t> last{0};
  return ++last;
}

template <class T>
std::int32_t Assets::add(std::vector<T>& list, NameIndex& index, T item) {
  stamp_ = newStamp();
  // Adding a name twice replaces the earlier asset and keeps its id.
  auto found = index.find(item.name);
  if (found != index.end()) {
    list[static_cast<std::size_t>(found->second)] = std::move(item);
    return found->second;
  }
  auto id = static_cast<std::int32_t>(list.size());
  index.emplace(item.name, id);
  list.push_back(std::move(item));
  return id;
}

namespace {

std::int32_t lookup(const NameIndex& index, std::string_view name) {
  auto it = index.find(name);
  return it == index.end() ? kNone : it->second;
}

template <class T>
const T* byId(const std::vector<T>& list, std::int32_t id) {
  if (id < 0 || static_cast<std::size_t>(id) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(id)];
}

}  // namespace

SpriteId Assets::addSprite(Sprite s) { return add(sprites_, spriteIndex_, std::move(s)); }
FontId Assets::addFont(Font f) {
  for (auto& [c, g] : f.glyphs) g.ring = f.outline ? glyphRing(g, f.height) : std::vector<std::uint8_t>{};
  return add(fonts_, fontIndex_, std::move(f));
}
SoundId Assets::addSound(Sound s) { return add(sounds_, soundIndex_, std::move(s)); }
PathId Assets::addPath(Path p) { return add(paths_, pathIndex_, std::move(p)); }
RoomId Assets::addRoom(Room r) { return add(rooms_, roomIndex_, std::move(r)); }

SpriteId Assets::spriteId(std::string_view name) const { return lookup(spriteIndex_, name); }
FontId Assets::fontId(std::string_view name) const { return lookup(fontIndex_, name); }
SoundId Assets::soundId(std::string_view name) const { return lookup(soundIndex_, name); }
PathId Assets::pathId(std::string_view name) const { return lookup(pathIndex_, name); }
RoomId Assets::roomId(std::string_view name) const { return lookup(roomIndex_, name); }

const Font* Assets::font(FontId id) const { return byId(fonts_, id); }
const Sound* Assets::sound(SoundId id) const { return byId(sounds_, id); }
const Path* Assets::path(PathId id) const { return byId(paths_, id); }
const Room* Assets::room(RoomId id) const { return byId(rooms_, id); }

void Assets::clear() {
  stamp_ = newStamp();
  sprites_.clear();
  fonts_.clear();
  sounds_.clear();
  paths_.clear();
  rooms_.clear();
  spriteIndex_.clear();
  fontIndex_.clear();
  soundIndex_.clear();
  pathIndex_.clear();
  roomIndex_.clear();
}

}  // namespace eng
