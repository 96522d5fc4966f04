// What a game is made of: its assets and its kinds. A game builds one (assets
// loaded, kinds registered and resolved) before its first world and hands it
// to every world it makes; a test or a tool with kinds of its own builds its
// own, and the worlds of different catalogues never see each other's.
//
// The kind and asset constants (KindRef, SpriteRef...) stand for the kind or
// asset of their name in the catalogue in use on their thread: a world puts
// its own in use while its handlers run, and code that names kinds from
// outside a handler (a main loop, a test, a tool) puts one in use with Use.
#pragma once

#include <string>

#include "engine/assets.h"
#include "engine/kind.h"

namespace eng {

class Catalogue {
 public:
  Catalogue() = default;
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  Assets assets;
  Kinds kinds;

  // Links the kinds to each other and to their sprites: see Kinds::resolve.
  std::string resolveKinds() { return kinds.resolve(assets); }

  // Puts a catalogue in use on this thread for the scope's life. The live
  // scopes of a thread form a stack and the newest one's catalogue is in use;
  // a scope may end before a newer one does (a run watched from a board ends
  // after the session that found its gate was dropped), and then it only
  // leaves the stack, so nothing ever points at a catalogue that is gone.
  class Use {
   public:
    explicit Use(const Catalogue& c) : catalogue_(&c), below_(top_) {
      top_ = this;
      Kinds::inUse_ = &c.kinds;
      Assets::inUse_ = &c.assets;
    }
    ~Use() {
      if (top_ == this) {
        top_ = below_;
        Kinds::inUse_ = top_ ? &top_->catalogue_->kinds : nullptr;
        Assets::inUse_ = top_ ? &top_->catalogue_->assets : nullptr;
        return;
      }
      for (Use* above = top_; above; above = above->below_) {
        if (above->below_ == this) {
          above->below_ = below_;
          return;
        }
      }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    static inline thread_local constinit Use* top_ = nullptr;
    const Catalogue* catalogue_;
    Use* below_;
  };
};

}  // namespace eng
