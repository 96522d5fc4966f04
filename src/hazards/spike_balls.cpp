#include "hazards/spike_balls.h"

#include <initializer_list>
#include <utility>

#include "core/controller.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/scripts.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SpriteRef kSkullSpike{"sSkullSpike"};
constexpr const char* kSkullRoom = "Level6";
constexpr const char* kFormationRoom = "Level4";

// A spike ball or big spike ball arrives: out of sight on the right, at the
// depth of the spike balls, dressed as a skull in the sixth level.
void arrive(eng::Entity& self, eng::Real grid) {
  rightEdgeEntry(self, 160, grid);
  self.depth = -2;
  if (self.world().roomName() == kSkullRoom) self.sprite = kSkullSpike;
}

// A knocked-out ball sometimes leaves a one-off shard, and otherwise, rarely,
// a gold one.
void dropKnockOutShard(eng::Entity& self) {
  eng::World& w = self.world();
  if (w.random(100) > 90) {
    w.spawn(k::oShardTemporary, self.x + 16, self.y + 16);
  } else if (w.random(100) > 98) {
    w.spawn(k::oGoldShard, self.x + 16, self.y + 16);
  }
}

// Leaves a temporary spike ball exactly where the ball stands.
void leaveTemporary(eng::Entity& self) { self.world().spawn(k::oSpikeBallTemporary, self.x, self.y); }

// A ball that came back onto a meteorite sometimes leaves a one-off shard.
void dodgeMeteorite(eng::Entity& self) {
  eng::World& w = self.world();
  if (w.random(100) > 90) w.spawn(k::oShardTemporary, self.x + 16, self.y + 16);
  rightEdgeEntry(self, 160, 16);
}

void drawWithShadow(eng::Entity& self) {
  scr_draw_shadow(self);
  self.world().drawSelf(self);
}

}  // namespace

// ---- formations ----

Formation scr_spike_patterns(eng::Entity& ball) {
  eng::World& w = ball.world();
  const Controller::Data* cd = controllerData(w);
  const Real shards = cd ? cd->shards : 0;
  auto lay = [&](std::initializer_list<std::pair<Real, Real>> offsets) {
    for (const auto& [dx, dy] : offsets) w.spawn(k::oSpikeBallTemporary, ball.x + dx, ball.y + dy);
  };
  if (shards > 24 && w.random(10) < 1) {
    lay({{-16, 16}, {-32, 32}, {16, -16}});
    return Formation::DiagonalRising;
  }
  ball.y = eng::clamp(ball.y, 0, w.roomHeight() - 64);
  if (shards > 24 && w.random(10) < 1) {
    lay({{-16, -16}, {-32, -32}, {16, 16}});
    return Formation::DiagonalFalling;
  }
  if (w.random(2) < 1 && shards > 10) {
    lay({{-16, 0}, {-32, 0}, {16, 0}, {32, 0}});
    return Formation::RowOfFive;
  }
  if (w.random(2) < 1 && shards > 10) {
    lay({{0, -16}, {0, -32}, {0, 16}, {0, 32}});
    return Formation::ColumnOfFive;
  }
  if (w.random(2) < 1) {
    lay({{-16, 0}, {-32, 0}});
    return Formation::RowOfThree;
  }
  lay({{0, 16}, {0, -16}});
  return Formation::ColumnOfThree;
}

// ---- spike ball ----

void SpikeBall::onCreate(eng::Entity& self) { arrive(self, 16); }

void SpikeBall::onRoomStart(eng::Entity& self) { arrive(self, 0); }

void SpikeBall::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (self.x <= -96) {
    // Back from the left edge: a fresh spot on the right, on the 32 grid,
    // clear of the top and bottom.
    self.x = 32 + w.roomWidth() + w.random(160);
    self.y = w.random(w.roomHeight()) - 32;
    w.snapToGrid(self, 32, 32);
    self.y = eng::clamp(self.y, 8, w.roomHeight() - 64);
    if (w.roomName() == kFormationRoom) scr_spike_patterns(self);
    if (w.overlapsAny(self, {k::oSpikeBall, k::oGhostSpikeball})) rightEdgeEntry(self, 160, 32);
    if (w.overlaps(self, k::oSpikeBallTemporary)) {
      leaveTemporary(self);
      rightEdgeEntry(self, 160, 32);
    }
    if (w.overlaps(self, k::oMeteorite)) dodgeMeteorite(self);
  }
  self.hSpeed = gameState(w).levelSpeed;
}

