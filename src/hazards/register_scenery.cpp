/*
 * Registers the scenery kinds with a sprite and depth but no parent, so they inherit no lethal
 * contact from oHazardParent and spark balls do not home on them.
 */
#include "core/kind_names.h"
#include "hazards/families.h"
#include "hazards/scenery.h"

namespace sb {

// Clouds, rain clouds, updrafts and speed-up strips.
void registerSceneryKinds(eng::Kinds& kinds) {
  kinds.add<Cloud>(k::oCloud, {.sprite = "sCloud", .depth = 2});
  kinds.add<Cloud2>(k::oCloud2, {.sprite = "sCloud2", .depth = 1});
  kinds.add<Raincloud>(k::oRaincloud, {.sprite = "sRaincloud", .depth = -1});
  kinds.add<Updraft>(k::oUpdraft, {.sprite = "sUpdraft", .depth = -1});
  kinds.add<SpeedUp>(k::oSpeedUp, {.sprite = "sSpeedUp", .depth = 1});
}

}  // namespace sb
