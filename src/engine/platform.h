// What the application's loop needs of a platform: input, audio, presenting
// a drawn frame and the pace of frames. The SDL window and the headless
// platform implement it.
#pragma once

#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"

namespace eng {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual AudioBackend* audio() = 0;
  // Appends the input that arrived since the last call, in room pixels.
  virtual void poll(std::vector<InputEvent>& out) = 0;
  // Shows a drawn frame.
  virtual void present(const DrawList& frame) = 0;
  // How many simulation frames are due now: the window waits for the next
  // display refresh and counts fixed 1/60 s steps; headless always says 1.
  virtual int framesDue() = 0;
  // The window was closed.
  virtual bool quitRequested() = 0;
  // The display size in display pixels.
  virtual int displayWidth() = 0;
  virtual int displayHeight() = 0;
  // Whether the room is shown at exactly the size that fits the display
  // (screens so dense that an uneven pixel cannot be seen) rather than by
  // whole multiples.
  virtual bool fractionalScaling() { return false; }
  // The room size, so pointer positions can be mapped into the room.
  virtual void setRoomSize(int width, int height) = 0;
  // Silences every sound and the music, or brings them back. It changes
  // nothing the game sees: sounds still play, unheard.
  virtual void setMuted(bool on) = 0;
  virtual bool muted() const = 0;
};

}  // namespace eng
