// Where the room sits on a display: scaled to fit, centred between black
// bars. Every platform shows its picture through this one rule, and maps its
// pointer positions back through it, so a tap lands on the room pixel under
// the finger whatever the window or screen.
#pragma once

namespace plat {

// How the room may be scaled to fit.
enum class Scaling {
  // By the largest whole multiple that fits, so every room pixel is the same
  // size; a display smaller than the room shrinks it to fit instead.
  WholeMultiples,
  // By exactly as much as fits: for screens so dense that an uneven pixel
  // cannot be seen.
  Fractional,
};

// In display pixels.
struct Letterbox {
  double scale = 1;  // display pixels per room pixel
  int x = 0, y = 0, w = 0, h = 0;

  // A display position in room pixels.
  double roomX(double displayX) const { return (displayX - x) / scale; }
  double roomY(double displayY) const { return (displayY - y) / scale; }
};

// The scaling for a screen of this many display pixels per CSS or logical
// pixel: fractional from 2 on, where an uneven pixel cannot be seen.
Scaling scalingFor(double devicePixelRatio);

// A display or room with no size gives the identity (scale 1 at the corner).
Letterbox fitRoom(int displayWidth, int displayHeight, int roomWidth, int roomHeight,
                  Scaling scaling = Scaling::WholeMultiples);

}  // namespace plat
