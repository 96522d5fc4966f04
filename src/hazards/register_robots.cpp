#include "core/kind_names.h"
#include "hazards/families.h"
#include "hazards/robots.h"

namespace sb {

// The five robots derive from oRobotParent; the spark that shuttles in a
// spark gate derives from no parent, so spark balls leave it alone.
void registerRobotKinds(eng::Kinds& kinds) {
  kinds.add<SparkRobotTop>(k::oSparkRobotTop,
                           {.parent = k::oRobotParent.name(), .sprite = "sSparkRobotTop", .depth = -1});
  kinds.add<SparkRobotBottom>(k::oSparkRobotBottom,
                              {.parent = k::oRobotParent.name(), .sprite = "sSparkRobotBottom", .depth = -1});
  kinds.add<EnemySparkball>(k::oEnemySparkball, {.sprite = "sEnemySparkball", .depth = -1});
  kinds.add<SpikeRobotTop>(k::oSpikeRobotTop,
                           {.parent = k::oRobotParent.name(), .sprite = "sSpikeRobotTop", .depth = -4});
  kinds.add<SpikeRobotBottom>(k::oSpikeRobotBottom,
                              {.parent = k::oRobotParent.name(), .sprite = "sSpikeRobotBottom", .depth = -1});
  kinds.add<CargoRobot>(k::oCargoRobot, {.parent = k::oRobotParent.name(), .sprite = "sCargoRobot", .depth = -2});
}

}  // namespace sb
