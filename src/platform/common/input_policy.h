// Which device event becomes which game input, for every platform alike. A
// platform only reads its devices and hands the readings here, in display
// pixels and in its own order; what comes out are the engine's events:
// - the pointer: positions mapped through the letterbox into room pixels; the
//   first finger (or pen) down is the pointer until it lifts, a second one is
//   not a second pointer; a mouse's left button is the finger, its right
//   button only releases (using the power-up), and a mouse moves the pointer
//   whether or not a button is down; several moves in a row say no more than
//   the last one;
// - a game controller: the left stick stands for tilting the device, A is the
//   finger (at the middle of the room), the d-pad's left and right are the
//   arrow keys, X, Y and the shoulders use the power-up when let go (as a
//   right click does), Start and Back are Escape;
// - the device's accelerometer: the tilt reading in standard gravities;
// - the controls in use, for the hints that name them: a finger or pen press
//   means the touch screen, a mouse press or a key the mouse and keyboard, a
//   controller's button or stick the controller.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "platform/common/letterbox.h"

namespace plat {

class PointerInput {
 public:
  enum class Device { Mouse, Touch, Pen };
  // Buttons as the pointer events of a browser number them.
  enum Button : int { Main = 0, Middle = 1, Secondary = 2 };

  // The display and room sizes, to map display pixels to room pixels.
  void setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight,
                 Scaling scaling = Scaling::WholeMultiples);
  const Letterbox& letterbox() const { return box_; }

  // Positions in display pixels from the display's top-left corner; id tells
  // fingers apart (a mouse has one id of its own).
  void down(std::int64_t id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out);
  void up(std::int64_t id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out);
  void move(std::int64_t id, Device device, double x, double y, std::vector<eng::InputEvent>& out);
  // The system took the pointer away (a gesture): the finger lifts where it
  // was last seen.
  void cancel(std::int64_t id, Device device, std::vector<eng::InputEvent>& out);
  bool held() const { return active_.has_value(); }

 private:
  using Holder = std::pair<Device, std::int64_t>;
  bool holds(Device device, std::int64_t id) const { return active_ && *active_ == Holder{device, id}; }
  void push(std::vector<eng::InputEvent>& out, eng::InputEvent::Type type, double x, double y) const;

  Letterbox box_;
  int roomW_ = 568, roomH_ = 320;
  std::optional<Holder> active_;  // the device and pointer that is the finger
  double lastX_ = 0, lastY_ = 0;
};

// A game controller's state, in the standard layout of the browsers'
// Gamepad API (which the desktop's controllers are read into as well).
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
  // away lets go of everything it held. True when the player used it: a
  // button went down or the stick left the centre.
  bool update(const GamepadReading& now, eng::Orientation orientation, int roomWidth, int roomHeight,
              std::vector<eng::InputEvent>& out);

 private:
  std::uint32_t held_ = 0;
  double x_ = 0, y_ = 0;  // the stick after its dead zone
};

// Which controls the player is using. The platform reports each press, key
// and controller use; one that changes the controls adds a Controls event.
class ControlsInUse {
 public:
  // The controls the platform expects, said once if nothing was said before.
  void startWith(eng::Controls c, std::vector<eng::InputEvent>& out) {
    if (!current_) use(c, out);
  }
  void pointerDown(PointerInput::Device device, std::vector<eng::InputEvent>& out);
  void keyDown(std::vector<eng::InputEvent>& out);
  void gamepadUsed(std::vector<eng::InputEvent>& out);
  std::optional<eng::Controls> current() const { return current_; }

 private:
  void use(eng::Controls c, std::vector<eng::InputEvent>& out);
  std::optional<eng::Controls> current_;  // nothing said yet: the game's default holds
};

// A stick axis as -1..1 with the dead zone read as 0 and the rest of the
// travel stretched, so the reading still reaches 1 at the rim.
double stickAxis(double raw, double deadZone);

// The tilt reading from an accelerometer's acceleration including gravity, in
// m/s^2 along the device's own axes: each axis in standard gravities, -1..1.
eng::InputEvent tiltFromAcceleration(double ax, double ay);

}  // namespace plat
