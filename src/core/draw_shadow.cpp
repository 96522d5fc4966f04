#include "core/scripts.h"
#include "engine/draw.h"

namespace sb {

namespace {
constexpr eng::Real kShadowDx = 2;
constexpr eng::Real kShadowDy = 3;
constexpr eng::Real kShadowAlpha = 0.3;
}  // namespace

// A soft black silhouette of the entity's own sprite, a little below and to
// the right; an invisible entity casts none.
void scr_draw_shadow(eng::Entity& self) {
  if (self.sprite == eng::kNone || self.alpha <= 0) return;
  self.world().drawSpriteExt(self.sprite, self.frame, self.x + kShadowDx, self.y + kShadowDy, self.xScale, self.yScale,
                             self.angle, eng::kBlack, kShadowAlpha * self.alpha);
}

}  // namespace sb
