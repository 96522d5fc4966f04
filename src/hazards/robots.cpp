#include "hazards/robots.h"

#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kSkullSpike{"sSkullSpike"};
constexpr const char* kSkullRoom = "Level6";

Real& midpoint(eng::Entity& e) { return e.data<MidpointData>().midpoint; }
Real& crush(eng::Entity& e) { return e.data<CrushData>().crush; }

// A top robot that has left on the left, or strayed more than 32 pixels below
// or 64 above the room, comes back and may change family.
bool topStrayed(const eng::Entity& self) {
  const Real height = self.world().roomHeight();
  return self.x <= -64 || self.y >= height + 32 || self.y <= -64;
}

// Half the time a re-entering top robot turns into the other family's top.
// The change keeps the entity, so the caller's step goes on with it.
void maybeChangeFamily(eng::Entity& self, const eng::KindRef& into) {
  eng::World& w = self.world();
  if (w.random(100) > 50) w.changeInto(self, into);
}

void explodeAt(eng::World& w, Real x, Real y) { w.spawn(k::oExplosion, x, y); }

// The gate narrows around the balloon's height while the balloon lies from 32
// pixels above to 64 below its middle and the gap exceeds 64 pixels; it opens
// when the balloon is outside that band or the gap is under 32. Returns the
// way this half moves: +1 opening, -1 closing, 0 holding.
int gateMove(eng::Entity& self, const eng::KindRef& partner) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  const Real mid = midpoint(self);
  const Real gap = w.distanceTo(self, partner);
  if (gs.playerY > mid + 64 || gs.playerY < mid - 32 || gap < 32) return 1;
  if (gap > 64) return -1;
  return 0;
}

// How far the balloon's x lies sideways from this robot's box.
Real sidewaysToPlayer(eng::Entity& self) {
  return self.world().distanceToPoint(self, gameState(self.world()).playerX, self.y);
}

void dressForRoom(eng::Entity& self) {
  self.depth = -2;
  if (self.world().roomName() == kSkullRoom) self.sprite = kSkullSpike;
}

}  // namespace

void MidpointData::visit(eng::FieldVisitor& v) { v.field("midpoint", midpoint); }
void CrushData::visit(eng::FieldVisitor& v) { v.field("crush", crush); }

// ---- oSparkRobotTop ----

void SparkRobotTop::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  midpoint(self) = 0;
  w.spawn(k::oSparkRobotBottom, self.x, self.y + 200);
  w.spawn(k::oEnemySparkball, self.x, self.y + 200);
  self.depth = -1;
}

// A spark top placed by a room runs a crush pair instead about half the time;
// the bottom and spark it spawned are then left without a top.
void SparkRobotTop::onRoomStart(eng::Entity& self) { maybeChangeFamily(self, k::oSpikeRobotTop); }

void SparkRobotTop::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  self.hSpeed = gs.levelSpeed;
  if (topStrayed(self)) {
    // After a change the rest of this step still runs on the new crush top,
    // whose creation has just reset the midpoint.
    maybeChangeFamily(self, k::oSpikeRobotTop);
    self.x = 48 + w.roomWidth() + w.random(80);
    self.y = w.random(w.roomHeight()) / 2 - 32;
    w.snapToGrid(self, 16, 16);
    self.y = eng::clamp(self.y, 8, w.roomHeight() - 32);
    const Real x = self.x, y = midpoint(self);
    w.forEach(k::oEnemySparkball, [&](eng::Entity& spark) {
      spark.x = x;
      spark.y = y;
    });
  }
  if (self.x > w.roomWidth() && !w.exists(k::oEnemySparkball)) w.spawn(k::oEnemySparkball, self.x, self.y);
  if (const eng::Entity* bottom = w.first(k::oSparkRobotBottom)) midpoint(self) = (self.y + bottom->y) / 2;
  self.y = eng::clamp(self.y, 32, w.roomHeight());
  if (self.x < w.roomWidth()) {
    const int move = gateMove(self, k::oSparkRobotBottom);
    if (move > 0) self.y -= 0.1;  // up, opening
    if (move < 0) self.y += 0.1;  // down, closing
  }
}

void SparkRobotTop::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &SparkRobotTop::hitBalloon);
  c.on(k::oSparkBall, &SparkRobotTop::knockedOut);
  c.on(k::oSandbagPowerup, &SparkRobotTop::knockedOut);
}

