// The game's assets as the runtime holds them after loading: sprites, fonts,
// sounds and music, paths and rooms. They are loaded from the text sources in
// the assets folder into the game's Catalogue and never change afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace eng {

// 0xRRGGBBAA
using Rgba = std::uint32_t;

struct Sprite {
  std::string name;
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  // Collision box in image pixels, half-open: [maskLeft, maskRight) x [maskTop, maskBottom).
  int maskLeft = 0;
  int maskTop = 0;
  int maskRight = 0;
  int maskBottom = 0;
  // Sub-images advanced per game frame by an entity that shows this sprite.
  Real speed = 1;
  std::vector<std::vector<Rgba>> frames;  // each width * height, row major
  int frameCount() const { return static_cast<int>(frames.size()); }
};

struct Glyph {
  int width = 0;
  std::vector<std::uint8_t> pixels;  // width * font height, 1 = ink
  // For an outlined font, (width + 2) * (font height + 2), one pixel larger
  // on every side: 1 = paper next to ink (sideways or corner to corner).
  std::vector<std::uint8_t> ring;
};

struct Font {
  std::string name;
  int height = 0;      // glyph cell height in pixels
  int spacing = 1;     // pixels between glyphs
  int lineHeight = 0;  // advance between lines
  int spaceWidth = 3;
  // Light text in an outlined font is drawn with a one-pixel dark ring round
  // every glyph, so it reads over any sky; dark text is drawn as it is.
  bool outline = false;
  std::map<char, Glyph> glyphs;
  const Glyph* glyph(char c) const;
  bool ringed(Rgba colour) const;               // outline, and the colour is a light one
  int textWidth(std::string_view text) const;   // widest line
  int textHeight(std::string_view text) const;  // all lines
};

// The ring of an outlined glyph (see Glyph::ring), for a font `height` tall.
std::vector<std::uint8_t> glyphRing(const Glyph& g, int height);

struct Sound {
  std::string name;
  bool music = false;  // a looping track rather than a short effect
  int group = 0;       // audio group; group 1 is stopped at every room start and death
  Real volume = 1;
  std::string source;  // the synthesis source text, rendered on demand
  std::string file;    // where it came from, for error messages
};

struct Path {
  std::string name;
  std::vector<std::pair<Real, Real>> points;
  std::vector<Real> lengths;  // cumulative distance at each point
  Real length() const { return lengths.empty() ? 0 : lengths.back(); }
  // The point at a distance along the path, clamped to its ends.
  std::pair<Real, Real> at(Real distance) const;
  void measure();
};

struct Placement {
  std::string kind;
  Real x = 0;
  Real y = 0;
  std::vector<std::pair<std::string, Value>> settings;  // applied after onCreate
};

struct Room {
  std::string name;
  int width = 0;
  int height = 0;
  Rgba background = 0x000000ff;
  std::string backgroundSprite;  // optional, tiled
  std::vector<Placement> placements;
};

// Names to ids, looked up by a string_view without making a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>>;

// A fresh number, never 0, for a registry that has changed.
std::uint32_t newStamp();

// A game's asset registry (it belongs to the game's Catalogue).
class Assets {
 public:
  SpriteId addSprite(Sprite s);
  FontId addFont(Font f);
  SoundId addSound(Sound s);
  PathId addPath(Path p);
  RoomId addRoom(Room r);

  SpriteId spriteId(std::string_view name) const;  // kNone when missing
  FontId fontId(std::string_view name) const;
  SoundId soundId(std::string_view name) const;
  PathId pathId(std::string_view name) const;
  RoomId roomId(std::string_view name) const;

  // Looked up for every collision box and sprite drawn, so kept inline.
  const Sprite* sprite(SpriteId id) const {
    return id >= 0 && static_cast<std::size_t>(id) < sprites_.size() ? &sprites_[static_cast<std::size_t>(id)]
                                                                     : nullptr;
  }
  const Font* font(FontId id) const;
  const Sound* sound(SoundId id) const;
  const Path* path(PathId id) const;
  const Room* room(RoomId id) const;

  const std::vector<Sprite>& sprites() const { return sprites_; }
  const std::vector<Sound>& sounds() const { return sounds_; }
  const std::vector<Room>& rooms() const { return rooms_; }
  const std::vector<Font>& fonts() const { return fonts_; }

  void clear();

  // Moves on with every change: what an AssetRef resolved earlier is checked against.
  std::uint32_t stamp() const { return stamp_; }
  // The registry this thread's asset constants resolve against, or null (see
  // Catalogue::Use: a world puts its own in use while its handlers run).
  static const Assets* inUse() { return inUse_; }

 private:
  friend class Catalogue;
  template <class T>
  std::int32_t add(std::vector<T>& list, NameIndex& index, T item);
  std::vector<Sprite> sprites_;
  std::vector<Font> fonts_;
  std::vector<Sound> sounds_;
  std::vector<Path> paths_;
  std::vector<Room> rooms_;
  NameIndex spriteIndex_, fontIndex_, soundIndex_, pathIndex_, roomIndex_;
  std::uint32_t stamp_ = newStamp();
  static inline thread_local constinit const Assets* inUse_ = nullptr;
};

// An asset named once as a constant, so game code pays for the lookup by name
// once per registry: it stands for the asset of that name in the registry in
// use on the thread.
template <std::int32_t (Assets::*Lookup)(std::string_view) const>
class AssetRef {
 public:
  constexpr explicit AssetRef(const char* name) : name_(name) {}
  std::int32_t id() const {
    const Assets* in = Assets::inUse();
    if (!in) return kNone;
    // The registry's stamp and the id it gave, in one word: worlds on several
    // threads (the server's replays) may resolve the same constant at once.
    const std::uint64_t cached = cache_.load(std::memory_order_relaxed);
    if (static_cast<std::uint32_t>(cached >> 32) == in->stamp()) {
      return static_cast<std::int32_t>(cached & 0xffffffffu);
    }
    const std::int32_t id = (in->*Lookup)(name_);
    cache_.store(std::uint64_t{in->stamp()} << 32 | static_cast<std::uint32_t>(id), std::memory_order_relaxed);
    return id;
  }
  operator std::int32_t() const { return id(); }  // NOLINT: a ref stands for its id
  const char* name() const { return name_; }

 private:
  const char* name_;
  mutable std::atomic<std::uint64_t> cache_{0};  // stamp 0 is never given
};

using SpriteRef = AssetRef<&Assets::spriteId>;
using SoundRef = AssetRef<&Assets::soundId>;
using FontRef = AssetRef<&Assets::fontId>;
using PathRef = AssetRef<&Assets::pathId>;

}  // namespace eng
