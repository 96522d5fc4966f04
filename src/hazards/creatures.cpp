#include "hazards/creatures.h"

#include "core/controller.h"
#include "core/kind_names.h"
#include "engine/assets.h"
#include "engine/draw.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::PathRef kSalmonPath{"pSalmon"};
const eng::SpriteRef kGhostHandSprite{"sGhostHand"};
const eng::SpriteRef kGhostHandDamagedSprite{"sGhostHandDamaged"};
const eng::SoundRef kExplodeSound{"snd_explode"};
const eng::SoundRef kGhostHandHitSound{"snd_ghost_hand_hit"};

Real runShards(eng::World& w) {
  const Controller::Data* cd = controllerData(w);
  return cd ? cd->shards : 0;
}

// A knocked-out salmon or a popped rival balloon may bring the soul scope,
// once per game and only while the sixth level is still shut; the salmon
// also needs the third level open.
void soulScopeChance(eng::Entity& self, bool needsLevel3) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (eng::truth(gs.soulScopeObtained) || eng::truth(gs.level6Unlocked)) return;
  if (needsLevel3 && !eng::truth(gs.level3Unlocked)) return;
  if (w.exists(k::oSoulScope)) return;
  if (w.random(100) > 90) w.spawn(k::oSoulScope, self.x + 50, self.y);
}

// ---- salmon ----

void restartSalmonPath(eng::Entity& self) {
  eng::World& w = self.world();
  w.endPath(self);
  w.startPath(self, kSalmonPath, self.data<Salmon::Data>().mySpeed, eng::PathEnd::Continue, false);
}

// Thrown beyond the right edge from where it was hit: the move adds to x, so
// a salmon hit at x lands at least x + 32 pixels beyond the edge.
void throwSalmon(eng::Entity& self) {
  eng::World& w = self.world();
  self.x += 32 + w.roomWidth() + w.random(240);
}

// The rival balloon's entry spread shrinks by 2 pixels for every shard of the
// run; past its end it is 0 or negative and the rival comes back at, or even
// inside, the right edge.
void placeRival(eng::Entity& self, Real spread) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(spread - 2 * runShards(w));
  self.y = w.random(w.roomHeight());
}

// A meteorite out of play comes back above the top edge, beyond the right one.
void meteoriteFromAbove(eng::Entity& self, Real beyond, Real spread, Real height) {
  eng::World& w = self.world();
  self.x = beyond + w.roomWidth() + w.random(spread);
  self.y = -64 - w.random(height);
}

void meteoriteOnRoomEntry(eng::Entity& self) {
  if (self.x <= -32) meteoriteFromAbove(self, 32, 160, 128);
}

}  // namespace

// ---- oSalmon ----

void Salmon::Data::visit(eng::FieldVisitor& v) {
  v.field("speedMod", speedMod);
  v.field("mySpeed", mySpeed);
  v.field("updraft", updraft);
  v.field("updraftTimer", updraftTimer);
}

void Salmon::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = 64 + w.random(280);
  self.depth = -2;
  d.speedMod = -0.5;
  d.mySpeed = gameState(w).levelSpeed + d.speedMod;
}

void Salmon::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.random(w.roomHeight());
  self.depth = -2;
  d.updraft = 0;
  d.updraftTimer = 0;
  w.startPath(self, kSalmonPath, 0, eng::PathEnd::Continue, false);
}

void Salmon::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  d.mySpeed = gs.levelSpeed + d.speedMod;
  self.y = eng::clamp(self.y, 48, w.roomHeight() - 48);
  self.pathSpeed = isPaused(gs) ? 0 : d.mySpeed;
  // An updraft's mark lifts it a pixel per frame on top of its path.
  if (eng::truth(d.updraft)) {
    d.updraftTimer += 1;
    self.vSpeed = -1;
    if (d.updraftTimer >= 29) {
      d.updraft = 0;
      d.updraftTimer = 0;
      self.vSpeed = 0;
    }
  }
  // Left on the left: x grows from about -32, so it lands from about the
  // right edge to 90 pixels beyond it.
  if (self.x <= -32) {
    self.x += 32 + w.roomWidth() + w.random(90);
    self.y = 32 + w.random(w.roomHeight());
    restartSalmonPath(self);
  }
  if (w.overlaps(self, k::oSalmon)) {
    self.x = 32 + w.roomWidth() + w.random(90);
    self.y = 32 + w.random(280);
  }
}

