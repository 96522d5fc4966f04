// Draws the engine's draw list with SDL_Renderer: the room background,
// sprites, rectangles and bitmap-font text, pixel-crisp. The same renderer
// draws the window's frames (into a room-sized target texture) and the
// screenshots (onto a software surface), so both show the same pixels.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/draw.h"

namespace plat {

class SdlRenderer {
 public:
  // The renderer is borrowed; it must outlive this object.
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Draws the whole frame on the renderer's current target, room pixel
  // (0, 0) at the target's top-left corner, one target pixel per room pixel.
  // Overlay commands are in the same unscaled room-sized screen, so they draw
  // exactly like room commands.
  void draw(const eng::DrawList& frame);

  // Frees every cached texture; they are made again on next use.
  void clearCache();

 private:
  // One texture per sprite frame, made the first time the frame is drawn.
  struct SpriteTextures {
    const void* source = nullptr;  // the sprite's frame storage, to notice a replaced sprite
    int width = 0, height = 0;
    std::vector<SDL_Texture*> frames;
    std::vector<std::uint8_t> opaque;  // per frame: no see-through pixel
  };
  // Every glyph of a font packed into one texture, white ink on transparent.
  struct FontAtlas {
    const void* source = nullptr;
    SDL_Texture* texture = nullptr;
    std::array<std::int16_t, 256> slot{};  // rects index per character, -1: no glyph
    std::vector<SDL_Rect> rects;
  };

  SDL_Texture* frameTexture(eng::SpriteId id, const eng::Sprite& sprite, int frame, bool* opaque = nullptr);
  const FontAtlas& fontAtlas(eng::FontId id, const eng::Font& font);
  SDL_Texture* makeTexture(int width, int height, const std::uint32_t* rgba, bool* opaque = nullptr);

  void drawBackground(const eng::DrawList& frame);
  void drawSprite(const eng::DrawCommand& c);
  void drawRect(const eng::DrawCommand& c);
  void drawText(const eng::DrawList& frame, const eng::DrawCommand& c);

  SDL_Renderer* renderer_;
  std::vector<SpriteTextures> sprites_;  // by sprite id
  std::vector<FontAtlas> fonts_;         // by font id
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Renders the frame with SdlRenderer on a new room-sized software surface.
// Needs no display and no SDL video subsystem. Returns null and sets error
// when the frame has no size or SDL cannot make the surface.
SurfacePtr renderToSurface(const eng::DrawList& frame, std::string* error = nullptr);

// Renders the frame as renderToSurface does and saves it as a PNG file.
// Returns false with one line in error ("shot.png: ...") on failure.
bool writeScreenshot(const eng::DrawList& frame, const std::string& path, std::string* error = nullptr);

}  // namespace plat
