#include "platform/common/rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "engine/assets.h"

namespace plat {

static_assert(std::endian::native == std::endian::little, "pixels are packed for a little-endian machine");

namespace {

// Room coordinates are reals; pixels are whole. Halves round up, the same way
// on both sides of zero, so a shape moved by one pixel moves by one pixel.
int snap(double v) { return static_cast<int>(std::floor(v + 0.5)); }

unsigned channel(eng::Rgba c, int shift) { return (c >> shift) & 0xffu; }

// The command's alpha times the colour's own alpha, as one byte.
std::uint8_t alphaByte(eng::Rgba colour, eng::Real alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0) * channel(colour, 0);
  return static_cast<std::uint8_t>(std::lround(a));
}

int wrapFrame(int frame, int count) {
  const int f = frame % count;
  return f < 0 ? f + count : f;
}

int glyphAdvance(const eng::Font& font, char ch) {
  const eng::Glyph* g = font.glyph(ch);
  return g ? g->width : font.spaceWidth;
}

// Calls draw(glyph, x, y) with the top-left corner of every glyph of a text
// command. Every line but the last advances by lineHeight; the block is
// aligned as a whole, each line on its own.
template <class Draw>
void forEachGlyph(const eng::Font& font, const eng::DrawCommand& c, std::string_view text, Draw draw) {
  const int blockHeight = font.textHeight(text);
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
    if (c.hAlign == eng::HAlign::Center) left -= font.textWidth(line) / 2.0;
    if (c.hAlign == eng::HAlign::Right) left -= font.textWidth(line);
    int penX = snap(left);
    for (char ch : line) {
      if (const eng::Glyph* g = font.glyph(ch); g && g->width > 0) draw(*g, penX, penY);
      penX += glyphAdvance(font, ch) + font.spacing;
    }
    penY += font.lineHeight;
    start = end + 1;
  }
}

// 0xRRGGBBAA to the picture's packing (bytes R, G, B, A in memory).
std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Where a scaled image's n-th pixel samples its source: SDL's nearest-pixel
// stretch steps in 16.16 fixed point from the middle of the first step.
int sampleIndex(int n, std::uint32_t step) {
  return static_cast<int>((static_cast<std::uint64_t>(n) * step + step / 2) >> 16);
}

std::uint32_t stepOf(int source, int shown) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(source) << 16) / static_cast<std::uint64_t>(shown));
}

}  // namespace

std::uint32_t Rasterizer::rgbAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x];
  return ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
}

void Rasterizer::clear(eng::Rgba colour) {
  std::fill(pixels_.begin(), pixels_.end(), pack(channel(colour, 24), channel(colour, 16), channel(colour, 8), 255));
}

void Rasterizer::blend(int x, int y, std::uint32_t src, Blend mode, std::uint32_t modRgb, std::uint8_t modAlpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  unsigned sR = channel(src, 24), sG = channel(src, 16), sB = channel(src, 8), sA = channel(src, 0);
  std::uint32_t& d = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x];
  const int dR = static_cast<int>(d & 0xffu), dG = static_cast<int>((d >> 8) & 0xffu),
            dB = static_cast<int>((d >> 16) & 0xffu);
  if (mode == Blend::Plain) {
    // A straight per-pixel-alpha copy: opaque pixels replace, translucent
    // ones move the picture towards them by (alpha + 1) / 256.
    if (sA == 0) return;
    if (sA == 255) {
      d = pack(sR, sG, sB, 255);
      return;
    }
    const int a = static_cast<int>(sA) + 1;
    auto mix = [a](int s, int dc) { return static_cast<unsigned>(dc + (s - dc) * a / 256); };
    d = pack(mix(static_cast<int>(sR), dR), mix(static_cast<int>(sG), dG), mix(static_cast<int>(sB), dB), 255);
    return;
  }
  // Tinted or faded: the colour and alpha are multiplied in, the colour is
  // weighted by its alpha, and the picture keeps the rest.
  sR = sR * channel(modRgb, 16) / 255;
  sG = sG * channel(modRgb, 8) / 255;
  sB = sB * channel(modRgb, 0) / 255;
  sA = sA * modAlpha / 255;
  if (sA == 0) return;
  if (sA < 255) {
    sR = sR * sA / 255;
    sG = sG * sA / 255;
    sB = sB * sA / 255;
  }
  const unsigned keep = 255 - sA;
  d = pack(sR + keep * static_cast<unsigned>(dR) / 255, sG + keep * static_cast<unsigned>(dG) / 255,
           sB + keep * static_cast<unsigned>(dB) / 255, 255);
}

