#include "hazards/families.h"
#include "hazards/robots.h"

namespace sb {

// The five robots derive from oRobotParent; the spark that shuttles in a
// spark gate derives from no parent, so spark balls leave it alone.
void registerRobotKinds(eng::Kinds& kinds) {
  kinds.add<SparkRobotTop>("oSparkRobotTop", {.parent = "oRobotParent", .sprite = "sSparkRobotTop", .depth = -1});
  kinds.add<SparkRobotBottom>("oSparkRobotBottom",
                              {.parent = "oRobotParent", .sprite = "sSparkRobotBottom", .depth = -1});
  kinds.add<EnemySparkball>("oEnemySparkball", {.sprite = "sEnemySparkball", .depth = -1});
  kinds.add<SpikeRobotTop>("oSpikeRobotTop", {.parent = "oRobotParent", .sprite = "sSpikeRobotTop", .depth = -4});
  kinds.add<SpikeRobotBottom>("oSpikeRobotBottom",
                              {.parent = "oRobotParent", .sprite = "sSpikeRobotBottom", .depth = -1});
  kinds.add<CargoRobot>("oCargoRobot", {.parent = "oRobotParent", .sprite = "sCargoRobot", .depth = -2});
}

}  // namespace sb
