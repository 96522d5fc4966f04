#include "core/register.h"

namespace sb {

void registerMenuKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