const Rasterizer::Packed* Rasterizer::packed(eng::SpriteId id, const eng::Sprite& s, int frame) {
  if (id < 0 || frame < 0 || frame >= s.frameCount()) return nullptr;
  const auto& src = s.frames[static_cast<std::size_t>(frame)];
  if (src.size() < static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height)) return nullptr;
  if (static_cast<std::size_t>(id) >= cache_.size()) cache_.resize(static_cast<std::size_t>(id) + 1);
  SpriteCache& c = cache_[static_cast<std::size_t>(id)];
  if (c.source != s.frames.data() || c.frames.size() != s.frames.size()) {
    c.source = s.frames.data();
    c.frames.assign(s.frames.size(), Packed{});
    c.made.assign(s.frames.size(), false);
  }
  Packed& p = c.frames[static_cast<std::size_t>(frame)];
  if (!c.made[static_cast<std::size_t>(frame)]) {
    p.pixels.resize(src.size());
    p.opaque = true;
    for (std::size_t i = 0; i < src.size(); ++i) {
      const eng::Rgba v = src[i];
      p.pixels[i] = pack(channel(v, 24), channel(v, 16), channel(v, 8), channel(v, 0));
      p.opaque = p.opaque && channel(v, 0) == 255;
    }
    c.made[static_cast<std::size_t>(frame)] = true;
  }
  return &p;
}

void Rasterizer::copyPlain(const Packed& p, int width, int height, int x1, int y1, bool flipX, bool flipY) {
  const int fromY = std::max(0, -y1), toY = std::min(height, height_ - y1);
  const int fromX = std::max(0, -x1), toX = std::min(width, width_ - x1);
  if (fromX >= toX) return;
  for (int j = fromY; j < toY; ++j) {
    const int sy = flipY ? height - 1 - j : j;
    const std::uint32_t* src = &p.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width)];
    std::uint32_t* dst = &pixels_[static_cast<std::size_t>(y1 + j) * static_cast<std::size_t>(width_) + x1];
    if (p.opaque && !flipX) {
      std::copy(src + fromX, src + toX, dst + fromX);
      continue;
    }
    for (int i = fromX; i < toX; ++i) {
      const std::uint32_t s = src[flipX ? width - 1 - i : i];
      const unsigned a = s >> 24;
      if (a == 255) {
        dst[i] = s;
      } else if (a != 0) {
        // As blend() does for a translucent pixel: (alpha + 1) / 256 of the way.
        const int k = static_cast<int>(a) + 1;
        const std::uint32_t d = dst[i];
        auto mix = [k](std::uint32_t sv, std::uint32_t dv, int shift) {
          const int sc = static_cast<int>((sv >> shift) & 0xffu), dc = static_cast<int>((dv >> shift) & 0xffu);
          return static_cast<unsigned>(dc + (sc - dc) * k / 256);
        };
        dst[i] = pack(mix(s, d, 0), mix(s, d, 8), mix(s, d, 16), 255);
      }
    }
  }
}

void Rasterizer::fillBlend(int x1, int y1, int w, int h, eng::Rgba colour, std::uint8_t alpha) {
  const int left = std::max(x1, 0), top = std::max(y1, 0);
  const int right = std::min(x1 + w, width_), bottom = std::min(y1 + h, height_);
  const unsigned a = alpha, keep = 255 - a;
  const unsigned r = channel(colour, 24) * a / 255, g = channel(colour, 16) * a / 255, b = channel(colour, 8) * a / 255;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)];
    for (int x = left; x < right; ++x) {
      const std::uint32_t d = row[x];
      row[x] = pack(keep * (d & 0xffu) / 255 + r, keep * ((d >> 8) & 0xffu) / 255 + g,
                    keep * ((d >> 16) & 0xffu) / 255 + b, 255);
    }
  }
}