void SparkRobotTop::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::sparkbotDeaths, false);
}

void SparkRobotTop::knockedOut(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 128 + w.roomWidth() + w.random(320);
  self.y = w.random(w.roomHeight()) / 2 - 120;
  w.snapToGrid(self, 16, 16);
  self.y = eng::clamp(self.y, 8, w.roomHeight() / 2.0);
}

// ---- oSparkRobotBottom ----

void SparkRobotBottom::onCreate(eng::Entity& self) {
  midpoint(self) = 0;
  self.depth = -1;
}

void SparkRobotBottom::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  const eng::Entity* top = w.first(k::oSparkRobotTop);
  if (!top) {
    w.destroy(self);
    return;
  }
  if (self.x <= -64) {
    self.x = top->x;
    self.y = 128 + w.random(w.roomHeight());
    w.snapToGrid(self, 16, 16);
    self.y = eng::clamp(self.y, 16, w.roomHeight() - 32);
  }
  // Beyond the right edge the bottom waits under its top.
  if (self.x > w.roomWidth() && top->x > w.roomWidth()) {
    self.x = top->x;
  } else {
    self.hSpeed = gs.levelSpeed;
  }
  midpoint(self) = (self.y + top->y) / 2;
  self.y = eng::clamp(self.y, 32, w.roomHeight() - 32);
  if (self.x < w.roomWidth()) {
    const int move = gateMove(self, k::oSparkRobotTop);
    if (move > 0) self.y += 0.1;  // down, opening
    if (move < 0) self.y -= 0.1;  // up, closing
  }
}

void SparkRobotBottom::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &SparkRobotBottom::hitBalloon);
  c.on(k::oSparkBall, &SparkRobotBottom::hitBySparkBall);
  c.on(k::oSandbagPowerup, &SparkRobotBottom::hitBySandbag);
}

void SparkRobotBottom::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::sparkbotDeaths, false);
}

void SparkRobotBottom::hitBySparkBall(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = w.roomWidth() + 320;
  self.y = 128 + w.random(w.roomHeight());
  w.snapToGrid(self, 16, 16);
}

void SparkRobotBottom::hitBySandbag(eng::Entity& self, eng::Entity& other) {
  hitBySparkBall(self, other);
  self.y = eng::clamp(self.y, 8, self.world().roomHeight() - 32);
}

// ---- oEnemySparkball ----

void EnemySparkball::Data::visit(eng::FieldVisitor& v) { v.field("target", target); }

void EnemySparkball::onCreate(eng::Entity& self) {
  self.data<Data>().target = k::oSparkRobotTop.name();
  self.depth = -1;
}

void EnemySparkball::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (isPaused(gs)) {
    self.setSpeed(0);
    return;
  }
  self.vSpeed = d.target == k::oSparkRobotBottom.name() ? 1.5 : -1.5;
  if (const eng::Entity* top = w.first(k::oSparkRobotTop); top && top->x < w.roomWidth() + 64) self.x = top->x;
  self.hSpeed = gs.levelSpeed;
  if (self.y > w.roomHeight() + 32 || self.y < -32) {
    self.x = 500;
    self.y = w.roomWidth() / 2.0;  // half the room's width, as the gate always had it
  }
  if (w.overlapsAt(self, self.x, self.y - 8, k::oSparkRobotTop)) {
    d.target = k::oSparkRobotBottom.name();
    self.vSpeed = 1;
  }
  if (w.overlapsAt(self, self.x, self.y + 8, k::oSparkRobotBottom)) {
    d.target = k::oSparkRobotTop.name();
    self.vSpeed = -1;
  }
}

// Gone once it has left the room. (A spark made beyond the right edge, waiting
// there with its top, has not left the room: it is on its way in.)
void EnemySparkball::onOutsideRoom(eng::Entity& self) { self.world().destroy(self); }

void EnemySparkball::contacts(eng::Contacts& c) { c.on(k::oBalloon, &EnemySparkball::hitBalloon); }

void EnemySparkball::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::sparkbotDeaths, false);
}

// ---- oSpikeRobotTop ----

void SpikeRobotTop::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  midpoint(self) = 0;
  crush(self) = 0;
  w.spawn(k::oSpikeRobotBottom, self.x, self.y + 200);
  self.y = 16;
  w.snapToGrid(self, 16, 16);
  self.y = eng::clamp(self.y, 8, w.roomHeight() - 32);
}

