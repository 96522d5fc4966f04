// A built-in player: it looks at the room as a player would and drives the
// pointer and keys through the same input path as a person.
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
  bool holding_ = false;
  long long idle_ = 0;  // frames since the last button tap
  long long runs_ = 0;  // runs started, to move through the levels
};

}  // namespace app
