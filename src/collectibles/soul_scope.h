// The soul scope: a rare collectible that rival balloons and salmon sometimes
// leave behind. Picking it up opens the sixth level until the game is closed.
#pragma once

#include "engine/entity.h"
#include "engine/kind.h"

namespace sb {

// oSoulScope: scrolls in from the right like a shard, dodges spike balls,
// ignores the vacuum, and is gone once it has left on the left. Collecting it
// does not remove it: it comes round again. One that appears after the scope
// has been obtained goes at once.
class SoulScope : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void pickUp(eng::Entity& self, eng::Entity& balloon);
};

}  // namespace sb
