// What the world's own files share and no one else needs.
#pragma once

#include "engine/world.h"

namespace eng {

// The broad phase's grid.
inline constexpr Real kCell = 32;         // px, about the size of the game's larger sprites
inline constexpr Real kGridMargin = 256;  // px around the room where cells are still told apart

// Every handler runs inside one: the entity it runs for may move while it runs.
class World::HandlerScope {
 public:
  HandlerScope(World& w, Entity& e) : w_(w) {
    if (w_.handlerDepth_++ == 0) ++w_.handlerSerial_;
    w_.touch(e);
  }
  ~HandlerScope() { --w_.handlerDepth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  World& w_;
};

}  // namespace eng
