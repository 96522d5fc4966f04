// The hazard families register their kinds separately.
#pragma once

#include "engine/kind.h"

namespace sb {

void registerSpikeKinds(eng::Kinds& kinds);     // hazard parents, effects, spike balls
void registerCreatureKinds(eng::Kinds& kinds);  // salmon, rival balloon, meteorite, eye demon, ghost hand
void registerRobotKinds(eng::Kinds& kinds);     // spark gates, crush pairs, cargo robots
void registerSceneryKinds(eng::Kinds& kinds);   // clouds, rain clouds, updrafts, speed-up strips

}  // namespace sb
