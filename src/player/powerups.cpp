// The power-up dice, the power-up button, the sandbag, the spark ball and the
// two dice riders.
#include "player/powerups.h"

#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kSandbagIcon{"sSandbagAttachment"};
const eng::SpriteRef kVacuumIcon{"sVacuumPowerup"};
const eng::SpriteRef kSparkBlasterIcon{"sSparkBlasterPowerupOff"};
const eng::SoundRef kGetPowerup{"snd_get_powerup"};
const eng::SoundRef kDropSandbag{"snd_drop_sandbag"};

constexpr Real kDiceEntryGap = 32;     // a new dice waits this far beyond the right edge
constexpr Real kDiceEntrySpread = 60;  // ... plus up to this much more
constexpr Real kDiceLowEntry = 64;     // a spawned dice's height is random(roomHeight) less this
constexpr Real kDiceGrid = 16;
constexpr Real kDiceLeftExit = -32;
constexpr Real kDiceBottomExit = 32;  // removed this far below the bottom edge
constexpr Real kDiceIconDy = 16;      // the carried kind is drawn at (x, y + 16)
constexpr Real kButtonIconD = 16;     // the held kind is drawn at (x + 16, y + 16) on the button
constexpr Real kRiderDy = 8;          // riders sit 8 pixels below the dice
constexpr Real kRiderDepth = -2;

// The sprite that shows a power-up kind on the dice and the button.
eng::SpriteId iconOf(PowerupKind kind) {
  switch (kind) {
    case PowerupKind::Sandbag:
      return kSandbagIcon;
    case PowerupKind::ShardVacuum:
      return kVacuumIcon;
    case PowerupKind::SparkBlaster:
      return kSparkBlasterIcon;
    case PowerupKind::None:
      break;
  }
  return eng::kNone;
}

void dropSandbag(eng::World& w, const eng::Entity& balloon) {
  w.spawn(k::oSandbagPowerup, balloon.x, balloon.y + kSandbagDropDy);
}

}  // namespace

// ---- the dice ----

void PowerupDice::Data::visit(eng::FieldVisitor& v) {
  eng::visitEnum(v, "haveItem", haveItem, kPowerupKindNames, 4);
  v.field("timer", timer);
  v.field("gravityToggle", gravityToggle);
}

void PowerupDice::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  // Wherever it is spawned, a dice waits beyond the right edge.
  self.x = kDiceEntryGap + w.roomWidth() + w.random(kDiceEntrySpread);
  self.y = w.random(w.roomHeight()) - kDiceLowEntry;
  self.depth = -3;
  w.snapToGrid(self, kDiceGrid, kDiceGrid);
  d.gravityToggle = 0;
  d.timer = kDiceBobFrames;
  self.vSpeed = kDiceBobSpeed;
  d.haveItem = w.choose(PowerupKind::ShardVacuum, PowerupKind::Sandbag, PowerupKind::SparkBlaster);
}

void PowerupDice::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = kDiceEntryGap + w.roomWidth() + w.random(kDiceEntrySpread);
  self.y = w.random(w.roomHeight());
  self.depth = -2;
}

void PowerupDice::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();

  if (self.x <= kDiceLeftExit || self.y >= w.roomHeight() + kDiceBottomExit) {
    w.destroy(self);
    return;
  }
  // A hazard that runs into the dice bursts it.
  static const eng::KindRef* const kBursters[] = {&k::oRobotParent, &k::oSpikeParent, &k::oEndoloon,
                                                  &k::oSalmon,      &k::oMeteorite,   &k::oEnemySparkball};
  for (const eng::KindRef* kind : kBursters) {
    if (w.overlaps(self, *kind)) {
      w.spawn(k::oPoof, self.x, self.y);
      w.destroy(self);
      return;
    }
  }

  self.hSpeed = w.exists(k::oBalloon) ? gs.levelSpeed : 0;
  if (d.haveItem == PowerupKind::None) {
    self.gravity = kEmptyDiceGravity;  // a taken dice floats away upwards
  } else {
    d.timer -= 1;
    if (d.timer <= 0) {
      d.gravityToggle = 1;
      d.timer = kDiceBobFrames;
    }
    if (isOne(d.gravityToggle)) {
      d.gravityToggle = 0;
      self.vSpeed = -self.vSpeed;
    }
  }
  if (self.y < 0) w.destroy(self);
}

void PowerupDice::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  scr_draw_shadow(self);
  w.drawSelf(self);
  const eng::SpriteId icon = iconOf(self.data<Data>().haveItem);
  if (icon != eng::kNone) w.drawSprite(icon, 0, self.x, self.y + kDiceIconDy);
}

