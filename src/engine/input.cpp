/*
 * Converts the input enumerations to text names and back, and bounds tilt readings. The name
 * tables are indexed by enumerator value, so their order must follow the enums in input.h. The
 * lookups from a name search the same tables and give nullopt for an unknown one, while the
 * lookups from a value index directly and need a valid enumerator, not Key::Count.
 */
#include "engine/input.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace eng {

namespace {
// A name too many fails to compile, but one too few leaves an empty string at the end and a
// swapped pair goes unnoticed.
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kKeyNames = {
    "Unknown", "Left", "Right", "Up", "Down", "Escape", "Tab", "Space", "Return", "Backspace", "F11", "A",
    "B",       "C",    "D",     "E",  "F",    "G",      "H",   "I",     "J",      "K",         "L",   "M",
    "N",       "O",    "P",     "Q",  "R",    "S",      "T",   "U",     "V",      "W",         "X",   "Y",
    "Z",       "0",    "1",     "2",  "3",    "4",      "5",   "6",     "7",      "8",         "9"};
constexpr std::array<std::string_view, 4> kOrientationNames = {"landscape", "landscape-flipped", "portrait",
                                                               "portrait-flipped"};
constexpr std::array<std::string_view, 3> kControlsNames = {"touch", "keys", "gamepad"};
}  // namespace

std::string_view keyName(Key k) { return kKeyNames[static_cast<std::size_t>(k)]; }

std::optional<Key> keyFromName(std::string_view name) {
  // Starts past entry 0, so the text "Unknown" gives nullopt and not a key.
  for (std::size_t i = 1; i < kKeyNames.size(); ++i) {
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  }
  // keyName gives "Return" for this key, so both spellings are read but only that one is written.
  if (name == "Enter") return Key::Enter;  // the name recordings used to write
  // Lower-case letters name the same keys.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    // Relies on A to Z being consecutive in Key: 'c' lies 2 past 'a', which gives Key::A + 2,
    // Key::C.
    return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
  }
  return std::nullopt;
}

std::string_view orientationName(Orientation o) { return kOrientationNames[static_cast<std::size_t>(o)]; }

std::optional<Orientation> orientationFromName(std::string_view name) {
  for (std::size_t i = 0; i < kOrientationNames.size(); ++i) {
    if (kOrientationNames[i] == name) return static_cast<Orientation>(i);
  }
  return std::nullopt;
}

std::string_view controlsName(Controls c) { return kControlsNames[static_cast<std::size_t>(c)]; }

std::optional<Controls> controlsFromName(std::string_view name) {
  for (std::size_t i = 0; i < kControlsNames.size(); ++i) {
    if (kControlsNames[i] == name) return static_cast<Controls>(i);
  }
  return std::nullopt;
}

std::string_view eventTypeName(InputEvent::Type t) {
  switch (t) {
    case InputEvent::Type::Press:
      return "press";
    case InputEvent::Type::Release:
      return "release";
    case InputEvent::Type::Move:
      return "move";
    case InputEvent::Type::Tap:
      return "tap";
    case InputEvent::Type::RightRelease:
      return "rrelease";
    case InputEvent::Type::KeyDown:
      return "keydown";
    case InputEvent::Type::KeyUp:
      return "keyup";
    case InputEvent::Type::Tilt:
      return "tilt";
    case InputEvent::Type::Orientation:
      return "orientation";
    case InputEvent::Type::Quit:
      return "quit";
    case InputEvent::Type::FocusLost:
      return "focuslost";
    case InputEvent::Type::Controls:
      return "controls";
  }
  // Reached only by a value that matches no case, such as a new Type without a name here.
  return "?";
}

// NaN is tested first because its comparisons are all false, so clamp would hand it back.
// Infinities do clamp: minus infinity becomes -2.
Real saneTilt(Real g) { return std::isnan(g) ? 0 : std::clamp(g, -kMostTilt, kMostTilt); }

}  // namespace eng
