// The player family: the balloon, then the power-ups (registered by their own file).
#include "core/register.h"
#include "core/kind_names.h"
#include "player/balloon.h"

namespace sb {

void registerPlayerKinds(eng::Kinds& kinds) {
  // The balloon; rooms place it, nothing spawns it.
  kinds.add<Balloon>(k::oBalloon, {.sprite = "sBalloon", .depth = -5});
  registerPowerupKinds(kinds);
}

}  // namespace sb
