// The level controller: the one entity that drives every room. It resets the
// game state at launch, loads the save at game start, starts each room, runs
// the per-frame rules of a run and draws the heads-up display.
#pragma once

#include <string>
#include <string_view>

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

class Controller : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real shards = 0;        // the run's shard value
    Real speedCounter = 0;  // pickups since the last speed step
    Real powerUpDiceSpawnTimer = 100;
    Real levelModifier = 0;  // escalation stages fired in this room
    // Advertisement bookkeeping
    std::string app_id;
    std::string banner_id;
    std::string rewarded_id;
    Real rewarded_loaded = 0;
    Real rewarded_viewed = 0;
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onGameStart(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onRoomEnd(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onServiceEvent(eng::Entity& self, const eng::ServiceEvent& e) override;
};

// The controller of a world and its fields, or null before launch.
eng::Entity* controller(eng::World& w);
Controller::Data* controllerData(eng::World& w);

// 1 to 8 for the rooms Level1 to Level8, 0 for every other room.
int levelNumber(std::string_view room);
// The high score of level 1 to 8.
Real& levelHighscore(GameState& gs, int level);

// The banner calls every kind asks the controller to make: a new banner at
// the controller's own position, or the banner taken away. Nothing happens
// without a controller.
void addBanner(eng::World& w);
void removeBanner(eng::World& w);

}  // namespace sb
