// The other kinds of the title room: the title balloon with its hidden
// open-every-level tap count, the shard-bank button and the quit button.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// Turns gold once a rewarded video has been watched. The 26th tap in one
// stay in the title room, and every tap after it, opens levels 2 to 7 (and
// with level 6, level 8) and saves.
class TitleScreenBalloon : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real tapCounter = 0;  // taps since the title room started
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

// Nothing spends the bank yet; a tap says so for 120 frames.
class ShardBank : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real showMessage = 0;
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
  void onDrawOverlay(eng::Entity& self) override;
};

// Ends the game.
class QuitButton : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

}  // namespace sb