void SpikeRobotTop::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  self.depth = -4;
  if (w.overlapsAny(self, {k::oShard, k::oGoldShard})) self.y += 1;
  self.hSpeed = gs.levelSpeed;
  if (topStrayed(self)) {
    // After a change the rest of this step still runs on the new spark top.
    maybeChangeFamily(self, k::oSparkRobotTop);
    self.x = 48 + w.roomWidth() + w.random(80);
    w.snapToGrid(self, 16, 16);
    self.y = 16;
    self.vSpeed = 0;
    crush(self) = 0;
  }
  // A waiting crush top keeps 128 pixels away from a spark top.
  if (self.x > w.roomWidth() && w.exists(k::oSparkRobotTop) && w.distanceTo(self, k::oSparkRobotTop) < 128) {
    self.x = 32 + w.roomWidth() + w.random(160);
    self.y = 32;
    w.snapToGrid(self, 16, 16);
    crush(self) = 0;
  }
  self.y = eng::clamp(self.y, 32, 400);
  if (self.x < w.roomWidth()) {
    const Real side = sidewaysToPlayer(self);
    if (side > 16 && !eng::truth(crush(self))) {
      self.y -= 1;  // draws back up
    } else if (side < 6 || eng::truth(crush(self))) {
      if (w.distanceTo(self, k::oSpikeRobotBottom) > 6) {
        self.y += 2;
        crush(self) = 1;
      }
    }
    if (w.distanceTo(self, k::oSpikeRobotBottom) <= 4) crush(self) = 0;
  }
}

void SpikeRobotTop::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &SpikeRobotTop::hitBalloon);
  c.on(k::oSparkBall, &SpikeRobotTop::hitBySparkBall);
  c.on(k::oSandbagPowerup, &SpikeRobotTop::hitBySandbag);
  c.on(k::oSpikeRobotBottom, &SpikeRobotTop::hitBottom);
}

void SpikeRobotTop::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::crushbotDeaths, false);
}

// Knocked out while closing, it comes back into the room still closing.
void SpikeRobotTop::hitBySparkBall(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 2 * w.roomWidth() + w.random(160);
  self.y = 32;
  w.snapToGrid(self, 16, 16);
}

// A falling sandbag pushes it down at its own speed.
void SpikeRobotTop::hitBySandbag(eng::Entity& self, eng::Entity& sandbag) { self.vSpeed = sandbag.vSpeed; }

void SpikeRobotTop::hitBottom(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 128 + w.roomWidth() + w.random(160);
  self.y = 32;
  w.snapToGrid(self, 16, 16);
  self.vSpeed = 0;
}

// ---- oSpikeRobotBottom ----

void SpikeRobotBottom::onCreate(eng::Entity& self) {
  crush(self) = 0;
  self.depth = -1;
  self.y = self.world().roomHeight() - 16;
}

void SpikeRobotBottom::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  const eng::Entity* top = w.first(k::oSpikeRobotTop);
  if (!top) {
    w.destroy(self);
    return;
  }
  const Real height = w.roomHeight();
  if (self.x <= -65 || self.y <= -64) {
    self.y = height - 16;
    w.snapToGrid(self, 16, 16);
    self.y = eng::clamp(self.y, height / 2 + 16, height - 32);
    self.x = top->x;
    self.vSpeed = 0;
    crush(self) = 0;
  }
  if (self.x > w.roomWidth()) crush(self) = 0;
  if (self.x > w.roomWidth() && top->x > w.roomWidth()) {
    self.x = top->x;
  } else {
    self.hSpeed = gs.levelSpeed;
  }
  self.y = eng::clamp(self.y, -120, height - 16);
  if (self.x < w.roomWidth()) {
    const Real side = sidewaysToPlayer(self);
    if (side > 16 && !eng::truth(crush(self))) {
      self.y += 1;  // draws back down
    } else if (side < 6 || eng::truth(crush(self))) {
      if (w.distanceTo(self, k::oSpikeRobotTop) > 6) {
        self.y -= 2;
        crush(self) = 1;
      }
    }
    if (w.distanceTo(self, k::oSpikeRobotTop) < 4) crush(self) = 0;
  }
}

void SpikeRobotBottom::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &SpikeRobotBottom::hitBalloon);
  c.on(k::oSparkBall, &SpikeRobotBottom::hitBySparkBall);
  c.on(k::oSandbagPowerup, &SpikeRobotBottom::hitBySandbag);
  c.on(k::oSpikeRobotTop, &SpikeRobotBottom::hitTop);
}

