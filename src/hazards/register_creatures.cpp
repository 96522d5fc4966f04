#include "hazards/families.h"

namespace sb {

void registerCreatureKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
