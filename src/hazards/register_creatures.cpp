#include "core/kind_names.h"
#include "hazards/creatures.h"
#include "hazards/families.h"

namespace sb {

// Every creature but the popped rival balloon is a lethal hazard that spark
// balls home on; the popped rival balloon touches nothing.
void registerCreatureKinds(eng::Kinds& kinds) {
  kinds.add<Salmon>(k::oSalmon, {.parent = k::oHazardParent.name(), .sprite = "sSalmon", .depth = -2});
  kinds.add<Endoloon>(k::oEndoloon, {.parent = k::oHazardParent.name(), .sprite = "sEndoloon", .depth = -8});
  kinds.add<EndoloonDestroyed>(k::oEndoloonDestroyed, {.sprite = "sEndoloonDestroyed", .depth = -8});
  kinds.add<Meteorite>(k::oMeteorite, {.parent = k::oHazardParent.name(), .sprite = "sMeteorite", .depth = -4});
  kinds.add<EyeDemon>(k::oEyeDemon, {.parent = k::oHazardParent.name(), .sprite = "sEyeDemon", .depth = -4});
  kinds.add<GhostHand>(k::oGhostHand, {.parent = k::oHazardParent.name(), .sprite = "sGhostHand", .depth = -6});
}

}  // namespace sb
