// Input as the simulation sees it: the events a frame delivers and the state
// that queries read. Platforms and input scripts produce InputEvents in room
// pixels; the world turns them into entity events.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace eng {

enum class Key : int {
  Unknown = 0,
  Left,
  Right,
  Up,
  Down,
  Escape,
  Tab,
  Space,
  Enter,
  Backspace,
  F11,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Count
};

std::string_view keyName(Key k);
std::optional<Key> keyFromName(std::string_view name);  // "S", "Tab", "Left", ...

enum class Orientation : int { Landscape, LandscapeFlipped, Portrait, PortraitFlipped };
std::string_view orientationName(Orientation o);
std::optional<Orientation> orientationFromName(std::string_view name);

// The controls the player is using, for the hints that name them: a touch
// screen (and its tilt), a mouse and keyboard, or a game controller. The
// platform says which, from the device of the last press, key or button.
enum class Controls : int { Touch, MouseAndKeys, Gamepad };
std::string_view controlsName(Controls c);  // "touch", "keys", "gamepad"
std::optional<Controls> controlsFromName(std::string_view name);

struct InputEvent {
  // FocusLost: the window lost the input focus (the player switched to
  // another program or minimised it); kinds hear it through onFocusLost.
  // Controls: the player took up other controls (see Controls).
  enum class Type {
    Press,
    Release,
    Move,
    Tap,
    RightRelease,
    KeyDown,
    KeyUp,
    Tilt,
    Orientation,
    Quit,
    FocusLost,
    Controls
  };
  Type type = Type::Move;
  Real x = 0;  // pointer position in room pixels, or the tilt reading
  Real y = 0;
  Key key = Key::Unknown;
  eng::Orientation orientation = eng::Orientation::Landscape;
  eng::Controls controls = eng::Controls::Touch;
};

std::string_view eventTypeName(InputEvent::Type t);

// The largest tilt on an axis, in g: a phone at rest reads at most 1 g on an
// axis and a shaken one a little more. A reading beyond it counts as this
// much, and one that is not a number at all as none, so that a bad sensor or
// script can never send a position off to infinity.
inline constexpr Real kMostTilt = 2;
Real saneTilt(Real g);

// What the queries of the running frame see.
struct InputState {
  bool pointerHeld = false;
  Real pointerX = 0, pointerY = 0;
  Real pressX = 0, pressY = 0;
  int pressFrames = 0;  // frames since the press, for tap detection
  bool pressMoved = false;
  int fingerKeyFrames = 0;  // frames since a finger key (Space, Up) went down
  std::array<bool, static_cast<int>(Key::Count)> held{};
  std::array<bool, static_cast<int>(Key::Count)> pressed{};  // went down this frame
  Real tiltX = 0, tiltY = 0;
  Orientation orientation = Orientation::Landscape;
  Controls controls = Controls::Touch;      // until the platform tells otherwise
  int displayWidth = 0, displayHeight = 0;  // display pixels
};

// A press and release count as a tap when the release comes within this many
// frames of the press and the pointer stayed within kTapSlop pixels.
inline constexpr int kTapFrames = 15;

// On a keyboard, Space and Up do what a finger does: held, the pointer counts
// as held; a press shorter than a tap is a tap on the sky (it reaches the
// backdrop kinds and every global tap handler, never a button). Return taps
// the backdrop alone.
inline bool isFingerKey(Key k) { return k == Key::Space || k == Key::Up; }
inline constexpr Real kTapSlop = 8;

}  // namespace eng
