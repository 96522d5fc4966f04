// Scenery and air currents: backdrop clouds at two scroll speeds, rain clouds
// that push the balloon down, updrafts that lift it, and speed-up strips that
// make the level scroll faster while the balloon touches them. None of them
// pops the balloon; all come back from beyond the right edge.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// The far backdrop cloud: 0.8 of the scroll, kept 64 pixels from the others.
class Cloud : public eng::Behaviour {
 public:
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
};

// The near backdrop cloud: the scroll's own speed.
class Cloud2 : public eng::Behaviour {
 public:
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
};

// Kinds whose animation freezes while the game is paused.
struct FrozenWhilePaused : eng::EntityData {
  Real previousImageSpeed = 1;  // the sprite's frame speed when created
  void visit(eng::FieldVisitor& v) override;
};

// What an air current does to a touching balloon each frame (the autopilot
// reckons with it too): a rain cloud pushes it down, an updraft lifts it.
inline constexpr Real kRaincloudPush = 1;   // pixels down
inline constexpr Real kUpdraftLift = 0.05;  // taken off its vertical speed

// A rain cloud: pushes a touching balloon down 1 pixel per frame.
class Raincloud : public eng::Behaviour {
 public:
  using Data = FrozenWhilePaused;
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pushBalloon(eng::Entity& self, eng::Entity& balloon);
};

// An updraft: lifts a touching balloon and marks it (and a touching salmon)
// as lifted.
class Updraft : public eng::Behaviour {
 public:
  using Data = FrozenWhilePaused;
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void liftBalloon(eng::Entity& self, eng::Entity& balloon);
  void markSalmon(eng::Entity& self, eng::Entity& salmon);
};

// A speed-up strip: 0.5 faster scroll while the balloon touches it; on
// coming back it drops one-off shards ahead of itself.
class SpeedUp : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real active = 0;  // 1 while this strip's speed change is in force
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void moveOff(eng::Entity& self, eng::Entity& other);
};

}  // namespace sb
