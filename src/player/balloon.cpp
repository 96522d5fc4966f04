// The player's balloon: its flight step, its drawing with the held power-up's
// attachment, the tap kick, the developer keys and the spark firing.
#include "player/balloon.h"

#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kGoldBalloon{"sGoldBalloon"};
const eng::SpriteRef kSandbagAttachment{"sSandbagAttachment"};
const eng::SpriteRef kVacuumAttachment{"sVacuumPowerup"};
const eng::SpriteRef kSparkBlasterOn{"sSparkBlasterPowerup"};
const eng::SpriteRef kSparkBlasterOff{"sSparkBlasterPowerupOff"};

// The vertical axis grows downwards, so a negative gravity lifts the balloon and a positive one
// sinks it; the speed limits below use the same signs.
constexpr Real kRiseGravity = -0.05;
constexpr Real kSinkGravity = 0.05;
constexpr Real kHeavyGravity = 0.1;  // in a rain cloud or with a sandbag
constexpr Real kGravityLimit = 0.5;
constexpr Real kFallLimit = 1.25;
constexpr Real kSandbagFallLimit = 2;
constexpr Real kRiseLimit = -1.75;
constexpr Real kUpdraftSteps = 29;
constexpr Real kTiltGain = 4;
constexpr Real kAttachmentDy = 24;
constexpr Real kAttachmentFrameStep = 0.1;
constexpr Real kDepth = -5;

}  // namespace

// Picks one gravity and clamps the speed as it came in; the gravity is returned beside the speed,
// not added to it. An incoming 3 becomes 1.25, or 2 with a sandbag.
Flight balloonFlight(Real vSpeed, const FlightInput& in) {
  Flight f;
  if (in.rising) {
    f.gravity = kRiseGravity;
  } else {
    // Zero gravity keeps the present vertical speed. The two checks below come later, so a rain
    // cloud or a sandbag outweighs an updraft.
    f.gravity = in.overUpdraft ? 0 : kSinkGravity;
    if (in.inRaincloud) f.gravity = kHeavyGravity;
    if (in.sandbag) f.gravity = kHeavyGravity;
  }
  if (f.gravity > kGravityLimit) f.gravity = kGravityLimit;
  const Real fallLimit = in.sandbag ? kSandbagFallLimit : kFallLimit;
  f.vSpeed = vSpeed;
  if (f.vSpeed > fallLimit) f.vSpeed = fallLimit;
  // An incoming -3 is cut to -1.75, but stays -3 while an updraft has the balloon.
  if (!in.lifted && f.vSpeed < kRiseLimit) f.vSpeed = kRiseLimit;
  if (f.gravity < -kGravityLimit) f.gravity = -kGravityLimit;
  return f;
}

void Balloon::Data::visit(eng::FieldVisitor& v) {
  v.field("animationSpeed", animationSpeed);
  v.field("updraft", updraft);
  v.field("updraftTimer", updraftTimer);
}

void Balloon::onCreate(eng::Entity& self) { self.data<Data>().animationSpeed = 6; }

void Balloon::onGameStart(eng::Entity& self) { self.depth = -3; }

// Clearing both updraft fields keeps an unfinished lift from running on into the new room.
void Balloon::onRoomStart(eng::Entity& self) {
  Data& d = self.data<Data>();
  self.depth = kDepth;
  d.updraft = 0;
  d.updraftTimer = 0;
  if (isOne(gameState(self).adWatched)) self.sprite = kGoldBalloon;
}

