// Shards, the score: regular shards recycled for the whole run, gold shards
// worth five, one-off shards dropped by hazards, and the breaking-shard
// effect. A shard is never lost: when it is collected, missed, crowded out,
// dodges a spike ball or shatters, it is moved to a fresh spot beyond the
// right edge by one of the placements below.
#pragma once

#include "core/kind_names.h"
#include "engine/entity.h"
#include "engine/kind.h"

namespace sb {

// Where a shard waits before it scrolls in; every one is beyond the right
// edge. Entry and pickup placements lie on the 16 grid, lane and dodge
// placements on the 32 grid; the lane placement also keeps 48 px from the
// top and bottom.
void entryPlacement(eng::Entity& self);
void pickupPlacement(eng::Entity& self);
void lanePlacement(eng::Entity& self);
void dodgePlacement(eng::Entity& self);

// A shard pulled by the shard vacuum does not take a step that would make it
// overlap a regular shard: the pulled shards queue up for the balloon one
// behind the other instead of piling up on one spot.
inline const eng::KindRef& kVacuumObstacle = k::oShard;

// While the vacuum runs, a shard within 90 px of the balloon drifts one pixel
// a frame towards it, on top of the scroll.
void vacuumDrift(eng::Entity& self);

// oShard: worth 1. Collected, it may turn gold (2 %); missed, it clears the
// streak and may turn gold.
class Shard : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pickUp(eng::Entity& self, eng::Entity& balloon);
};

// oGoldShard: worth 5, a little faster than the scroll; collected, missed or
// touched by a ghost spike ball, it turns back into a regular shard.
class GoldShard : public eng::Behaviour {
 public:
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pickUp(eng::Entity& self, eng::Entity& balloon);
  void touchGhost(eng::Entity& self, eng::Entity& ghost);
};

// oShardTemporary: a one-off shard worth 1, gone once collected or missed.
// It feeds neither the advertisement reward nor the dice chance.
class ShardTemporary : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pickUp(eng::Entity& self, eng::Entity& balloon);
};

// oExplosionShard: a shard breaking where a hazard shattered it; it stays put
// for one play of its animation.
class ExplosionShard : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onAnimationEnd(eng::Entity& self) override;
};

}  // namespace sb