void Salmon::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  w.drawSelf(self);
  w.setColour(eng::kYellow);  // stays in force for whatever is drawn after it
}

void Salmon::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &Salmon::hitBalloon);
  c.on(k::oSalmon, &Salmon::bumpSalmon);
  c.on(k::oSpikeBall, &Salmon::hitRestartingPath);
  c.on(k::oMeteorite, &Salmon::hitKeepingPath);
  c.on(k::oSandbagPowerup, &Salmon::hitRestartingPath);
  c.on(k::oSparkBall, &Salmon::hitBySparkBall);
  c.on(k::oGoldShard, &Salmon::hitKeepingPath);
}

void Salmon::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::salmonDeaths, true);
}

void Salmon::bumpSalmon(eng::Entity& self, eng::Entity& /*other*/) { self.vSpeed = -self.vSpeed; }

void Salmon::hitRestartingPath(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  w.spawn(k::oPoof, self.x, self.y);
  w.endPath(self);
  throwSalmon(self);
  self.y = w.random(w.roomHeight());
  w.startPath(self, kSalmonPath, self.data<Data>().mySpeed, eng::PathEnd::Continue, false);
  soulScopeChance(self, true);
}

void Salmon::hitKeepingPath(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  w.spawn(k::oPoof, self.x, self.y);
  throwSalmon(self);
  self.y = w.random(w.roomHeight());
  soulScopeChance(self, true);
}

void Salmon::hitBySparkBall(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  w.spawn(k::oPoof, self.x, self.y);
  throwSalmon(self);
  self.x += 32 + w.roomWidth() + w.random(90);
  self.y = 32 + w.random(w.roomHeight());
  restartSalmonPath(self);
  soulScopeChance(self, true);
}

// ---- oEndoloon ----

void Endoloon::Data::visit(eng::FieldVisitor& v) {
  v.field("mySpeed", mySpeed);
  v.field("updraft", updraft);
  v.field("downpour", downpour);
}

void Endoloon::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  d.updraft = 0;
  d.downpour = 0;
  d.mySpeed = -0.5;
  placeRival(self, 460);
  self.hSpeed = d.mySpeed + gameState(w).levelSpeed;
  self.depth = -8;
}

void Endoloon::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.random(w.roomHeight());
}

void Endoloon::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  self.y = eng::clamp(self.y, 32, w.roomHeight() - 32);
  self.vSpeed = eng::clamp(self.vSpeed, -0.5, 0.5);
  if (self.x <= -32 || self.y > 400 || self.y < -64) {
    placeRival(self, 360);
    self.hSpeed = d.mySpeed + gs.levelSpeed;
  }
  self.hSpeed = w.exists(k::oStart) ? 0 : d.mySpeed + gs.levelSpeed;
  if (!eng::truth(d.downpour) && !eng::truth(d.updraft)) {
    if (const eng::Entity* balloon = w.first(k::oBalloon)) self.y += balloon->y > self.y ? 0.3 : -0.3;
  }
  if (w.overlaps(self, k::oRaincloud)) {
    d.downpour = 1;
    self.gravity = 0.1;
    self.alarm[0] = 60;
  }
  if (w.overlaps(self, k::oUpdraft)) {
    d.updraft = 1;
    self.gravity = -0.1;
    self.alarm[0] = 60;
  }
}

void Endoloon::onAlarm(eng::Entity& self, int index) {
  if (index != 0) return;
  Data& d = self.data<Data>();
  self.gravity = 0;
  self.vSpeed = 0;
  d.updraft = 0;
  d.downpour = 0;
}

void Endoloon::onDraw(eng::Entity& self) { self.world().drawSelf(self); }