void Balloon::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  Data& d = self.data<Data>();

  // Behind the start gate the balloon hangs as it is.
  if (w.exists(k::oStart)) return;
  // Returning here also stops the updraft count, so a lift keeps its remaining steps through a
  // pause. The vertical speed is lost, and the balloon resumes from rest.
  if (isPaused(gs)) {
    self.vSpeed = 0;
    self.gravity = 0;
    self.setSpeed(0);
    return;
  }

  // Published before the clamp and the sideways moves below, so readers get the position the step
  // began with, even one just outside the room.
  gs.playerX = self.x;
  gs.playerY = self.y;

  // Runs before in.lifted is read: steps counted 1 to 28 fly without the rise limit, and on the
  // 29th the flag is already cleared and the limit is back.
  if (isOne(d.updraft)) {
    d.updraftTimer += 1;
    if (d.updraftTimer >= kUpdraftSteps) {
      d.updraft = 0;
      d.updraftTimer = 0;
    }
  }

  // The sideways moves come after this clamp, so a balloon at x 0 with Left held ends the step at
  // -3 and is brought back on the next one.
  self.x = eng::clamp(self.x, 0, w.roomWidth());
  self.y = eng::clamp(self.y, 0, w.roomHeight());

  FlightInput in;
  in.rising = w.pointerHeld();
  in.sandbag = gs.heldPowerup == PowerupKind::Sandbag;
  in.lifted = isOne(d.updraft);
  // balloonFlight ignores both overlaps while rising, so they are tested only when the pointer is
  // up.
  if (!in.rising) {
    in.overUpdraft = w.overlapsAt(self, self.x, self.y, k::oUpdraft);
    in.inRaincloud = w.overlapsAt(self, self.x, self.y, k::oRaincloud);
  }
  const Flight flight = balloonFlight(self.vSpeed, in);
  self.gravity = flight.gravity;
  self.vSpeed = flight.vSpeed;

  // Tilt: the plain landscape orientation reads the device's y axis.
  self.x -= kTiltGain * (w.isLandscape() ? w.tiltY() : w.tiltX());

  if (w.keyHeld(eng::Key::Left)) self.x -= kBalloonArrowStep;
  if (w.keyHeld(eng::Key::Right)) self.x += kBalloonArrowStep;
}

void Balloon::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();

  scr_draw_shadow(self);
  w.drawSelf(self);

  const bool active = isOne(gs.powerupActive);
  const Real ax = self.x, ay = self.y + kAttachmentDy;
  switch (gs.heldPowerup) {
    case PowerupKind::Sandbag:
      w.drawSprite(kSandbagAttachment, 0, ax, ay);
      break;
    case PowerupKind::ShardVacuum:
      w.drawSprite(kVacuumAttachment, d.animationSpeed, ax, ay);
      break;
    case PowerupKind::SparkBlaster:
      w.drawSprite(active ? kSparkBlasterOn : kSparkBlasterOff, d.animationSpeed, ax, ay);
      break;
    case PowerupKind::None:
      break;
  }

  // The frame index gains 0.1 per draw, so the attachment changes image every tenth draw. It is
  // not wrapped here, and returns to 0 once nothing runs.
  if (active) {
    d.animationSpeed += kAttachmentFrameStep;
  } else {
    d.animationSpeed = 0;
  }
}

// The kick replaces the speed instead of adding to it: a fall at 1.25 turns at once into a rise at
// 1, and a rise at 1.75 slows to 1.
void Balloon::onGlobalTap(eng::Entity& self) {
  if (self.world().exists(k::oStart)) return;
  self.vSpeed = kBalloonTapKick;
}

void Balloon::onKeyPress(eng::Entity& self, eng::Key key) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  switch (key) {
    case eng::Key::S:  // developer key: a sandbag
      gs.heldPowerup = PowerupKind::Sandbag;
      break;
    case eng::Key::Tab:  // developer key: a power-up dice, which moves itself to its entry spot
      w.spawn(k::oPowerupDice, self.x, self.y);
      break;
    case eng::Key::B:  // developer key: a long spark blaster run
      gs.heldPowerup = PowerupKind::SparkBlaster;
      gs.powerupTimer = 10000;
      gs.powerupActive = 1;
      // Fires almost at once, where PowerupButton::use waits kFirstSparkDelay frames.
      self.alarm[0] = 1;
      break;
    default:
      break;
  }
}

void Balloon::onAlarm(eng::Entity& self, int index) {
  if (index != 0) return;
  // Spark firing: every 60 frames while the power-up runs; none while paused.
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  // Leaving without setting the alarm again ends the chain; the next spark blaster use has to
  // start it anew.
  if (eng::eq(gs.powerupActive, 0)) return;
  // A pause skips only the ball. The alarm is still set again below, so firing goes on after the
  // pause.
  if (!isPaused(gs)) w.spawn(k::oSparkBall, self.x, self.y + kAttachmentDy);
  self.alarm[0] = 60;
}

}  // namespace sb
