#include "platform/common/input_policy.h"

#include <algorithm>
#include <cmath>

namespace plat {

// ---- the pointer ----

void PointerInput::setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight, Scaling scaling) {
  if (roomWidth > 0) roomW_ = roomWidth;
  if (roomHeight > 0) roomH_ = roomHeight;
  box_ = fitRoom(displayWidth, displayHeight, roomW_, roomH_, scaling);
}

void PointerInput::push(std::vector<eng::InputEvent>& out, eng::InputEvent::Type type, double x, double y) const {
  const double rx = box_.roomX(x), ry = box_.roomY(y);
  // Several moves in a row say no more than the last one.
  if (type == eng::InputEvent::Type::Move && !out.empty() && out.back().type == eng::InputEvent::Type::Move) {
    out.back().x = rx;
    out.back().y = ry;
    return;
  }
  eng::InputEvent e;
  e.type = type;
  e.x = rx;
  e.y = ry;
  out.push_back(e);
}

void PointerInput::down(std::int64_t id, Device device, int button, double x, double y,
                        std::vector<eng::InputEvent>& out) {
  if (device == Device::Mouse && button != Main) return;  // only the right button's release counts
  // A second finger is not a second pointer. A mouse pressed again while it
  // holds the pointer was let go where no one saw (outside the window): it
  // presses anew.
  if (active_ && !(device == Device::Mouse && holds(device, id))) return;
  active_ = Holder{device, id};
  lastX_ = x;
  lastY_ = y;
  push(out, eng::InputEvent::Type::Press, x, y);
}

void PointerInput::up(std::int64_t id, Device device, int button, double x, double y,
                      std::vector<eng::InputEvent>& out) {
  if (device == Device::Mouse && button == Secondary) {
    push(out, eng::InputEvent::Type::RightRelease, x, y);
    return;
  }
  if (device == Device::Mouse && button != Main) return;
  if (!holds(device, id)) return;
  active_.reset();
  push(out, eng::InputEvent::Type::Release, x, y);
}

void PointerInput::move(std::int64_t id, Device device, double x, double y, std::vector<eng::InputEvent>& out) {
  // A mouse moves the pointer whether or not a button is down; a finger only
  // while it is the one down.
  if (active_ ? !holds(device, id) : device != Device::Mouse) return;
  lastX_ = x;
  lastY_ = y;
  push(out, eng::InputEvent::Type::Move, x, y);
}

void PointerInput::cancel(std::int64_t id, Device device, std::vector<eng::InputEvent>& out) {
  if (!holds(device, id)) return;
  active_.reset();
  push(out, eng::InputEvent::Type::Release, lastX_, lastY_);
}

// ---- a game controller ----

double stickAxis(double raw, double deadZone) {
  if (!std::isfinite(raw)) return 0;
  const double v = std::clamp(raw, -1.0, 1.0);
  const double a = std::fabs(v);
  if (a < deadZone) return 0;
  return std::copysign((a - deadZone) / (1 - deadZone), v);
}

bool GamepadInput::update(const GamepadReading& now, eng::Orientation orientation, int roomWidth, int roomHeight,
                          std::vector<eng::InputEvent>& out) {
  const std::uint32_t buttons = now.connected ? now.buttons : 0;
  const double x = now.connected ? stickAxis(now.stickX, kDeadZone) : 0;
  const double y = now.connected ? stickAxis(now.stickY, kDeadZone) : 0;
  auto went = [&](int b, bool down) {
    const std::uint32_t bit = 1u << b;
    return down ? ((buttons & bit) && !(held_ & bit)) : (!(buttons & bit) && (held_ & bit));
  };
  auto pointer = [&](eng::InputEvent::Type type) {
    eng::InputEvent e;
    e.type = type;
    e.x = roomWidth / 2.0;
    e.y = roomHeight / 2.0;
    out.push_back(e);
  };
  auto key = [&](eng::Key k, bool down) {
    eng::InputEvent e;
    e.type = down ? eng::InputEvent::Type::KeyDown : eng::InputEvent::Type::KeyUp;
    e.key = k;
    out.push_back(e);
  };
  bool used = false;
  for (int b = 0; b < 32 && !used; ++b) used = went(b, true);
  if (went(A, true)) pointer(eng::InputEvent::Type::Press);
  if (went(A, false)) pointer(eng::InputEvent::Type::Release);
  for (const auto& [b, k] : {std::pair{Start, eng::Key::Escape}, std::pair{Back, eng::Key::Escape},
                             std::pair{DpadLeft, eng::Key::Left}, std::pair{DpadRight, eng::Key::Right}}) {
    if (went(b, true)) key(k, true);
    if (went(b, false)) key(k, false);
  }
  for (int b : {X, Y, LeftShoulder, RightShoulder}) {
    if (went(b, false)) pointer(eng::InputEvent::Type::RightRelease);
  }
  held_ = buttons;

  if (x != x_ || y != y_) {
    used = used || x != 0 || y != 0;
    x_ = x;
    y_ = y;
    // The stick stands for tilting the device so that the balloon goes the
    // way the stick points: in plain landscape the balloon steers by the tilt
    // along the device's long side (y), in the other orientations by x; in
    // both a positive reading moves it left, hence the negated stick x.
    eng::InputEvent e;
    e.type = eng::InputEvent::Type::Tilt;
    if (orientation == eng::Orientation::Landscape) {
      e.x = y;
      e.y = -x;
    } else {
      e.x = -x;
      e.y = y;
    }
    out.push_back(e);
  }
  return used;
}

// ---- the controls in use ----

void ControlsInUse::use(eng::Controls c, std::vector<eng::InputEvent>& out) {
  if (current_ == c) return;
  current_ = c;
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::Controls;
  e.controls = c;
  out.push_back(e);
}

void ControlsInUse::pointerDown(PointerInput::Device device, std::vector<eng::InputEvent>& out) {
  use(device == PointerInput::Device::Mouse ? eng::Controls::MouseAndKeys : eng::Controls::Touch, out);
}

void ControlsInUse::keyDown(std::vector<eng::InputEvent>& out) { use(eng::Controls::MouseAndKeys, out); }

void ControlsInUse::gamepadUsed(std::vector<eng::InputEvent>& out) { use(eng::Controls::Gamepad, out); }

// ---- the accelerometer ----

eng::InputEvent tiltFromAcceleration(double ax, double ay) {
  constexpr double kStandardGravity = 9.80665;
  auto axis = [](double v) { return std::isfinite(v) ? std::clamp(v / kStandardGravity, -1.0, 1.0) : 0.0; };
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::Tilt;
  e.x = axis(ax);
  e.y = axis(ay);
  return e;
}

}  // namespace plat
