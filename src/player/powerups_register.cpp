#include "core/register.h"

namespace sb {

// The power-up kinds: the dice, the button, the sandbag, the spark ball and the riders.
void registerPowerupKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
