// The hazard parents, the two effects and the spike balls.
#include "hazards/effects.h"
#include "hazards/families.h"
#include "hazards/hazard_rules.h"
#include "hazards/spike_balls.h"

namespace sb {

void registerSpikeKinds(eng::Kinds& kinds) {
  kinds.add<HazardParent>("oHazardParent");
  kinds.add<SpikeParent>("oSpikeParent", {.parent = "oHazardParent"});
  kinds.add<RobotParent>("oRobotParent", {.parent = "oHazardParent"});

  kinds.add<Poof>("oPoof", {.sprite = "sPoof", .depth = -6});
  kinds.add<Explosion>("oExplosion", {.sprite = "sExplosion", .depth = -6});

  kinds.add<SpikeBall>("oSpikeBall", {.parent = "oSpikeParent", .sprite = "sSpikeBall", .depth = -2});
  kinds.add<SpikeBallBig>("oSpikeBallBig", {.parent = "oSpikeParent", .sprite = "sSpikeBallBig", .depth = -2});
  kinds.add<SpikeBallTemporary>("oSpikeBallTemporary",
                                {.parent = "oSpikeParent", .sprite = "sSpikeBallTemporary", .depth = -2});
  // Lethal, but spark balls ignore it, so it stays outside oHazardParent.
  kinds.add<GhostSpikeball>("oGhostSpikeball", {.sprite = "sGhostSpikeball", .depth = -2});
}

}  // namespace sb
