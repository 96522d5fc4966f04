#include "reference/sdl_reference_renderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace sbref {

namespace {

// Room coordinates are reals; pixels are whole. Halves round up, the same way
// on both sides of zero, so a shape moved by one pixel moves by one pixel.
int snap(double v) { return static_cast<int>(std::floor(v + 0.5)); }

Uint8 channel(eng::Rgba c, int shift) { return static_cast<Uint8>((c >> shift) & 0xff); }

// The command's alpha times the colour's own alpha, as one byte.
Uint8 alphaByte(eng::Rgba colour, eng::Real alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0) * channel(colour, 0);
  return static_cast<Uint8>(std::lround(a));
}

int wrapFrame(int frame, int count) {
  const int f = frame % count;
  return f < 0 ? f + count : f;
}

// What a character advances the pen by, not counting the spacing after it:
// its glyph's width, or the font's space width when it has no glyph. This is
// how Font::textWidth measures, so alignment and drawing agree.
int glyphAdvance(const eng::Font& font, char ch) {
  const eng::Glyph* g = font.glyph(ch);
  return g ? g->width : font.spaceWidth;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

SdlRenderer::~SdlRenderer() { clearCache(); }

void SdlRenderer::clearCache() {
  for (SpriteTextures& s : sprites_) {
    for (SDL_Texture* t : s.frames) {
      if (t) SDL_DestroyTexture(t);
    }
  }
  sprites_.clear();
  for (FontAtlas& f : fonts_) {
    if (f.texture) SDL_DestroyTexture(f.texture);
    if (f.rings) SDL_DestroyTexture(f.rings);
  }
  fonts_.clear();
}

SDL_Texture* SdlRenderer::makeTexture(int width, int height, const std::uint32_t* rgba, bool* opaque) {
  // 0xRRGGBBAA words turned into ARGB8888, the format of SDL's software
  // surfaces (and the one GPUs take as is): SDL's software renderer blits
  // between matching formats several times faster than it converts.
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> argb(n);
  bool solid = true;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = rgba[i];
    argb[i] = (p >> 8) | (p << 24);
    solid = solid && (p & 0xffu) == 0xffu;
  }
  if (opaque) *opaque = solid;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, argb.data(), width * static_cast<int>(sizeof(std::uint32_t)));
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  return t;
}

SDL_Texture* SdlRenderer::frameTexture(eng::SpriteId id, const eng::Sprite& sprite, int frame, bool* opaque) {
  if (static_cast<std::size_t>(id) >= sprites_.size()) sprites_.resize(static_cast<std::size_t>(id) + 1);
  SpriteTextures& cache = sprites_[static_cast<std::size_t>(id)];
  const void* source = sprite.frames.data();
  if (cache.source != source || cache.width != sprite.width || cache.height != sprite.height ||
      cache.frames.size() != sprite.frames.size()) {
    // First use, or the registry now holds a different sprite under this id.
    for (SDL_Texture* t : cache.frames) {
      if (t) SDL_DestroyTexture(t);
    }
    cache.source = source;
    cache.width = sprite.width;
    cache.height = sprite.height;
    cache.frames.assign(sprite.frames.size(), nullptr);
    cache.opaque.assign(sprite.frames.size(), 0);
  }
  SDL_Texture*& t = cache.frames[static_cast<std::size_t>(frame)];
  const auto& pixels = sprite.frames[static_cast<std::size_t>(frame)];
  if (!t && pixels.size() >= static_cast<std::size_t>(sprite.width) * static_cast<std::size_t>(sprite.height)) {
    bool solid = false;
    t = makeTexture(sprite.width, sprite.height, pixels.data(), &solid);
    cache.opaque[static_cast<std::size_t>(frame)] = solid ? 1 : 0;
  }
  if (opaque) *opaque = cache.opaque[static_cast<std::size_t>(frame)] != 0;
  return t;
}

