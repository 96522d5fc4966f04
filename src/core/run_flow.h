// The kinds that carry a run from its start to its end: the start gate, the
// pause toggle and its resume button, the back-to-title and restart buttons
// and the popped balloon.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// Holds the level still until it is tapped; a tap starts the run.
class StartGate : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onDestroy(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

// Pauses a run in flight and resumes it. Frame 0 shows the pause symbol,
// frame 1 the paused state. Escape works as a tap on it, and a window that
// loses the focus pauses a running level as Escape would.
class PauseButton : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real oldLevelSpeed = 0;  // the scroll speed when the run was paused
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
  void onKeyPress(eng::Entity& self, eng::Key key) override;
  void onFocusLost(eng::Entity& self) override;
};

// Shown while paused; a tap resumes through the pause button.
class ResumeButton : public eng::Behaviour {
 public:
  void onStep(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

// Back to the title room.
class LevelSelectButton : public eng::Behaviour {
 public:
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
  void onRoomEnd(eng::Entity& self) override;
};

// Plays the level again.
class RestartButton : public eng::Behaviour {
 public:
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

// The balloon after a lethal contact: posts the score, saves, and falls out
// of the room.
class BalloonDestroyed : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
};

}  // namespace sb
