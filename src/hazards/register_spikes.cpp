// The hazard parents, the two effects and the spike balls.
#include "core/kind_names.h"
#include "hazards/effects.h"
#include "hazards/families.h"
#include "hazards/hazard_rules.h"
#include "hazards/spike_balls.h"

namespace sb {

void registerSpikeKinds(eng::Kinds& kinds) {
  kinds.add<HazardParent>(k::oHazardParent);
  kinds.add<SpikeParent>(k::oSpikeParent, {.parent = k::oHazardParent.name()});
  kinds.add<RobotParent>(k::oRobotParent, {.parent = k::oHazardParent.name()});

  kinds.add<Poof>(k::oPoof, {.sprite = "sPoof", .depth = -6});
  kinds.add<Explosion>(k::oExplosion, {.sprite = "sExplosion", .depth = -6});

  kinds.add<SpikeBall>(k::oSpikeBall, {.parent = k::oSpikeParent.name(), .sprite = "sSpikeBall", .depth = -2});
  kinds.add<SpikeBallBig>(k::oSpikeBallBig, {.parent = k::oSpikeParent.name(), .sprite = "sSpikeBallBig", .depth = -2});
  kinds.add<SpikeBallTemporary>(k::oSpikeBallTemporary,
                                {.parent = k::oSpikeParent.name(), .sprite = "sSpikeBallTemporary", .depth = -2});
  // Lethal, but spark balls ignore it, so it stays outside oHazardParent.
  kinds.add<GhostSpikeball>(k::oGhostSpikeball, {.sprite = "sGhostSpikeball", .depth = -2});
}

}  // namespace sb