void Rasterizer::draw(const eng::DrawList& frame) {
  const int w = std::max(frame.roomWidth, 0), h = std::max(frame.roomHeight, 0);
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    pixels_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  }
  clear(frame.background);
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

void Rasterizer::drawBackground(const eng::DrawList& frame) {
  const eng::Sprite* s = frame.assets ? frame.assets->sprite(frame.backgroundSprite) : nullptr;
  if (!s || s->frameCount() == 0 || s->width <= 0 || s->height <= 0) return;
  const Packed* p = packed(frame.backgroundSprite, *s, 0);
  if (!p) return;
  // Tiled from the room's top-left corner over the whole room.
  for (int ty = 0; ty < frame.roomHeight; ty += s->height) {
    for (int tx = 0; tx < frame.roomWidth; tx += s->width) copyPlain(*p, s->width, s->height, tx, ty, false, false);
  }
}

void Rasterizer::drawSprite(const eng::DrawList& frame, const eng::DrawCommand& c) {
  const eng::Sprite* s = frame.assets ? frame.assets->sprite(c.sprite) : nullptr;
  if (!s || s->frameCount() == 0 || s->width <= 0 || s->height <= 0) return;
  if (c.xScale == 0 || c.yScale == 0) return;
  const auto& px = s->frames[static_cast<std::size_t>(wrapFrame(c.frame, s->frameCount()))];
  const int sw = s->width, sh = s->height;
  if (px.size() < static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh)) return;
  const std::uint32_t modRgb = c.colour >> 8;
  const std::uint8_t modAlpha = alphaByte(c.colour, c.alpha);
  const bool tinted = modRgb != 0xffffff || modAlpha != 255;

  // The image is scaled about its origin; a negative scale mirrors it about
  // the origin, so the scaled image reaches the other way from (x, y).
  const double xs = c.xScale, ys = c.yScale;
  const double left = xs > 0 ? -s->originX * xs : (sw - s->originX) * xs;
  const double top = ys > 0 ? -s->originY * ys : (sh - s->originY) * ys;
  const double w = sw * std::fabs(xs), h = sh * std::fabs(ys);
  const bool flipX = xs < 0, flipY = ys < 0;

  const double angle = std::fmod(c.angle, 360.0);
  if (angle == 0) {
    const int x1 = snap(c.x + left), y1 = snap(c.y + top);
    const int dw = snap(c.x + left + w) - x1, dh = snap(c.y + top + h) - y1;
    if (dw <= 0 || dh <= 0) return;
    const bool scaled = dw != sw || dh != sh;
    if (!scaled && !tinted) {
      if (const Packed* p = packed(c.sprite, *s, wrapFrame(c.frame, s->frameCount()))) {
        copyPlain(*p, sw, sh, x1, y1, flipX, flipY);
        return;
      }
    }
    const bool inside = x1 >= 0 && y1 >= 0 && x1 + dw <= width_ && y1 + dh <= height_;
    // A stretched image that lies wholly inside the picture blends as a
    // tinted one does (as SDL's scaling blit does).
    const Blend mode = tinted || (scaled && (inside || flipX || flipY)) ? Blend::Modulated : Blend::Plain;
    const std::uint32_t stepX = stepOf(sw, dw), stepY = stepOf(sh, dh);
    const int fromY = std::max(0, -y1), toY = std::min(dh, height_ - y1);
    const int fromX = std::max(0, -x1), toX = std::min(dw, width_ - x1);
    for (int j = fromY; j < toY; ++j) {
      const int sy = std::min(sampleIndex(flipY ? dh - 1 - j : j, stepY), sh - 1);
      const std::uint32_t* row = &px[static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw)];
      for (int i = fromX; i < toX; ++i) {
        const int sx = std::min(sampleIndex(flipX ? dw - 1 - i : i, stepX), sw - 1);
        blend(x1 + i, y1 + j, row[sx], mode, modRgb, modAlpha);
      }
    }
    return;
  }

  // Rotated about the origin, counterclockwise on screen: each picture pixel
  // whose centre falls inside the turned image takes the nearest image pixel.
  const double rad = angle * 3.14159265358979323846 / 180.0;
  const double cs = std::cos(rad), sn = std::sin(rad);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double qx = left + ((k & 1) ? w : 0), qy = top + ((k & 2) ? h : 0);
    const double dx = qx * cs + qy * sn, dy = -qx * sn + qy * cs;
    minX = std::min(minX, dx);
    maxX = std::max(maxX, dx);
    minY = std::min(minY, dy);
    maxY = std::max(maxY, dy);
  }
  const int bx1 = std::max(0, static_cast<int>(std::floor(c.x + minX))),
            bx2 = std::min(width_, static_cast<int>(std::ceil(c.x + maxX)));
  const int by1 = std::max(0, static_cast<int>(std::floor(c.y + minY))),
            by2 = std::min(height_, static_cast<int>(std::ceil(c.y + maxY)));
  for (int y = by1; y < by2; ++y) {
    for (int x = bx1; x < bx2; ++x) {
      const double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y;
      const double u = dx * cs - dy * sn - left, v = dx * sn + dy * cs - top;
      if (u < 0 || v < 0 || u >= w || v >= h) continue;
      int sx = std::min(static_cast<int>(u / std::fabs(xs)), sw - 1);
      int sy = std::min(static_cast<int>(v / std::fabs(ys)), sh - 1);
      if (flipX) sx = sw - 1 - sx;
      if (flipY) sy = sh - 1 - sy;
      blend(x, y, px[static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + sx], Blend::Modulated, modRgb,
            modAlpha);
    }
  }
}

