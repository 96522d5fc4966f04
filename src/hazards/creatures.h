// The creatures: hazards that move by rules of their own rather than simply
// scrolling. The salmon leaps along its path, the rival balloon drifts
// towards the balloon's height and pops when hit, the meteorite falls
// diagonally from above, the eye demon dashes at the balloon, and the ghost
// hand rises to the balloon, grips it and drags it down without popping it.
//
// Every kind here but the popped rival balloon derives from oHazardParent, so
// spark balls home on it; each has its own contact with the balloon.
#pragma once

#include <string>

#include "core/game_state.h"
#include "engine/entity.h"
#include "engine/kind.h"
#include "hazards/hazard_rules.h"

namespace sb {

// oSalmon: swims its path pSalmon backwards, leaping leftwards a little
// faster than the scroll.
class Salmon : public HazardParent {
 public:
  struct Data : eng::EntityData {
    Real speedMod = -0.5;   // speed relative to the scroll
    Real mySpeed = -0.5;    // path speed, recomputed every step; negative
    Real updraft = 0;       // 1 once an updraft has lifted it
    Real updraftTimer = 0;  // steps counted while updraft is 1
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;

  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void bumpSalmon(eng::Entity& self, eng::Entity& other);
  void hitRestartingPath(eng::Entity& self, eng::Entity& other);  // spike ball, sandbag
  void hitKeepingPath(eng::Entity& self, eng::Entity& other);     // meteorite, gold shard
  void hitBySparkBall(eng::Entity& self, eng::Entity& other);
};

// oEndoloon: the rival balloon. Homes on the balloon's height; a rain cloud
// makes it sink and an updraft climb for a while.
class Endoloon : public HazardParent {
 public:
  struct Data : eng::EntityData {
    Real mySpeed = -0.5;  // speed relative to the scroll
    Real updraft = 0;     // inside or just out of an updraft
    Real downpour = 0;    // inside or just out of a rain cloud
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;

  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void hitSpikeBall(eng::Entity& self, eng::Entity& other);
  void knockedOut(eng::Entity& self, eng::Entity& other);
};

// oEndoloonDestroyed: a popped rival balloon. It falls, and 240 frames later
// a new rival balloon comes in from beyond the right edge. It ends nothing.
class EndoloonDestroyed : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
};

// oMeteorite: falls half a pixel per frame while drifting left a little faster
// than the scroll; comes back from above the top edge.
class Meteorite : public HazardParent {
 public:
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;

  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void knockedOut(eng::Entity& self, eng::Entity& other);
};

// oEyeDemon: dashes at the balloon for 60 frames at twice the scroll speed,
// then stands for 60, always looking at it. Its contact ends the run without
// counting a death.
class EyeDemon : public HazardParent {
 public:
  struct Data : eng::EntityData {
    Real go = 1;  // 1: the next alarm starts a dash; 0: it ends one
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
  void contacts(eng::Contacts& c) override;

  void hitBalloon(eng::Entity& self, eng::Entity& balloon);
  void knockedOut(eng::Entity& self, eng::Entity& other);
};

// oGhostHand: rises to the balloon's height, 16 pixels left of it, grips it
// and pulls it down; lets go near the bottom edge. Hit by a spike ball, a
// spark ball or a sandbag, it falls away and rises again from below.
class GhostHand : public HazardParent {
 public:
  struct Data : eng::EntityData {
    Real damaged = 0;                 // hit, and falling away
    std::string target = "oBalloon";  // the kind whose first entity it follows
    void visit(eng::FieldVisitor& v) override;
  };

  void onCreate(eng::Entity& self) override;
  void onStep(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
  void onDraw(eng::Entity& self) override;
  void contacts(eng::Contacts& c) override;

  void gripBalloon(eng::Entity& self, eng::Entity& balloon);
  void dragCreature(eng::Entity& self, eng::Entity& other);  // a rival balloon or a salmon
};

}  // namespace sb
