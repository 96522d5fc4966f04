// The player's balloon: hold to rise, let go to sink, tap to kick, tilt or
// arrow keys to move sideways.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// What the balloon's flight step reads of the world around it.
struct FlightInput {
  bool rising = false;       // the pointer is held
  bool overUpdraft = false;  // its box overlaps an updraft: no sinking
  bool inRaincloud = false;  // its box overlaps a rain cloud: heavier
  bool sandbag = false;      // a held sandbag: heavier, and it falls faster
  bool lifted = false;       // an updraft has it: no limit to its rise
};

struct Flight {
  Real gravity = 0;
  Real vSpeed = 0;
};

// The balloon's flight for one step: the gravity it takes and its vertical
// speed held within the rise and fall limits. A pure function, so that the
// autopilot predicts the balloon with the balloon's own rule.
Flight balloonFlight(Real vSpeed, const FlightInput& in);

inline constexpr Real kBalloonTapKick = -1;   // a tap sets the vertical speed to this
inline constexpr Real kBalloonArrowStep = 3;  // pixels sideways per step with an arrow key held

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
