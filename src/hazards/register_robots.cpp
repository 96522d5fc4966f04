#include "hazards/families.h"

namespace sb {

void registerRobotKinds(eng::Kinds& /*kinds*/) {}

}  // namespace sb