void SpikeBall::onDraw(eng::Entity& self) { drawWithShadow(self); }

void SpikeBall::contacts(eng::Contacts& c) {
  HazardParent::contacts(c);
  c.on(k::oSparkBall, &SpikeBall::hitSparkBall);
}

// Knocked out by a spark ball, which flies on.
void SpikeBall::hitSparkBall(eng::Entity& self, eng::Entity& /*spark*/) {
  dropKnockOutShard(self);
  self.world().spawn(k::oExplosion, self.x + 16, self.y + 16);
  rightEdgeEntry(self, 160, 16);
}

// ---- big spike ball ----

void SpikeBallBig::onCreate(eng::Entity& self) { arrive(self, 16); }

void SpikeBallBig::onRoomStart(eng::Entity& self) { arrive(self, 0); }

void SpikeBallBig::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (self.x <= -96) {
    self.x = 32 + w.roomWidth() + w.random(160);
    self.y = w.random(w.roomHeight()) - 32;
    w.snapToGrid(self, 16, 16);
    self.y = eng::clamp(self.y, 32, w.roomHeight() - 64);
    if (w.roomName() == kFormationRoom) {
      w.snapToGrid(self, 16, 16);
      // Having laid a formation, the ball waits a frame before it looks
      // around, and keeps last frame's speed; the column of three is the
      // exception.
      if (scr_spike_patterns(self) != Formation::ColumnOfThree) return;
    }
  }
  if (w.overlapsAny(self, {k::oSpikeBall, k::oGhostSpikeball, k::oSpikeBallBig})) {
    rightEdgeEntry(self, 160, 32);
  }
  if (w.overlaps(self, k::oSpikeBallTemporary)) {
    leaveTemporary(self);
    rightEdgeEntry(self, 160, 32);
  }
  if (w.overlaps(self, k::oMeteorite)) dodgeMeteorite(self);
  if (w.overlaps(self, k::oSparkBall)) {
    dropKnockOutShard(self);
    w.spawn(k::oExplosion, self.x + 8, self.y + 8);
    rightEdgeEntry(self, 160, 16);
  }
  self.hSpeed = gameState(w).levelSpeed;
}

void SpikeBallBig::onDraw(eng::Entity& self) { drawWithShadow(self); }

// ---- temporary spike ball ----

void SpikeBallTemporary::onRoomStart(eng::Entity& self) {
  rightEdgeEntry(self, 160);
  self.depth = -2;
}

void SpikeBallTemporary::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (self.x <= -32) w.destroy(self);
  // Of two that lie on each other, the first to look goes.
  if (w.overlaps(self, k::oSpikeBallTemporary)) w.destroy(self);
  self.hSpeed = w.exists(k::oBalloon) ? gameState(w).levelSpeed : 0;
  // A spark ball moves it back beyond the right edge; it is not removed.
  if (w.overlaps(self, k::oSparkBall)) {
    w.spawn(k::oExplosion, self.x + 8, self.y + 8);
    rightEdgeEntry(self, 160, 16);
  }
}

// ---- ghost spike ball ----

namespace {
void ghostReenter(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(320);
  self.y = w.roomHeight() - 32;
}
}  // namespace

void GhostSpikeball::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.roomHeight() - 32;
  w.snapToGrid(self, 16, 16);
  self.depth = -2;
}

void GhostSpikeball::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.roomHeight() - 32;
  self.depth = -2;
}

void GhostSpikeball::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (self.x <= -64) {
    ghostReenter(self);
    // Half the time it skips the spacing tests for this frame.
    if (w.random(100) > 50) return;
  }
  if (w.overlaps(self, k::oGhostSpikeball)) ghostReenter(self);
  if (w.withinDistance(self, k::oGhostSpikeball, 32)) ghostReenter(self);
  self.hSpeed = gameState(w).levelSpeed;
}

void GhostSpikeball::onDraw(eng::Entity& self) { drawWithShadow(self); }

void GhostSpikeball::contacts(eng::Contacts& c) { c.on(k::oBalloon, &GhostSpikeball::hitBalloon); }

void GhostSpikeball::hitBalloon(eng::Entity& /*self*/, eng::Entity& balloon) {
  lethalContact(balloon, &GameState::spikeDeaths, false);
}

}  // namespace sb
