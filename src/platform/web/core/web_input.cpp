/*
 * Translates the browser's key and orientation strings into engine values through fixed lookups
 * that keep no state. An unknown input gives an empty optional, which WebPlatform ignores without
 * queueing an event.
 */
#include "platform/web/core/web_input.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace plat::web {

std::optional<eng::Key> keyFromDom(std::string_view key) {
  // The size counts bytes, so a letter such as "é", two bytes in UTF-8, skips this branch and
  // finds no match in the table.
  if (key.size() == 1) {
    const char c = key[0];
    // Relies on the engine's letter keys being consecutive: "c" gives A + 2. Upper case maps to
    // the same key, so Shift and Caps Lock make no difference.
    if (c >= 'a' && c <= 'z') return static_cast<eng::Key>(static_cast<int>(eng::Key::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<eng::Key>(static_cast<int>(eng::Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<eng::Key>(static_cast<int>(eng::Key::Num0) + (c - '0'));
    if (c == ' ') return eng::Key::Space;
    return std::nullopt;
  }
  // Several spellings share a key because browsers have used different names for it, such as "Esc"
  // and "Escape".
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
  // The angle counts just when the type is empty; an unknown type gives nothing, whatever the
  // angle.
  if (!type.empty()) return std::nullopt;
  switch (angle) {
    case 90:
      return eng::Orientation::Landscape;
    // -90 and 270 degrees are the same rotation, as are 180 and -180 below.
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

}  // namespace plat::web