void SpikeRobotBottom::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::crushbotDeaths, false);
}

void SpikeRobotBottom::hitBySparkBall(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 2 * w.roomWidth() + w.random(160);
  self.y = w.roomHeight() - 16;
  w.snapToGrid(self, 16, 16);
  self.y = eng::clamp(self.y, 212, w.roomHeight());
}

void SpikeRobotBottom::hitBySandbag(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 128 + w.roomWidth() + w.random(160);
  self.y = w.roomHeight() - 16;
  w.snapToGrid(self, 16, 16);
  self.y = eng::clamp(self.y, 212, w.roomHeight());
}

void SpikeRobotBottom::hitTop(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x, self.y);
  self.x = 128 + w.roomWidth() + w.random(160);
  w.snapToGrid(self, 16, 16);
  self.y = w.roomHeight() - 16;
  self.vSpeed = 0;
}

// ---- oCargoRobot ----

void CargoRobot::onCreate(eng::Entity& self) {
  rightEdgeEntry(self, 160, 16);
  dressForRoom(self);
}

void CargoRobot::onRoomStart(eng::Entity& self) {
  rightEdgeEntry(self, 160);
  dressForRoom(self);
}

void CargoRobot::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  const Real height = w.roomHeight();
  // Level with the first crush pair, between its halves: set off every crush robot.
  const eng::Entity* top = w.first(k::oSpikeRobotTop);
  const eng::Entity* bottom = w.first(k::oSpikeRobotBottom);
  if (top && bottom && bottom->x > self.x - 32 && bottom->x < self.x + 32 && self.y > top->y && self.y < bottom->y) {
    w.forEach(k::oSpikeRobotTop, [](eng::Entity& e) { crush(e) = 1; });
    w.forEach(k::oSpikeRobotBottom, [](eng::Entity& e) { crush(e) = 1; });
  }
  self.y = eng::clamp(self.y, 32, height - 64);
  if (self.x <= -96) {
    self.x = 32 + w.roomWidth() + w.random(320);
    self.y = w.random(height) - 32;
    w.snapToGrid(self, 32, 32);
    self.y = eng::clamp(self.y, 32, height - 64);
  }
  if (w.overlapsAny(self, {k::oSpikeBall, k::oGhostSpikeball})) rightEdgeEntry(self, 160, 32);
  if (w.overlaps(self, k::oSpikeBallTemporary)) {
    w.spawn(k::oSpikeBallTemporary, self.x, self.y);
    rightEdgeEntry(self, 160, 32);
  }
  const bool crashed = w.overlapsAny(self, {k::oMeteorite, k::oRobotParent, k::oEnemySparkball});
  if (crashed && self.x < w.roomWidth()) {
    explodeAt(w, self.x + 4, self.y + 4);
    if (w.random(100) > 90) w.spawn(k::oShardTemporary, self.x + 16, self.y + 16);
    self.x = 180 + w.roomWidth() + w.random(160);
    self.y = w.random(height);
    w.snapToGrid(self, 16, 16);
  }
  if (w.overlaps(self, k::oSparkBall)) {
    if (w.random(100) > 90) {
      w.spawn(k::oShardTemporary, self.x + 16, self.y + 16);
    } else if (w.random(100) > 98) {
      w.spawn(k::oGoldShard, self.x + 16, self.y + 16);
    }
    explodeAt(w, self.x + 8, self.y + 8);
    rightEdgeEntry(self, 160, 16);
  }
  self.hSpeed = gs.levelSpeed - 0.2;
}

void CargoRobot::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void CargoRobot::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &CargoRobot::hitBalloon);
  c.on(k::oSandbagPowerup, &CargoRobot::hitBySandbag);
}

void CargoRobot::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::cargobotDeaths, false);
}

// A sandbag knocks it down to the bottom; its next step lifts it back to
// 64 pixels above the bottom edge.
void CargoRobot::hitBySandbag(eng::Entity& self, eng::Entity& /*other*/) {
  eng::World& w = self.world();
  explodeAt(w, self.x + 8, self.y + 8);
  self.x = 128 + w.roomWidth() + w.random(160);
  self.y = w.roomHeight() - 16;
  w.snapToGrid(self, 16, 16);
  self.y = eng::clamp(self.y, 212, w.roomHeight());
}

}  // namespace sb
