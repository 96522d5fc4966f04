#include "core/register.h"

namespace sb {

void registerCollectibleKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
