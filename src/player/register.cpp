#include "core/register.h"

namespace sb {

void registerPlayerKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