const SdlRenderer::FontAtlas& SdlRenderer::fontAtlas(eng::FontId id, const eng::Font& font) {
  if (static_cast<std::size_t>(id) >= fonts_.size()) fonts_.resize(static_cast<std::size_t>(id) + 1);
  FontAtlas& atlas = fonts_[static_cast<std::size_t>(id)];
  // std::map nodes stay put when the font is moved, so the first glyph's
  // address tells whether this is still the font the atlas was made from.
  const void* source = font.glyphs.empty() ? static_cast<const void*>(&font) : &font.glyphs.begin()->second;
  if (atlas.texture && atlas.source == source) return atlas;
  if (atlas.texture) SDL_DestroyTexture(atlas.texture);
  if (atlas.rings) SDL_DestroyTexture(atlas.rings);
  atlas = FontAtlas{};
  atlas.source = source;
  atlas.slot.fill(-1);

  // Pack the glyphs left to right in rows no wider than kAtlasWidth, one
  // pixel apart so nearest sampling never picks up a neighbour.
  constexpr int kAtlasWidth = 512;
  const int h = std::max(font.height, 1);
  int penX = 0, penY = 0, widest = 1;
  std::vector<const eng::Glyph*> packed;
  for (int c = 0; c < 256; ++c) {
    const eng::Glyph* g = font.glyph(static_cast<char>(c));
    if (!g || g->width <= 0) continue;
    // A font may answer several characters with one glyph (say, lower case
    // with upper): pack it once.
    auto known = std::find(packed.begin(), packed.end(), g);
    if (known != packed.end()) {
      atlas.slot[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(known - packed.begin());
      continue;
    }
    if (penX > 0 && penX + g->width > kAtlasWidth) {
      penX = 0;
      penY += h + 1;
    }
    atlas.slot[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(packed.size());
    packed.push_back(g);
    atlas.rects.push_back(SDL_Rect{penX, penY, g->width, h});
    penX += g->width + 1;
    widest = std::max(widest, penX);
  }
  if (packed.empty()) return atlas;

  const int width = widest;
  const int height = penY + h;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const eng::Glyph& g = *packed[i];
    const SDL_Rect& r = atlas.rects[i];
    for (int y = 0; y < font.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const std::size_t src = static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + x;
        if (src < g.pixels.size() && g.pixels[src] != 0) {
          pixels[static_cast<std::size_t>(r.y + y) * static_cast<std::size_t>(width) + (r.x + x)] = 0xffffffffu;
        }
      }
    }
  }
  atlas.texture = makeTexture(width, height, pixels.data());

  // The rings, each in a cell two pixels wider and taller, one row of cells.
  if (font.outline) {
    const int rh = h + 2;
    int ringsWidth = 0;
    for (const eng::Glyph* g : packed) {
      atlas.ringRects.push_back(SDL_Rect{ringsWidth, 0, g->width + 2, rh});
      ringsWidth += g->width + 3;
    }
    std::vector<std::uint32_t> ringPixels(static_cast<std::size_t>(ringsWidth) * static_cast<std::size_t>(rh), 0);
    for (std::size_t i = 0; i < packed.size(); ++i) {
      const eng::Glyph& g = *packed[i];
      const SDL_Rect& r = atlas.ringRects[i];
      for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
          const std::size_t src = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.w) + x;
          if (src < g.ring.size() && g.ring[src] != 0)
            ringPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(ringsWidth) + (r.x + x)] = 0xffffffffu;
        }
      }
    }
    atlas.rings = makeTexture(ringsWidth, rh, ringPixels.data());
  }
  return atlas;
}

void SdlRenderer::draw(const eng::DrawList& frame) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, channel(frame.background, 24), channel(frame.background, 16),
                         channel(frame.background, 8), 255);
  SDL_RenderClear(renderer_);
  drawBackground(frame);
  for (const eng::DrawCommand& c : frame.commands) {
    switch (c.type) {
      case eng::DrawCommand::Type::Sprite:
        drawSprite(frame, c);
        break;
      case eng::DrawCommand::Type::Rect:
        drawRect(c);
        break;
      case eng::DrawCommand::Type::Text:
        drawText(frame, c);
        break;
    }
  }
}

