#include "core/register.h"

namespace sb {

void registerCoreKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
