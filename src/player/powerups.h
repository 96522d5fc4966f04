// Power-ups: the floating dice that carries one, the button that uses the
// held one, the dropped sandbag, the homing spark ball, and two riders that
// sit on a dice where a room places them.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// Power-up timings, shared with the balloon's spark firing.
inline constexpr Real kPowerupRun = 600;     // frames a vacuum or spark blaster runs
inline constexpr int kFirstSparkDelay = 30;  // frames from a spark blaster use to its first spark ball
inline constexpr Real kSparkBallSpeed = 8;   // pixels per frame
inline constexpr Real kSparkAimOffset = 8;   // spark balls aim at a hazard's x + 8, y + 8
inline constexpr Real kSandbagDropDy = 16;   // a sandbag starts this far below the balloon
inline constexpr Real kSandbagGravity = 0.075;
inline constexpr Real kDiceBobSpeed = 0.25;
inline constexpr Real kDiceBobFrames = 60;
inline constexpr Real kEmptyDiceGravity = -0.1;

// The floating dice: drifts in from the right carrying one power-up kind,
// bobbing up and down; the balloon takes the kind by touching it, and the
// empty dice floats away upwards.
class PowerupDice : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    PowerupKind haveItem = PowerupKind::None;  // None once taken
    Real timer = kDiceBobFrames;               // frames to the next turn of the bob
    Real gravityToggle = 0;                    // set when the timer runs out
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pickup(eng::Entity& self, eng::Entity& balloon);
};

// The power-up button: a tap on it, a left release over it, the pointer
// leaving it or a right release anywhere uses the held power-up.
class PowerupButton : public eng::Behaviour {
 public:
  void onTap(eng::Entity& self) override { use(self); }
  void onRelease(eng::Entity& self) override { use(self); }
  void onPointerLeave(eng::Entity& self) override { use(self); }
  void onGlobalRightRelease(eng::Entity& self) override { use(self); }
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;

  // Uses the held power-up, if there is one, nothing runs and a balloon exists.
  static void use(eng::Entity& self);
};

// A dropped sandbag: falls from rest, does not scroll, knocks out the hazards
// it touches (each hazard answers it in its own handler).
class SandbagPowerup : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onOutsideRoom(eng::Entity& self) override;
};

// A homing spark ball, fired by the balloon while the spark blaster runs. It
// homes on the hazard nearest to where it was fired.
class SparkBall : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    eng::Handle target;  // the hazard it homes on; none when there is none
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onOutsideRoom(eng::Entity& self) override;
};

// A rider that a room can sit on a dice: it follows the first dice, 8 pixels
// below it, and scrolls with the level.
class DiceRider : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
};

// The spark blaster rider: a touch plays the power-up sound and removes it;
// it grants nothing.
class SparkBlasterRider : public DiceRider {
 public:
  void contacts(eng::Contacts& c) override;
  void touched(eng::Entity& self, eng::Entity& balloon);
};

class ShardMagnetRider : public DiceRider {};

}  // namespace sb
