// The player's balloon: hold to rise, let go to sink, tap to kick, tilt or
// arrow keys to move sideways.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

class Balloon : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real animationSpeed = 6;  // frame index of the held power-up's attachment
    Real updraft = 0;         // 1 while under an updraft's lift
    Real updraftTimer = 0;    // steps counted while updraft is 1
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onGameStart(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onGlobalTap(eng::Entity& self) override;
  void onKeyPress(eng::Entity& self, eng::Key key) override;
  void onAlarm(eng::Entity& self, int index) override;
};

}  // namespace sb
