/*
 * Draws the watch-ad button and plays the rewarded video on a tap. The controller's loaded flag
 * gates the shadow, the badge and the tap; playing the video clears that flag and destroys the
 * button.
 */
#include "services/watch_ad.h"

#include "core/controller.h"
#include "core/game_state.h"
#include "core/scripts.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kBadge{"sShardBonus"};

}  // namespace

void WatchAd::onCreate(eng::Entity& self) { self.depth = -10; }

void WatchAd::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  w.drawSelf(self);
  const Controller::Data* c = controllerData(w);
  if (!c || !isOne(c->rewarded_loaded) || !isZero(c->rewarded_viewed)) return;
  scr_draw_shadow(self);  // over the button, not under it
  if (isOne(gameState(w).reward_ready)) {
    const eng::Sprite* own = w.assets().sprite(self.sprite);
    // A sprite that is not found counts as width 0, which puts the badge at x 5.
    const eng::Real width = own ? own->width : 0;
    // At the room position width + 5, whatever the button's own x.
    w.drawSprite(kBadge, 0, width + 5, self.y);
  }
}

void WatchAd::onTap(eng::Entity& self) {
  eng::World& w = self.world();
  Controller::Data* c = controllerData(w);
  if (!c || !isOne(c->rewarded_loaded)) return;
  w.ads().showRewardedVideo();
  c->rewarded_loaded = 0;
  w.destroy(self);
}

}  // namespace sb