void Rasterizer::drawRect(const eng::DrawCommand& c) {
  // Both corners are inside the rectangle, whichever order they come in.
  const int x1 = snap(std::min(c.x, c.x2)), x2 = snap(std::max(c.x, c.x2));
  const int y1 = snap(std::min(c.y, c.y2)), y2 = snap(std::max(c.y, c.y2));
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const std::uint8_t a = alphaByte(c.colour, c.alpha);
  if (!c.outline || w <= 2 || h <= 2) {
    fillBlend(x1, y1, w, h, c.colour, a);
    return;
  }
  // Four strips that never overlap, so a translucent outline has even corners.
  fillBlend(x1, y1, w, 1, c.colour, a);
  fillBlend(x1, y2, w, 1, c.colour, a);
  fillBlend(x1, y1 + 1, 1, h - 2, c.colour, a);
  fillBlend(x2, y1 + 1, 1, h - 2, c.colour, a);
}

void Rasterizer::drawText(const eng::DrawList& frame, const eng::DrawCommand& c) {
  const eng::Font* font = frame.assets ? frame.assets->font(c.font) : nullptr;
  if (!font || font->height <= 0) return;
  const std::uint32_t modRgb = c.colour >> 8;
  const std::uint8_t modAlpha = alphaByte(c.colour, c.alpha);
  const Blend mode = modRgb != 0xffffff || modAlpha != 255 ? Blend::Modulated : Blend::Plain;
  const std::string_view text = frame.text(c);

  // Every ring of light text first, then every glyph's ink, so no ring ever
  // covers a neighbour's ink. A ring is black at the text's alpha.
  if (font->ringed(c.colour)) {
    const int h = font->height + 2;
    forEachGlyph(*font, c, text, [&](const eng::Glyph& g, int penX, int penY) {
      const int rw = g.width + 2;
      if (g.ring.size() < static_cast<std::size_t>(rw) * static_cast<std::size_t>(h)) return;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < rw; ++x) {
          if (g.ring[static_cast<std::size_t>(y) * static_cast<std::size_t>(rw) + x] != 0)
            blend(penX - 1 + x, penY - 1 + y, 0x000000ffu, Blend::Modulated, 0x000000u, modAlpha);
        }
      }
    });
  }
  forEachGlyph(*font, c, text, [&](const eng::Glyph& g, int penX, int penY) {
    for (int y = 0; y < font->height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + x;
        if (i < g.pixels.size() && g.pixels[i] != 0) blend(penX + x, penY + y, 0xffffffffu, mode, modRgb, modAlpha);
      }
    }
  });
}

}  // namespace plat