void SdlRenderer::drawBackground(const eng::DrawList& frame) {
  const eng::Sprite* s = frame.assets ? frame.assets->sprite(frame.backgroundSprite) : nullptr;
  if (!s || s->frameCount() == 0 || s->width <= 0 || s->height <= 0) return;
  bool opaque = false;
  SDL_Texture* t = frameTexture(frame.backgroundSprite, *s, 0, &opaque);
  if (!t) return;
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, 255);
  // An image without a see-through pixel is copied, not blended: the same
  // pixels, without the cost.
  SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  // Tiled from the room's top-left corner over the whole room.
  for (int y = 0; y < frame.roomHeight; y += s->height) {
    for (int x = 0; x < frame.roomWidth; x += s->width) {
      const SDL_Rect dst{x, y, s->width, s->height};
      SDL_RenderCopy(renderer_, t, nullptr, &dst);
    }
  }
}

void SdlRenderer::drawSprite(const eng::DrawList& frame, const eng::DrawCommand& c) {
  const eng::Sprite* s = frame.assets ? frame.assets->sprite(c.sprite) : nullptr;
  if (!s || s->frameCount() == 0 || s->width <= 0 || s->height <= 0) return;
  if (c.xScale == 0 || c.yScale == 0) return;
  bool opaque = false;
  SDL_Texture* t = frameTexture(c.sprite, *s, wrapFrame(c.frame, s->frameCount()), &opaque);
  if (!t) return;
  SDL_SetTextureColorMod(t, channel(c.colour, 24), channel(c.colour, 16), channel(c.colour, 8));
  const Uint8 alpha = alphaByte(c.colour, c.alpha);
  SDL_SetTextureAlphaMod(t, alpha);
  SDL_SetTextureBlendMode(t, opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);

  // The image is scaled about its origin; a negative scale mirrors it about
  // the origin, so the scaled image reaches the other way from (x, y).
  const double xs = c.xScale, ys = c.yScale;
  const double left = xs > 0 ? -s->originX * xs : (s->width - s->originX) * xs;
  const double top = ys > 0 ? -s->originY * ys : (s->height - s->originY) * ys;
  const double w = s->width * std::fabs(xs), h = s->height * std::fabs(ys);
  int flip = SDL_FLIP_NONE;
  if (xs < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (ys < 0) flip |= SDL_FLIP_VERTICAL;

  const double angle = std::fmod(c.angle, 360.0);
  if (angle == 0) {
    // Unrotated: whole pixels, edges snapped so the size never wobbles.
    const int x1 = snap(c.x + left), y1 = snap(c.y + top);
    const SDL_Rect dst{x1, y1, snap(c.x + left + w) - x1, snap(c.y + top + h) - y1};
    if (dst.w <= 0 || dst.h <= 0) return;
    SDL_RenderCopyEx(renderer_, t, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Rotated about the origin. Our angles turn counterclockwise on screen,
  // SDL's clockwise.
  const SDL_FRect dst{static_cast<float>(c.x + left), static_cast<float>(c.y + top), static_cast<float>(w),
                      static_cast<float>(h)};
  const SDL_FPoint centre{static_cast<float>(-left), static_cast<float>(-top)};
  SDL_RenderCopyExF(renderer_, t, nullptr, &dst, -angle, &centre, static_cast<SDL_RendererFlip>(flip));
}

void SdlRenderer::drawRect(const eng::DrawCommand& c) {
  // Both corners are inside the rectangle, whichever order they come in.
  const int x1 = snap(std::min(c.x, c.x2)), x2 = snap(std::max(c.x, c.x2));
  const int y1 = snap(std::min(c.y, c.y2)), y2 = snap(std::max(c.y, c.y2));
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, channel(c.colour, 24), channel(c.colour, 16), channel(c.colour, 8),
                         alphaByte(c.colour, c.alpha));
  if (!c.outline || w <= 2 || h <= 2) {
    const SDL_Rect r{x1, y1, w, h};
    SDL_RenderFillRect(renderer_, &r);
    return;
  }
  // The outline as four strips that never overlap, so a translucent outline
  // has even corners. (SDL's line rules differ between backends.)
  const SDL_Rect strips[4] = {
      {x1, y1, w, 1},          // top
      {x1, y2, w, 1},          // bottom
      {x1, y1 + 1, 1, h - 2},  // left
      {x2, y1 + 1, 1, h - 2},  // right
  };
  SDL_RenderFillRects(renderer_, strips, 4);
}

void SdlRenderer::drawText(const eng::DrawList& frame, const eng::DrawCommand& c) {
  const eng::Font* font = frame.assets ? frame.assets->font(c.font) : nullptr;
  if (!font || font->height <= 0) return;
  const FontAtlas& atlas = fontAtlas(c.font, *font);
  if (!atlas.texture) return;
  const std::string_view text = frame.text(c);

  // Lays the text out and calls draw(slot, x, y) for each glyph: every line
  // but the last advances by lineHeight; the block is aligned as a whole,
  // each line on its own.
  auto layOut = [&](auto draw) {
    const int blockHeight = font->textHeight(text);
    double top = c.y;
    if (c.vAlign == eng::VAlign::Middle) top -= blockHeight / 2.0;
    if (c.vAlign == eng::VAlign::Bottom) top -= blockHeight;
    int penY = snap(top);
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(start, end - start);
      double left = c.x;
      if (c.hAlign == eng::HAlign::Center) left -= font->textWidth(line) / 2.0;
      if (c.hAlign == eng::HAlign::Right) left -= font->textWidth(line);
      int penX = snap(left);
      for (char ch : line) {
        const std::int16_t slot = atlas.slot[static_cast<unsigned char>(ch)];
        if (slot >= 0) draw(static_cast<std::size_t>(slot), penX, penY);
        penX += glyphAdvance(*font, ch) + font->spacing;
      }
      penY += font->lineHeight;
      start = end + 1;
    }
  };
  // Light text's rings first, in black at the text's alpha, then the ink.
  if (atlas.rings && font->ringed(c.colour)) {
    SDL_SetTextureColorMod(atlas.rings, 0, 0, 0);
    SDL_SetTextureAlphaMod(atlas.rings, alphaByte(c.colour, c.alpha));
    layOut([&](std::size_t slot, int x, int y) {
      const SDL_Rect& src = atlas.ringRects[slot];
      const SDL_Rect dst{x - 1, y - 1, src.w, src.h};
      SDL_RenderCopy(renderer_, atlas.rings, &src, &dst);
    });
  }
  SDL_SetTextureColorMod(atlas.texture, channel(c.colour, 24), channel(c.colour, 16), channel(c.colour, 8));
  SDL_SetTextureAlphaMod(atlas.texture, alphaByte(c.colour, c.alpha));
  layOut([&](std::size_t slot, int x, int y) {
    const SDL_Rect& src = atlas.rects[slot];
    const SDL_Rect dst{x, y, src.w, src.h};
    SDL_RenderCopy(renderer_, atlas.texture, &src, &dst);
  });
}

plat::SurfacePtr renderWithSdl(const eng::DrawList& frame, std::string* error) {
  if (frame.roomWidth <= 0 || frame.roomHeight <= 0) {
    if (error)
      *error = "the frame has no room size (" + std::to_string(frame.roomWidth) + " x " +
               std::to_string(frame.roomHeight) + ")";
    return nullptr;
  }
  plat::SurfacePtr surface(
      SDL_CreateRGBSurfaceWithFormat(0, frame.roomWidth, frame.roomHeight, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) {
    if (error) *error = std::string("cannot make a surface: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface.get());
  if (!software) {
    if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
    return nullptr;
  }
  {
    SdlRenderer renderer(software);
    renderer.draw(frame);
    SDL_RenderFlush(software);
  }  // the textures go before their renderer
  SDL_DestroyRenderer(software);
  return surface;
}

}  // namespace sbref
