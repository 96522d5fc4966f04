// A game controller in the browser (the Gamepad API's standard layout), read
// as the desktop build reads one: the left stick stands for tilting the
// device, A is the finger (at the middle of the room), the d-pad's left and
// right are the arrow keys, X, Y and the shoulders use the power-up (as a
// right click does), Start and Back are Escape.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input.h"

namespace plat::web {

struct GamepadReading {
  bool connected = false;
  double stickX = 0, stickY = 0;  // the left stick, -1..1, y down
  std::uint32_t buttons = 0;      // bit n: standard button n is down
};

class GamepadInput {
 public:
  // Stick positions closer to the centre than this read as centred.
  static constexpr double kDeadZone = 0.2;
  enum Button : int {
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
    LeftShoulder = 4,
    RightShoulder = 5,
    Back = 8,
    Start = 9,
    DpadLeft = 14,
    DpadRight = 15
  };

  // The events between the last reading and this one. A controller that goes
  // away lets go of everything it held.
  void update(const GamepadReading& now, eng::Orientation orientation, int roomWidth, int roomHeight,
              std::vector<eng::InputEvent>& out);

 private:
  std::uint32_t held_ = 0;
  double x_ = 0, y_ = 0;  // the stick after its dead zone
};

// A stick axis as -1..1 with the dead zone read as 0 and the rest of the
// travel stretched, so the reading still reaches 1 at the rim.
double stickAxis(double raw, double deadZone);

}  // namespace plat::web
