// What the world's own files share and no one else needs.
#pragma once

#include <utility>

#include "engine/world.h"

namespace eng {

// Every handler runs inside one: the entity it runs for may move while it
// runs, and the kind and asset constants it names are the world's own.
class World::HandlerScope {
 public:
  HandlerScope(World& w, Entity& e) : w_(w), use_(w.catalogue_) {
    if (w_.handlerDepth_++ == 0) ++w_.handlerSerial_;
    w_.touch(e);
  }
  ~HandlerScope() { --w_.handlerDepth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  World& w_;
  Catalogue::Use use_;
};

template <class Wanted, class F>
void World::dispatchIf(unsigned event, std::size_t n, Wanted&& wanted, F&& fn) {
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if ((info.events & event) && wanted(*e)) {
      HandlerScope hs(*this, *e);
      fn(*info.behaviour, *e);
    }
  }
}

template <class F>
void World::dispatch(unsigned event, std::size_t n, F&& fn) {
  dispatchIf(
      event, n, [](const Entity&) { return true; }, std::forward<F>(fn));
}

}  // namespace eng
