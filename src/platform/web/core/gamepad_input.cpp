#include "platform/web/core/gamepad_input.h"

#include <algorithm>
#include <cmath>

namespace plat::web {

double stickAxis(double raw, double deadZone) {
  if (!std::isfinite(raw)) return 0;
  const double v = std::clamp(raw, -1.0, 1.0);
  const double a = std::fabs(v);
  if (a < deadZone) return 0;
  return std::copysign((a - deadZone) / (1 - deadZone), v);
}

void GamepadInput::update(const GamepadReading& now, eng::Orientation orientation, int roomWidth, int roomHeight,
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
}

}  // namespace plat::web
