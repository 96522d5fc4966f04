#include "hazards/creatures.h"
#include "hazards/families.h"

namespace sb {

// Every creature but the popped rival balloon is a lethal hazard that spark
// balls home on; the popped rival balloon touches nothing.
void registerCreatureKinds(eng::Kinds& kinds) {
  kinds.add<Salmon>("oSalmon", {.parent = "oHazardParent", .sprite = "sSalmon", .depth = -2});
  kinds.add<Endoloon>("oEndoloon", {.parent = "oHazardParent", .sprite = "sEndoloon", .depth = -8});
  kinds.add<EndoloonDestroyed>("oEndoloonDestroyed", {.sprite = "sEndoloonDestroyed", .depth = -8});
  kinds.add<Meteorite>("oMeteorite", {.parent = "oHazardParent", .sprite = "sMeteorite", .depth = -4});
  kinds.add<EyeDemon>("oEyeDemon", {.parent = "oHazardParent", .sprite = "sEyeDemon", .depth = -4});
  kinds.add<GhostHand>("oGhostHand", {.parent = "oHazardParent", .sprite = "sGhostHand", .depth = -6});
}

}  // namespace sb
