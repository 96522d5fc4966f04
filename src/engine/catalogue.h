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

  // Puts a catalogue in use on this thread for the scope's life, and the one
  // in use before back afterwards.
  class Use {
   public:
    explicit Use(const Catalogue& c) : kinds_(Kinds::inUse_), assets_(Assets::inUse_) {
      Kinds::inUse_ = &c.kinds;
      Assets::inUse_ = &c.assets;
    }
    ~Use() {
      Kinds::inUse_ = kinds_;
      Assets::inUse_ = assets_;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    const Kinds* kinds_;
    const Assets* assets_;
  };
};

}  // namespace eng
