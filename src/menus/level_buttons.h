// The title room's eight level buttons and the flash over a button that has
// just opened. A level opens only when the title room starts: each button
// tests its level's rule then, and an opened level is saved at once.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// What sets one level's button apart from the others.
struct LevelRule {
  int level;
  const char* room;
  Real GameState::*flag;               // the flag the button reads and sets; null for level 1, which is always open
  Real openFrame;                      // the face shown while open
  bool hiddenWhileLocked;              // alpha 1 while open and 0 while locked; otherwise alpha is left alone
  bool (*opens)(const GameState& gs);  // the opening rule, tested at a title-room start
  const char* howToOpen;               // the opening rule in a player's words
};

// The rule of level 1 to 8.
const LevelRule& levelRule(int level);

// Level 1 is always open and keeps the face its placement gives it.
class LevelOneButton : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

// Levels 2 to 8: locked until their rule is met at a title-room start.
class LevelButton : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;

 protected:
  virtual const LevelRule& rule() const = 0;
};

template <int Level>
class LevelButtonOf final : public LevelButton {
 protected:
  const LevelRule& rule() const override { return levelRule(Level); }
};

// The flash over a newly opened button: fades in over 20 steps, out again,
// and is gone on its 39th step.
class LevelUnlockFlash : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real mode = 0;  // 0 fading in, 1 fading out
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
};

// For a moment after a tap on a locked button that can be seen: a buzz, and
// what opens the level, in a box across the room.
class LockedNote : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real level = 0;  // the level whose rule is shown
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int alarm) override;
  void onDraw(eng::Entity& self) override;
};

// How long the note stays, in frames.
inline constexpr int kLockedNoteFrames = 150;

}  // namespace sb
