#include "core/kind_names.h"
#include "core/register.h"
#include "player/powerups.h"

namespace sb {

// The power-up kinds: the dice, the button, the sandbag, the spark ball and the riders.
void registerPowerupKinds(eng::Kinds& kinds) {
  kinds.add<PowerupDice>(k::oPowerupDice, {.sprite = "sPowerupDice", .depth = -3});
  // Drawn under the heads-up display, which writes the power-up seconds over it.
  kinds.add<PowerupButton>(k::oPowerupButton, {.sprite = "sPowerupButton", .depth = 0});
  kinds.add<SandbagPowerup>(k::oSandbagPowerup, {.sprite = "sSandbagPowerup", .depth = -6});
  kinds.add<SparkBall>(k::oSparkBall, {.sprite = "sSparkBall", .depth = -5});
  kinds.add<SparkBlasterRider>(k::oSparkBlasterPowerup, {.sprite = "sSparkBlasterRider", .depth = -2});
  kinds.add<ShardMagnetRider>(k::oShardMagnetPowerup, {.sprite = "sShardMagnetPowerup", .depth = -2});
}

}  // namespace sb
