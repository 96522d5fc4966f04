// A built-in player: it looks at the room as a player would and drives the
// pointer and keys through the same input path as a person.
//
// In flight it plans ahead: every other frame it tries a handful of short
// control plans (hold or let go now or a little later, steer left, right or
// not at all), moves the hazards, shards and air currents it sees along their
// present motion, and picks the plan that keeps the balloon furthest from
// harm while picking up what it safely can.
#pragma once

#include <vector>

#include "engine/input.h"
#include "engine/world.h"

namespace app {

class Autopilot {
 public:
  // The input of the next frame.
  std::vector<eng::InputEvent> next(eng::World& world);

 private:
  void fly(eng::World& world, std::vector<eng::InputEvent>& out);
  void press(eng::World& world, std::vector<eng::InputEvent>& out);
  void release(eng::World& world, std::vector<eng::InputEvent>& out);
  void steer(int dir, std::vector<eng::InputEvent>& out);

  bool holding_ = false;
  int steer_ = 0;
  int plan_ = -1;          // the plan chosen last, by index
  long long planAge_ = 0;  // frames since it was chosen
  long long idle_ = 0;     // frames since the last button tap, or since the pop
  bool flying_ = false;    // a balloon was in flight last frame
  long long runs_ = 0;     // runs started, to choose between restart and back
  long long picks_ = 0;    // levels picked in the title room, to move through them in turn
};

}  // namespace app
