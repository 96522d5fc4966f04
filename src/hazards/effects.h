// Short-lived effects: a puff where a creature was knocked out or a dice was
// lost, an explosion where a spike ball, meteorite or robot was knocked out.
// Each lasts one play of its sprite's animation.
#pragma once

#include "engine/kind.h"

namespace sb {

// oPoof: drifts with the scroll speed it had when it appeared.
class Poof : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onAnimationEnd(eng::Entity& self) override;
};

// oExplosion: stays where it appeared.
class Explosion : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onAnimationEnd(eng::Entity& self) override;
};

}  // namespace sb
