// The robots, in three families:
//   spark gate  oSparkRobotTop, oSparkRobotBottom and the spark
//               oEnemySparkball shuttling between them; the pair slowly
//               narrows around the balloon's height.
//   crush pair  oSpikeRobotTop and oSpikeRobotBottom, which snap together
//               when the balloon passes between them.
//   cargo robot oCargoRobot, drifting a little faster than the scroll; it sets
//               off a crush pair that it passes between.
// A top robot that re-enters turns into the other family's top half the
// time; a spark top placed by a room makes the same roll at room start.
//
// The five robots derive from oRobotParent (so spark balls home on them,
// shards shatter on them, the dice puffs away and a cargo robot explodes on
// them). The spark derives from no parent: spark balls ignore it.
//
// A robot holds no reference to its partner: each half reads the first entity
// of the partner kind.
#pragma once

#include <string>

#include "core/game_state.h"
#include "engine/entity.h"
#include "engine/kind.h"
#include "hazards/hazard_rules.h"

namespace sb {

// Halfway between a top and its bottom. One field shared by the spark top,
// the spark bottom and the crush top, so it stays the same field when a top
// changes family.
struct MidpointData : eng::EntityData {
  Real midpoint = 0;
  void visit(eng::FieldVisitor& v) override;
};

// 1 while a crush half is closing on its partner.
struct CrushData : eng::EntityData {
  Real crush = 0;
  void visit(eng::FieldVisitor& v) override;
};

class SparkRobotTop : public RobotParent {
 public:
  using Data = MidpointData;
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void knockedOut(eng::Entity& self, eng::Entity& other);
};

class SparkRobotBottom : public RobotParent {
 public:
  using Data = MidpointData;
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void hitBySparkBall(eng::Entity& self, eng::Entity& other);
  void hitBySandbag(eng::Entity& self, eng::Entity& other);
};

// oEnemySparkball: rises towards the spark top, falls towards the spark
// bottom, turning within 8 pixels of each, in the top robot's column.
class EnemySparkball : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    std::string target = "oSparkRobotTop";  // the robot kind it is heading for
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onOutsideRoom(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
};

class SpikeRobotTop : public RobotParent {
 public:
  using Data = CrushData;
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void hitBySparkBall(eng::Entity& self, eng::Entity& other);
  void hitBySandbag(eng::Entity& self, eng::Entity& sandbag);
  void hitBottom(eng::Entity& self, eng::Entity& other);
};

class SpikeRobotBottom : public RobotParent {
 public:
  using Data = CrushData;
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void hitBySparkBall(eng::Entity& self, eng::Entity& other);
  void hitBySandbag(eng::Entity& self, eng::Entity& other);
  void hitTop(eng::Entity& self, eng::Entity& other);
};

class CargoRobot : public RobotParent {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;
  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void hitBySandbag(eng::Entity& self, eng::Entity& other);
};

}  // namespace sb
