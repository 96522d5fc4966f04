#include "hazards/families.h"

namespace sb {

void registerSpikeKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
