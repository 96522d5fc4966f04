#include "core/register.h"

namespace sb {

void registerHazardKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
