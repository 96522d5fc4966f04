#include "collectibles/shards.h"

#include "core/controller.h"
#include "core/game_state.h"
#include "core/scripts.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SoundRef kShardSound{"snd_get_a_shard"};
const eng::SoundRef kGoldSound{"snd_gold_shard"};
const eng::SoundRef kBreakSound{"snd_shard_break"};

// What one pickup counts, in this order: the run's score, the advertisement
// reward countdown and the dice chance (regular and gold shards only), the
// lifetime total, the speed ramp (one per pickup, whatever its value), the
// streak and its record.
void countPickup(eng::World& w, Real value, bool feedsRewardAndDice) {
  GameState& gs = gameState(w);
  Controller::Data* run = controllerData(w);
  if (run) run->shards += value;
  if (feedsRewardAndDice) {
    gs.shardsToReward -= value;
    gs.shardsSinceLastPowerup += value;
  }
  gs.totalShardsCollected += value;
  if (run) run->speedCounter += 1;
  gs.shardStreak += value;
  if (gs.shardStreak > gs.highestStreak) gs.highestStreak = gs.shardStreak;
}

// Beyond the right edge and another regular shard nearer than 48 px.
bool crowded(eng::Entity& self) {
  eng::World& w = self.world();
  return self.x > w.roomWidth() && w.withinDistance(self, k::oShard, 48);
}

}  // namespace

// ---- placements ----

void entryPlacement(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(60);
  self.y = w.random(w.roomHeight());
  w.snapToGrid(self, 16, 16);
}

void pickupPlacement(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.random(w.roomHeight());
  w.snapToGrid(self, 16, 16);
}

void lanePlacement(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = 32 + w.random(284);
  self.y = eng::clamp(self.y, 48, w.roomHeight() - 48);
  w.snapToGrid(self, 32, 32);
}

void dodgePlacement(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = 32 + w.random(284);
  w.snapToGrid(self, 32, 32);
}

void vacuumDrift(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  if (isOne(gs.shardVacuum)) {
    if (eng::Entity* balloon = w.first(k::oBalloon)) {
      if (w.distanceTo(self, k::oBalloon) < 90) {
        w.stepTowardsAvoiding(self, balloon->x, balloon->y, 1, kVacuumObstacle);
      } else {
        self.vSpeed = 0;
      }
    }
  } else if (isZero(gs.shardVacuum)) {
    self.vSpeed = 0;
  }
}

// ---- regular shard ----

void Shard::onCreate(eng::Entity& self) {
  entryPlacement(self);
  self.depth = -3;
}

void Shard::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(60);
  self.y = w.random(w.roomHeight());
  self.depth = -8;
}

void Shard::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  if (isPaused(gs)) {
    self.hSpeed = 0;
    return;
  }
  self.y = eng::clamp(self.y, 16, w.roomHeight() - 48);
  vacuumDrift(self);
  if (self.x <= -32) {
    // Missed. Whatever it has turned into, the rest of this step still runs.
    if (w.random(100) > 98) w.changeInto(self, k::oGoldShard);
    gs.shardStreak = 0;
    lanePlacement(self);
  }
  if (crowded(self)) lanePlacement(self);
  if (isZero(gs.shardVacuum) &&
      w.overlapsAny(self, {k::oSpikeBall, k::oSpikeBallTemporary, k::oGhostSpikeball, k::oSpikeBallBig})) {
    dodgePlacement(self);
  }
  self.hSpeed = gs.levelSpeed;
  if (!w.exists(k::oBalloon)) {
    self.hSpeed = 0;
    self.vSpeed = 0;
  }
  // A hazard shatters a shard in view, unless the vacuum is held or a
  // power-up runs. (The overlap tests come last: they are the dear part.)
  if (self.x < w.roomWidth() && gs.heldPowerup != PowerupKind::ShardVacuum && isZero(gs.powerupActive) &&
      w.overlapsAny(self,
                    {k::oRobotParent, k::oSpikeParent, k::oMeteorite, k::oSalmon, k::oEndoloon, k::oEnemySparkball})) {
    w.spawn(k::oExplosionShard, self.x, self.y);
    lanePlacement(self);
  }
}

void Shard::onDraw(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

void Shard::contacts(eng::Contacts& c) { c.on(k::oBalloon, &Shard::pickUp); }

void Shard::pickUp(eng::Entity& self, eng::Entity& /*balloon*/) {
  eng::World& w = self.world();
  countPickup(w, 1, true);
  w.playSound(kShardSound, 0, false);
  pickupPlacement(self);
  if (w.random(100) > 98) w.changeInto(self, k::oGoldShard);  // keeps the pickup spot
}

// ---- gold shard ----

void GoldShard::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const GameState& gs = gameState(w);
  vacuumDrift(self);
  // Missed: back to a regular shard at its entry spot; the streak stays.
  if (self.x <= -32) w.changeInto(self, k::oShard);
  if (crowded(self)) lanePlacement(self);
  if (isZero(gs.shardVacuum) && w.overlapsAny(self, {k::oSpikeBall, k::oSpikeBallTemporary})) dodgePlacement(self);
  self.hSpeed = gs.levelSpeed - 0.5;
  if (!w.exists(k::oBalloon)) self.hSpeed = 0;
}

void GoldShard::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &GoldShard::pickUp);
  c.on(k::oGhostSpikeball, &GoldShard::touchGhost);
}

void GoldShard::pickUp(eng::Entity& self, eng::Entity& /*balloon*/) {
  eng::World& w = self.world();
  countPickup(w, 5, true);
  w.playSound(kGoldSound, 0, false);
  pickupPlacement(self);
  w.changeInto(self, k::oShard);  // whose entry placement replaces the pickup spot
}

void GoldShard::touchGhost(eng::Entity& self, eng::Entity& /*ghost*/) { self.world().changeInto(self, k::oShard); }

// ---- one-off shard ----

void ShardTemporary::onCreate(eng::Entity& self) { self.depth = -8; }

void ShardTemporary::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  if (self.x <= -32) {
    gs.shardStreak = 0;
    w.destroy(self);
  }
  self.hSpeed = w.exists(k::oBalloon) ? gs.levelSpeed : 0;
}

void ShardTemporary::contacts(eng::Contacts& c) { c.on(k::oBalloon, &ShardTemporary::pickUp); }

void ShardTemporary::pickUp(eng::Entity& self, eng::Entity& /*balloon*/) {
  eng::World& w = self.world();
  countPickup(w, 1, false);
  w.playSound(kShardSound, 0, false);
  w.destroy(self);
}

// ---- breaking shard ----

void ExplosionShard::onCreate(eng::Entity& self) { self.world().playSound(kBreakSound, 0, false); }

void ExplosionShard::onAnimationEnd(eng::Entity& self) { self.world().destroy(self); }

}  // namespace sb
