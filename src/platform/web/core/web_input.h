// Browser input as the engine's events, the way the desktop window turns its
// devices into them: positions mapped through the letterbox into room pixels,
// the first finger down as the pointer until it lifts, a mouse's left button
// as the finger and its right button's release on its own, keys by name, and
// the device's motion sensor as the tilt reading.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "platform/common/letterbox.h"

namespace plat::web {

// A key of the keyboard event's `key` value ("a", "ArrowLeft", "Escape", " ").
// Keys the game has no use for give nothing.
std::optional<eng::Key> keyFromDom(std::string_view key);

// The screen's orientation from `screen.orientation.type`
// ("landscape-primary", ...), or, where a browser lacks it, from the older
// `window.orientation` angle (90, -90, 0, 180).
std::optional<eng::Orientation> orientationFromDom(std::string_view type, int angle);

// The tilt reading from a motion event's acceleration including gravity, in
// m/s^2 along the device's own axes: each axis in standard gravities, -1..1.
eng::InputEvent tiltFromMotion(double ax, double ay);

class PointerInput {
 public:
  enum class Device { Mouse, Touch, Pen };

  // The canvas and room sizes, to map display pixels to room pixels.
  void setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight);
  const Letterbox& letterbox() const { return box_; }

  // Pointer events with positions in display pixels from the canvas's
  // top-left corner. button: 0 the main button or a finger, 2 the right one.
  void down(int id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out);
  void up(int id, Device device, int button, double x, double y, std::vector<eng::InputEvent>& out);
  void move(int id, Device device, double x, double y, std::vector<eng::InputEvent>& out);
  // The browser took the pointer away (a system gesture): the finger lifts
  // where it was last seen.
  void cancel(int id, std::vector<eng::InputEvent>& out);
  bool held() const { return active_.has_value(); }

 private:
  void push(std::vector<eng::InputEvent>& out, eng::InputEvent::Type type, double x, double y) const;

  Letterbox box_;
  int roomW_ = 568, roomH_ = 320;
  std::optional<int> active_;  // the pointer that is the finger
  double lastX_ = 0, lastY_ = 0;
};

}  // namespace plat::web