void Endoloon::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &Endoloon::hitBalloon);
  c.on(k::oSpikeBall, &Endoloon::hitSpikeBall);
  c.on(k::oMeteorite, &Endoloon::knockedOut);
  c.on(k::oSandbagPowerup, &Endoloon::knockedOut);
  c.on(k::oSparkBall, &Endoloon::knockedOut);
  c.on(k::oGoldShard, &Endoloon::knockedOut);
}

void Endoloon::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::endoloonDeaths, true);
}

// A spike ball pops the rival balloon only inside the room, and leaves no shard.
void Endoloon::hitSpikeBall(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  if (self.x < w.roomWidth()) w.changeInto(self, k::oEndoloonDestroyed);
}

// Popped anywhere; the one-off shard appears where the popped balloon now is.
void Endoloon::knockedOut(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  w.changeInto(self, k::oEndoloonDestroyed);
  w.spawn(k::oShardTemporary, self.x + 16, self.y + 16);
}

// ---- oEndoloonDestroyed ----

void EndoloonDestroyed::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  self.alarm[0] = 240;
  w.playSound(kExplodeSound, 0, false);
  soulScopeChance(self, false);
}

void EndoloonDestroyed::onStep(eng::Entity& self) { self.gravity = 0.25; }

void EndoloonDestroyed::onAlarm(eng::Entity& self, int index) {
  if (index != 0) return;
  eng::World& w = self.world();
  w.spawn(k::oEndoloon, 0, 0);  // the new rival places itself
  w.destroy(self);
}

// ---- oMeteorite ----

void Meteorite::onCreate(eng::Entity& self) {
  meteoriteOnRoomEntry(self);
  self.depth = -4;
  self.hSpeed = gameState(self.world()).levelSpeed;
}

void Meteorite::onRoomStart(eng::Entity& self) {
  meteoriteOnRoomEntry(self);
  self.depth = -2;
}

void Meteorite::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    self.vSpeed = 0;
    return;
  }
  if (self.x <= -32 || self.y > w.roomHeight() + 64) meteoriteFromAbove(self, 64, 480, 64);
  if (w.exists(k::oStart)) {
    self.hSpeed = 0;
    self.vSpeed = 0;
  } else {
    self.hSpeed = gs.levelSpeed - 0.5;
    self.vSpeed = 0.5;
  }
}

void Meteorite::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &Meteorite::hitBalloon);
  c.on(k::oSpikeBall, &Meteorite::knockedOut);
  c.on(k::oSpikeBallTemporary, &Meteorite::knockedOut);
  c.on(k::oEndoloon, &Meteorite::knockedOut);
  c.on(k::oSalmon, &Meteorite::knockedOut);
  c.on(k::oSparkBall, &Meteorite::knockedOut);
}

void Meteorite::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::meteorDeaths, true);
}

void Meteorite::knockedOut(eng::Entity& self, eng::Entity& /*other*/) {
  self.world().spawn(k::oExplosion, self.x, self.y);
  meteoriteFromAbove(self, 32, 320, 64);
}

// ---- oEyeDemon ----

void EyeDemon::Data::visit(eng::FieldVisitor& v) { v.field("go", go); }

void EyeDemon::onCreate(eng::Entity& self) {
  self.alarm[0] = 60;
  self.depth = -4;
  self.data<Data>().go = 1;
}

void EyeDemon::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (const eng::Entity* balloon = w.first(k::oBalloon)) {
    self.angle = eng::pointDirection(self.x, self.y, balloon->x + 16, balloon->y + 16);
  } else {
    self.hSpeed = gameState(w).levelSpeed;
  }
}

// Dash for 60 frames towards where the balloon is now, then stand for 60.
// Once the balloon is gone the alarm only re-arms itself.
void EyeDemon::onAlarm(eng::Entity& self, int index) {
  if (index != 0) return;
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  self.alarm[0] = 60;
  const eng::Entity* balloon = w.first(k::oBalloon);
  if (!balloon) return;
  if (eng::truth(d.go)) {
    w.moveTowards(self, balloon->x, balloon->y, -2 * gameState(w).levelSpeed);
    d.go = 0;
  } else {
    self.setSpeed(0);
    d.go = 1;
  }
}

