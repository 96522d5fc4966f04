// Rules every hazard shares: the lethal contact that pops the balloon and
// counts the death, the right-edge entry hazards come back from, and the
// three parent kinds.
//
// Parent kinds (a test against a parent matches every kind derived from it):
//   oHazardParent  lethal hazards that a spark ball homes on; its own contact
//                  with the balloon is lethal and counts a spike death.
//     oSpikeParent   spiked hazards: oSpikeBall, oSpikeBallBig, oSpikeBallTemporary.
//     oRobotParent   the robots.
// Both oSpikeParent and oRobotParent derive from oHazardParent, so a spark
// ball homes on spike balls and robots alike. oGhostSpikeball derives from
// none of them: it ignores spark balls, so a spark ball must not home on it.
//
// A kind registered under one of these parents inherits the parent's contact
// handler, which the runtime calls on the kind's own behaviour object: its
// behaviour class must therefore derive from the matching class below.
#pragma once

#include "core/game_state.h"
#include "engine/entity.h"
#include "engine/kind.h"

namespace sb {

// The balloon has touched something lethal: counts the death in `counter`
// (nullptr for none), plays the hit, stops the first level's music when
// asked to, pops the balloon and ends the run. Only a balloon that is still
// an oBalloon can pop, so a run counts one death however many hazards touch
// it in the same frame.
void lethalContact(eng::Entity& balloon, eng::Real GameState::*counter, bool stopsLevel1Music);

// Puts an entity out of sight beyond the right edge, from where it scrolls
// in: x = 32 + roomWidth + random(spread), y = random(roomHeight), then
// snapped to a grid of `grid` pixels (0: no snap).
void rightEdgeEntry(eng::Entity& self, eng::Real spread, eng::Real grid = 0);

// oHazardParent: touching the balloon pops it and counts a spike death.
class HazardParent : public eng::Behaviour {
 public:
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
};

// oSpikeParent: spiked hazards. Shards shatter on them, the power-up dice
// puffs away on them.
class SpikeParent : public HazardParent {};

// oRobotParent: the robots. Shards shatter on them, the dice puffs away, a
// cargo robot explodes on them.
class RobotParent : public HazardParent {};

}  // namespace sb
