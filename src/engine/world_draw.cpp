// Drawing: the draw list of a frame, by descending depth, then overlays and
// the message box.
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/world_scope.h"

namespace eng {

// ---- drawing ----

void World::drawPhase() {
  draw_.clear();
  const Room* room = assets().room(room_);
  draw_.assets = &assets();
  draw_.roomWidth = roomWidth_;
  draw_.roomHeight = roomHeight_;
  draw_.background = room ? room->background : kBlack;
  if (backgroundFor_ != room_) {  // looked up by name once a room
    backgroundFor_ = room_;
    backgroundSprite_ = room && !room->backgroundSprite.empty() ? assets().spriteId(room->backgroundSprite) : kNone;
  }
  draw_.backgroundSprite = backgroundSprite_;

  // Last frame's order, less the entities that went and plus those that
  // came; sorted again only where it is out of order.
  std::size_t kept = 0;
  for (Entity* e : drawOrder_) {
    if (e->alive_ && kindOf(*e).visible) {
      drawOrder_[kept++] = e;
    } else {
      e->drawListed_ = false;
    }
  }
  drawOrder_.resize(kept);
  for (Entity* e : order_) {
    if (e->alive_ && !e->drawListed_ && kindOf(*e).visible) {
      e->drawListed_ = true;
      drawOrder_.push_back(e);
    }
  }
  // Highest depth first; equal depths in creation order.
  auto before = [](const Entity* a, const Entity* b) {
    return a->depth > b->depth || (a->depth == b->depth && a->id_ < b->id_);
  };
  const auto tail = drawOrder_.begin() + static_cast<std::ptrdiff_t>(kept);
  if (std::is_sorted(drawOrder_.begin(), tail, before)) {
    // Only the newcomers to place: sort them and merge the two runs
    // (through a kept scratch list, so a running room does not allocate).
    std::sort(tail, drawOrder_.end(), before);
    if (tail != drawOrder_.begin() && tail != drawOrder_.end() && before(*tail, *(tail - 1))) {
      drawScratch_.clear();
      std::merge(drawOrder_.begin(), tail, tail, drawOrder_.end(), std::back_inserter(drawScratch_), before);
      drawOrder_.swap(drawScratch_);
    }
  } else {
    // (std::sort needs no scratch memory, unlike a stable sort.)
    std::sort(drawOrder_.begin(), drawOrder_.end(), before);
  }
  for (Entity* e : drawOrder_) {
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvDraw) {
      {
        HandlerScope hs(*this, *e);
        info.behaviour->onDraw(*e);
      }
    } else {
      drawSelf(*e);
    }
  }
  inOverlay_ = true;
  for (Entity* e : drawOrder_) {
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvDrawOverlay) {
      HandlerScope hs(*this, *e);
      info.behaviour->onDrawOverlay(*e);
    }
  }
  drawMessageBox();
  inOverlay_ = false;
}

void World::drawMessageBox() {
  if (messages_.empty()) return;
  const Font* f = assets().font(config_.messageFont);
  const std::string& text = messages_.front();
  const Real w = (f ? f->textWidth(text) : static_cast<int>(text.size()) * 6) + 24;
  const Real h = (f ? f->textHeight(text) : 8) + 20;
  const Real x1 = std::round((roomWidth_ - w) / 2), y1 = std::round((roomHeight_ - h) / 2);
  // The box keeps the game's drawing state as it found it.
  const Rgba c = colour_;
  const FontId font = font_;
  const HAlign ha = hAlign_;
  const VAlign va = vAlign_;
  colour_ = kBlack;
  drawRect(x1, y1, x1 + w, y1 + h, false);
  colour_ = kWhite;
  drawRect(x1, y1, x1 + w, y1 + h, true);
  font_ = config_.messageFont;
  hAlign_ = HAlign::Center;
  vAlign_ = VAlign::Middle;
  drawText(x1 + w / 2, y1 + h / 2, text);
  colour_ = c;
  font_ = font;
  hAlign_ = ha;
  vAlign_ = va;
}

void World::drawSelf(const Entity& e) {
  if (e.sprite == kNone) return;
  drawSpriteExt(e.sprite, e.frame, e.x, e.y, e.xScale, e.yScale, e.angle, kWhite, e.alpha);
}

void World::drawSprite(SpriteId s, Real frame, Real x, Real y) { drawSpriteExt(s, frame, x, y, 1, 1, 0, kWhite, 1); }

void World::drawSpriteExt(SpriteId s, Real frame, Real x, Real y, Real xScale, Real yScale, Real angle, Rgba colour,
                          Real alpha) {
  const Sprite* sprite = assets().sprite(s);
  if (!sprite || sprite->frameCount() == 0) return;
  DrawCommand c;
  c.type = DrawCommand::Type::Sprite;
  c.overlay = inOverlay_;
  c.sprite = s;
  // The whole part of the frame, wrapped around the sprite's frame count.
  const long long count = sprite->frameCount();
  long long f = static_cast<long long>(std::floor(frame));
  if (f < 0 || f >= count) {  // (most frames are in range: no division)
    f %= count;
    if (f < 0) f += count;
  }
  c.frame = static_cast<int>(f);
  c.x = x;
  c.y = y;
  c.xScale = xScale;
  c.yScale = yScale;
  c.angle = angle;
  c.colour = colour;
  c.alpha = alpha;
  draw_.commands.push_back(c);
}

void World::drawText(Real x, Real y, std::string_view text) {
  DrawCommand c;
  c.type = DrawCommand::Type::Text;
  c.overlay = inOverlay_;
  c.x = x;
  c.y = y;
  c.colour = colour_;
  c.font = font_;
  c.hAlign = hAlign_;
  c.vAlign = vAlign_;
  c.textOffset = draw_.textPool.size();
  c.textLength = text.size();
  draw_.textPool.append(text);
  draw_.commands.push_back(c);
}

void World::drawRect(Real x1, Real y1, Real x2, Real y2, bool outline) {
  DrawCommand c;
  c.type = DrawCommand::Type::Rect;
  c.overlay = inOverlay_;
  c.x = x1;
  c.y = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.outline = outline;
  c.colour = colour_;
  draw_.commands.push_back(c);
}

}  // namespace eng
