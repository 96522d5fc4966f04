// The draw list drawn with SDL's own renderer (textures, colour and alpha
// modulation, SDL's blitters): the reference the game's rasterizer is held
// to. The window drew its frames this way before the rasterizer drew them for
// every platform; the tests compare the two pictures and the benchmarks time
// them side by side.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/draw.h"
#include "platform/sdl/sdl_surface.h"

namespace sbref {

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
  // Every glyph of a font packed into one texture, white ink on transparent;
  // for an outlined font their rings in a second one, drawn in black.
  struct FontAtlas {
    const void* source = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* rings = nullptr;
    std::array<std::int16_t, 256> slot{};  // rects index per character, -1: no glyph
    std::vector<SDL_Rect> rects;
    std::vector<SDL_Rect> ringRects;  // by the same index, one pixel larger on every side
  };

  SDL_Texture* frameTexture(eng::SpriteId id, const eng::Sprite& sprite, int frame, bool* opaque = nullptr);
  const FontAtlas& fontAtlas(eng::FontId id, const eng::Font& font);
  SDL_Texture* makeTexture(int width, int height, const std::uint32_t* rgba, bool* opaque = nullptr);

  void drawBackground(const eng::DrawList& frame);
  void drawSprite(const eng::DrawList& frame, const eng::DrawCommand& c);
  void drawRect(const eng::DrawCommand& c);
  void drawText(const eng::DrawList& frame, const eng::DrawCommand& c);

  SDL_Renderer* renderer_;
  std::vector<SpriteTextures> sprites_;  // by sprite id
  std::vector<FontAtlas> fonts_;         // by font id
};

// Draws the frame with SdlRenderer and SDL's software renderer on a new
// room-sized ARGB8888 surface. Returns null and sets error on failure.
plat::SurfacePtr renderWithSdl(const eng::DrawList& frame, std::string* error = nullptr);

}  // namespace sbref
