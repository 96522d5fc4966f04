#include "platform/web/core/web_input.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace plat::web {

std::optional<eng::Key> keyFromDom(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<eng::Key>(static_cast<int>(eng::Key::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<eng::Key>(static_cast<int>(eng::Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<eng::Key>(static_cast<int>(eng::Key::Num0) + (c - '0'));
    if (c == ' ') return eng::Key::Space;
    return std::nullopt;
  }
  static constexpr std::pair<std::string_view, eng::Key> kNamed[] = {
      {"ArrowLeft", eng::Key::Left}, {"ArrowRight", eng::Key::Right},
      {"ArrowUp", eng::Key::Up},     {"ArrowDown", eng::Key::Down},
      {"Left", eng::Key::Left},      {"Right", eng::Key::Right},
      {"Up", eng::Key::Up},          {"Down", eng::Key::Down},
      {"Escape", eng::Key::Escape},  {"Esc", eng::Key::Escape},
      {"GoBack", eng::Key::Escape},  {"BrowserBack", eng::Key::Escape},
      {"Tab", eng::Key::Tab},        {"Spacebar", eng::Key::Space},
      {"Enter", eng::Key::Enter},    {"Backspace", eng::Key::Backspace},
  };
  for (const auto& [name, k] : kNamed) {
    if (name == key) return k;
  }
  return std::nullopt;
}

std::optional<eng::Orientation> orientationFromDom(std::string_view type, int angle) {
  if (type == "landscape-primary") return eng::Orientation::Landscape;
  if (type == "landscape-secondary") return eng::Orientation::LandscapeFlipped;
  if (type == "portrait-primary") return eng::Orientation::Portrait;
  if (type == "portrait-secondary") return eng::Orientation::PortraitFlipped;
  if (!type.empty()) return std::nullopt;
  switch (angle) {
    case 90:
      return eng::Orientation::Landscape;
    case -90:
    case 270:
      return eng::Orientation::LandscapeFlipped;
    case 0:
      return eng::Orientation::Portrait;
    case 180:
    case -180:
      return eng::Orientation::PortraitFlipped;
    default:
      return std::nullopt;
  }
}

eng::InputEvent tiltFromMotion(double ax, double ay) {
  constexpr double kStandardGravity = 9.80665;
  auto axis = [](double v) { return std::isfinite(v) ? std::clamp(v / kStandardGravity, -1.0, 1.0) : 0.0; };
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::Tilt;
  e.x = axis(ax);
  e.y = axis(ay);
  return e;
}

void PointerInput::setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight) {
  if (roomWidth > 0) roomW_ = roomWidth;
  if (roomHeight > 0) roomH_ = roomHeight;
  box_ = fitRoom(displayWidth, displayHeight, roomW_, roomH_);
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

void PointerInput::down(int id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out) {
  if (device == Device::Mouse && button != 0) return;  // only the right button's release counts
  if (active_) return;                                 // a second finger is not a second pointer
  active_ = id;
  lastX_ = x;
  lastY_ = y;
  push(out, eng::InputEvent::Type::Press, x, y);
}

void PointerInput::up(int id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out) {
  if (device == Device::Mouse && button == 2) {
    push(out, eng::InputEvent::Type::RightRelease, x, y);
    return;
  }
  if (device == Device::Mouse && button != 0) return;
  if (!active_ || *active_ != id) return;
  active_.reset();
  push(out, eng::InputEvent::Type::Release, x, y);
}

void PointerInput::move(int id, Device device, double x, double y, std::vector<eng::InputEvent>& out) {
  // A mouse moves the pointer whether or not a button is down, as on the
  // desktop; a finger only while it is the one down.
  if (device != Device::Mouse && (!active_ || *active_ != id)) return;
  if (active_ && *active_ != id) return;
  lastX_ = x;
  lastY_ = y;
  push(out, eng::InputEvent::Type::Move, x, y);
}

void PointerInput::cancel(int id, std::vector<eng::InputEvent>& out) {
  if (!active_ || *active_ != id) return;
  active_.reset();
  push(out, eng::InputEvent::Type::Release, lastX_, lastY_);
}

}  // namespace plat::web
