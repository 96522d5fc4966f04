// Spike balls: the regular and big ones that scroll through every level and
// come back from the right, the temporary ones that formations are made of,
// and the ghost spike balls that roll along the bottom of the sixth level.
// All four pop the balloon and count a spike death.
#pragma once

#include "engine/entity.h"
#include "engine/kind.h"
#include "hazards/hazard_rules.h"

namespace sb {

// oSpikeBall: re-enters from the right after leaving 96 px beyond the left
// edge; in Level4 every re-entry lays a formation. A spark ball knocks it out.
class SpikeBall : public SpikeParent {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitSparkBall(eng::Entity& self, eng::Entity& spark);
};

// oSpikeBallBig: like the spike ball, but it keeps clear of other spike balls
// and meets spark balls in its own step, every frame.
class SpikeBallBig : public SpikeParent {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
};

// oSpikeBallTemporary: stays where it is spawned, scrolls, and is gone once it
// has left on the left or lies on another one.
class SpikeBallTemporary : public SpikeParent {
 public:
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
};

// oGhostSpikeball: rolls 32 px above the bottom, keeps 32 px from the others;
// nothing knocks it out.
class GhostSpikeball : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
};

// The formations of temporary spike balls laid around a re-entering ball.
enum class Formation {
  DiagonalRising,   // four, rising to the right
  DiagonalFalling,  // four, falling to the right
  RowOfFive,
  ColumnOfFive,
  RowOfThree,     // the ball at its right end
  ColumnOfThree,  // the ball in its middle
};

// Lays one formation of temporary spike balls around `ball`, chosen by the
// run's shard count: the longer the run, the longer the lines; diagonals need
// more than 24 shards. May pull the ball's y into the room first. Returns the
// formation laid.
Formation scr_spike_patterns(eng::Entity& ball);

}  // namespace sb
