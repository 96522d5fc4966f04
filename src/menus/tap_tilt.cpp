// The tap-and-tilt hint.
#include "menus/tap_tilt.h"

#include <algorithm>
#include <cmath>

#include "core/kind_names.h"
#include "engine/world.h"

namespace sb {

namespace {
constexpr Real kShardsToKnowHow = 100;  // more than this and the hint stays hidden
constexpr Real kStillSteps = 60;
constexpr Real kFadePerStep = 0.01;

const eng::FontRef kWordsFont{"fnt_coders_crux"};
// The picture's own panel: the same dark blue, as see-through.
constexpr eng::Rgba kPanel = 0x0a142870u;
constexpr Real kPictureHeight = 48;
constexpr Real kPanelHalfWidth = 72;

eng::Rgba withAlpha(eng::Rgba colour, Real alpha) {
  const Real a = std::clamp(alpha, 0.0, 1.0) * static_cast<Real>(colour & 0xffu);
  return (colour & 0xffffff00u) | static_cast<eng::Rgba>(std::lround(a));
}

// The hint's words for each kind of controls: what rises, what steers.
struct Words {
  const char* rise;
  const char* steer;
};

Words wordsFor(eng::Controls controls) {
  switch (controls) {
    case eng::Controls::MouseAndKeys:
      return {"SPACE or CLICK: rise", "LEFT / RIGHT: steer"};
    case eng::Controls::Gamepad:
      return {"hold A: rise", "STICK or D-PAD: steer"};
    case eng::Controls::Touch:
      break;
  }
  return {"hold a finger: rise", "tilt the phone: steer"};
}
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

// The drawing state is left as it was found.
void TapTilt::onDraw(eng::Entity& self) {
  if (self.alpha <= 0) return;
  eng::World& w = self.world();
  const eng::Rgba colour = w.colour();
  const eng::FontId font = w.font();
  const eng::HAlign ha = w.hAlign();
  const eng::VAlign va = w.vAlign();
  const eng::Controls controls = w.controls();
  const Words words = wordsFor(controls);
  w.setFont(kWordsFont);
  w.setHAlign(eng::HAlign::Center);
  w.setVAlign(eng::VAlign::Top);
  Real wordsTop = self.y + 11;
  if (controls == eng::Controls::Touch) {
    // The picture, then the words on the sky below it.
    w.drawSelf(self);
    wordsTop = self.y + kPictureHeight + 4;
  } else {
    w.setColour(withAlpha(kPanel, self.alpha));
    w.drawRect(self.x - kPanelHalfWidth, self.y, self.x + kPanelHalfWidth, self.y + kPictureHeight - 1, false);
  }
  w.setColour(withAlpha(eng::kWhite, self.alpha));
  w.drawText(self.x, wordsTop, words.rise);
  w.drawText(self.x, wordsTop + 16, words.steer);
  w.setColour(colour);
  w.setFont(font);
  w.setHAlign(ha);
  w.setVAlign(va);
}

}  // namespace sb
