// The card a finished run leaves on screen: the run's shards, the level's
// best, and "NEW BEST" when the run has just set it.
#pragma once

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// Placed by each level room; it shows nothing until the balloon has popped.
class RunCard : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real bestBefore = 0;  // the level's high score when the room started
    Real shown = 0;       // 1 once the card is up (its sound has played)
    Real newBest = 0;     // 1 when the run beat bestBefore
    void visit(eng::FieldVisitor& v) override;
  };
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
};

// Where the card stands: clear of the game-over buttons, the leaderboard
// button and the banner at the bottom of the screen.
inline constexpr Real kRunCardLeft = 196;
inline constexpr Real kRunCardTop = 92;
inline constexpr Real kRunCardRight = 372;
inline constexpr Real kRunCardBottom = 176;

}  // namespace sb
