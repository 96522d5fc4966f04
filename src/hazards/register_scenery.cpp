#include "hazards/families.h"

namespace sb {

void registerSceneryKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
