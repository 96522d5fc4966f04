// What the world's own files share and no one else needs.
#pragma once

#include "engine/world.h"

namespace eng {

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
