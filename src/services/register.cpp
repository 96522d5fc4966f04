#include "core/register.h"

namespace sb {

void registerServiceKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