void PowerupDice::contacts(eng::Contacts& c) { c.on(k::oBalloon, &PowerupDice::pickup); }

void PowerupDice::pickup(eng::Entity& self, eng::Entity& balloon) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (balloon.alive() && d.haveItem != PowerupKind::None) {
    // A sandbag already held is let go as a live one.
    if (gs.heldPowerup == PowerupKind::Sandbag) dropSandbag(w, balloon);
    gs.heldPowerup = d.haveItem;
    w.playSound(kGetPowerup, 0, false);
  }
  d.haveItem = PowerupKind::None;
}

// ---- the button ----

void PowerupButton::use(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  eng::Entity* balloon = w.first(k::oBalloon);
  // Nothing held, something running or no balloon: the button does nothing.
  // A sandbag use empties the hand and a timed use sets powerupActive, so of
  // several events in one frame only the first uses the power-up.
  if (gs.heldPowerup == PowerupKind::None || !eng::eq(gs.powerupActive, 0) || !balloon) return;
  switch (gs.heldPowerup) {
    case PowerupKind::Sandbag:
      dropSandbag(w, *balloon);
      gs.heldPowerup = PowerupKind::None;
      break;
    case PowerupKind::ShardVacuum:
      if (gs.powerupTimer <= 0) {
        gs.powerupTimer = kPowerupRun;
        gs.powerupActive = 1;
        gs.shardVacuum = 1;
      }
      break;
    case PowerupKind::SparkBlaster:
      if (gs.powerupTimer <= 0) {
        balloon->alarm[0] = kFirstSparkDelay;
        gs.powerupTimer = kPowerupRun;
        gs.powerupActive = 1;
      }
      break;
    case PowerupKind::None:
      break;
  }
}

void PowerupButton::onStep(eng::Entity& self) {
  if (!self.world().exists(k::oBalloon)) self.world().destroy(self);
}

void PowerupButton::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  self.alpha = gs.heldPowerup == PowerupKind::None ? 0 : 1;
  if (isOne(gs.powerupActive)) self.alpha = 0.5;
  w.drawSelf(self);
  // The held kind's icon is drawn fully opaque, whatever the button's alpha.
  const eng::SpriteId icon = iconOf(gs.heldPowerup);
  if (icon != eng::kNone) w.drawSprite(icon, 0, self.x + kButtonIconD, self.y + kButtonIconD);
}

// ---- the sandbag ----

void SandbagPowerup::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  self.gravity = kSandbagGravity;
  // Drawn over the balloon.
  if (const eng::Entity* balloon = w.first(k::oBalloon)) self.depth = balloon->depth - 1;
  w.playSound(kDropSandbag, 0, false);
}

void SandbagPowerup::onOutsideRoom(eng::Entity& self) { self.world().destroy(self); }

// ---- the spark ball ----

void SparkBall::Data::visit(eng::FieldVisitor& v) { v.field("target", target); }

namespace {

// Aims the ball at its hazard; false when the hazard stands at or beyond the
// right edge, where it cannot be hit.
bool aimAt(eng::Entity& self, const eng::Entity& target) {
  eng::World& w = self.world();
  if (target.x >= w.roomWidth()) return false;
  w.moveTowards(self, target.x + kSparkAimOffset, target.y + kSparkAimOffset, kSparkBallSpeed);
  return true;
}

}  // namespace

void SparkBall::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  self.depth = -5;
  eng::Entity* target = w.nearest(k::oHazardParent, self.x, self.y);
  d.target = target ? target->handle() : eng::Handle{};
  if (!target || !aimAt(self, *target)) w.destroy(self);
}

void SparkBall::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  // A target that is gone is read no more: the ball flies on unguided.
  eng::Entity* target = w.get(self.data<Data>().target);
  if (target && !aimAt(self, *target)) w.destroy(self);
}

void SparkBall::onOutsideRoom(eng::Entity& self) { self.world().destroy(self); }

// ---- the riders ----

void DiceRider::onCreate(eng::Entity& self) { self.depth = kRiderDepth; }

void DiceRider::onRoomStart(eng::Entity& self) { self.depth = kRiderDepth; }

void DiceRider::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  self.hSpeed = gameState(w).levelSpeed;
  if (const eng::Entity* dice = w.first(k::oPowerupDice)) {
    self.x = dice->x;
    self.y = dice->y + kRiderDy;
  }
}

void DiceRider::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void SparkBlasterRider::contacts(eng::Contacts& c) { c.on(k::oBalloon, &SparkBlasterRider::touched); }

void SparkBlasterRider::touched(eng::Entity& self, eng::Entity& /*balloon*/) {
  eng::World& w = self.world();
  w.playSound(kGetPowerup, 0, false);
  w.destroy(self);
}

}  // namespace sb
