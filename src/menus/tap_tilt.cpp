// The tap-and-tilt hint.
#include "menus/tap_tilt.h"

#include "core/kind_names.h"
#include "engine/world.h"

namespace sb {

namespace {
constexpr Real kShardsToKnowHow = 100;  // more than this and the hint stays hidden
constexpr Real kStillSteps = 60;
constexpr Real kFadePerStep = 0.01;
}  // namespace

void TapTilt::Data::visit(eng::FieldVisitor& v) { v.field("timer", timer); }

void TapTilt::onCreate(eng::Entity& self) { self.data<Data>().timer = 0; }

void TapTilt::onRoomStart(eng::Entity& self) {
  if (gameState(self).totalShardsCollected > kShardsToKnowHow) self.alpha = 0;
}

// No lower bound on alpha: at or below 0 it simply draws nothing.
void TapTilt::onStep(eng::Entity& self) {
  Data& d = self.data<Data>();
  if (d.timer > kStillSteps) self.alpha -= kFadePerStep;
  d.timer += 1;
  if (!self.world().exists(k::oStart)) self.world().destroy(self);
}

}  // namespace sb