void EyeDemon::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &EyeDemon::hitBalloon);
  c.on(k::oSparkBall, &EyeDemon::knockedOut);
  c.on(k::oSpikeBall, &EyeDemon::knockedOut);
  c.on(k::oSandbagPowerup, &EyeDemon::knockedOut);
  c.on(k::oSpikeBallBig, &EyeDemon::knockedOut);
}

void EyeDemon::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) { lethalContact(balloon, nullptr, false); }

// Thrown far beyond the right edge; it comes back by its dashes.
void EyeDemon::knockedOut(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  w.spawn(k::oPoof, self.x - 8, self.y - 8);
  self.x += 32 + w.roomWidth() + w.random(240);
  self.x += 32 + w.roomWidth() + w.random(90);
  self.y = 32 + w.random(w.roomHeight());
}

// ---- oGhostHand ----

void GhostHand::Data::visit(eng::FieldVisitor& v) {
  v.field("damaged", damaged);
  v.field("target", target);
}

void GhostHand::onCreate(eng::Entity& self) {
  Data& d = self.data<Data>();
  self.alarm[0] = 180;
  d.damaged = 0;
  d.target = k::oBalloon.name();
}

void GhostHand::onStep(eng::Entity& self) {
  if (self.vSpeed > 0) return;  // falling away
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (isPaused(gs)) self.vSpeed = 0;
  const eng::Entity* balloon = w.first(k::oBalloon);
  if (!balloon) self.vSpeed = 4;
  if (balloon && self.y < balloon->y) self.y += 1;
  if (!eng::truth(d.damaged)) {
    if (const eng::Entity* target = w.first(w.kinds().id(d.target))) self.x = target->x - 16;
  }
  auto hurt = [&](int wait) {
    self.vSpeed = 4;
    self.alarm[0] = wait;
    d.damaged = 1;
    w.playSound(kGhostHandHitSound, 0, false);
  };
  if (w.overlaps(self, k::oSpikeBall)) hurt(60);
  if (w.overlaps(self, k::oSparkBall)) hurt(90);
  if (w.overlaps(self, k::oSandbagPowerup)) hurt(120);
  if (self.y < 1) self.vSpeed = 0;  // it stops rising at the top edge
  self.sprite = self.vSpeed > 0 ? kGhostHandDamagedSprite : kGhostHandSprite;
}

// Every 30 frames its rise is set again to the scroll speed, at most a pixel
// per frame; a damaged hand waits until it is below the room.
void GhostHand::onAlarm(eng::Entity& self, int index) {
  if (index != 0) return;
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  if (eng::truth(d.damaged) && self.y < w.roomHeight()) {
    self.alarm[0] = 15;
    return;
  }
  if (w.exists(k::oBalloon)) self.vSpeed = gameState(w).levelSpeed;
  if (self.vSpeed < -1) self.vSpeed = -1;
  d.damaged = 0;
  self.alarm[0] = 30;
}

void GhostHand::onDraw(eng::Entity& self) { self.world().drawSelf(self); }

void GhostHand::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &GhostHand::gripBalloon);
  c.on(k::oEndoloon, &GhostHand::dragCreature);
  c.on(k::oSalmon, &GhostHand::dragCreature);
}

namespace {
// Pulls `held` down with the hand; near the bottom edge the hand lets go and
// drops `letGo` pixels.
void drag(eng::Entity& hand, eng::Entity& held, Real letGo) {
  const Real height = hand.world().roomHeight();
  if (hand.y > height - 4) {
    hand.y += letGo;
    hand.alarm[0] = 60;
  }
  if (hand.y < height) held.y += 3;
  hand.y += 3;
}
}  // namespace

// The grip never pops the balloon; it only pulls it down, perhaps into the
// hazards below.
void GhostHand::gripBalloon(eng::Entity& self, eng::Entity& balloon) {
  if (isPaused(gameState(self.world()))) return;
  drag(self, balloon, 80);
  if (balloon.y < 32) {
    balloon.vSpeed += 0.1;
    balloon.y += 1;
  }
}

void GhostHand::dragCreature(eng::Entity& self, eng::Entity& other) { drag(self, other, 320); }

}  // namespace sb
