#include "core/register.h"

namespace sb {

void registerPlayerKinds(eng::Kinds& kinds) { registerPowerupKinds(kinds); }

}  // namespace sb
