/*
 * Registers the hazard families, starting with the parent kinds that creatures and robots name.
 */
#include "core/register.h"
#include "hazards/families.h"

namespace sb {

void registerHazardKinds(eng::Kinds& kinds) {
  registerSpikeKinds(kinds);
  registerCreatureKinds(kinds);
  registerRobotKinds(kinds);
  registerSceneryKinds(kinds);
}

}  // namespace sb
