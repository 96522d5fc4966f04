// The tap-and-tilt hint shown while a level waits behind its start gate.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// Shows at its placed alpha for 61 steps, then fades by 0.01 a step; gone in
// the first step after the start gate. Players with more than 100 lifetime
// shards never see it. It names the controls in use: on a touch screen its
// picture of a finger and a tilted phone with the words under it, with a
// mouse and keyboard or a game controller a panel naming that device's keys
// or buttons.
class TapTilt : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real timer = 0;  // steps since creation
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
};

}  // namespace sb
