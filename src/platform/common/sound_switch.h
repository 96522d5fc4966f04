// The player's sound on/off choice, the same on every device. M (a keyboard's
// key, or the page's sound button, which sends the same key) turns it over;
// the game itself never sees the key. The choice is kept in the data folder
// as sound.ini:
//   [sound]
//   muted=1
// and read at launch, before the first sound plays. A copy of the game that
// cannot save (another copy holds the folder) still mutes for as long as it
// runs. Muting changes nothing in the game: recordings and replays are the
// same either way.
#pragma once

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/storage.h"

namespace plat {

class SoundSwitch {
 public:
  static constexpr const char* kFile = "sound.ini";
  static constexpr eng::Key kKey = eng::Key::M;

  // Reads the choice. Every line to show goes to messages, each naming its
  // file (and line). No file, one that cannot be read, or a muted that is
  // neither 0 nor 1 leaves the sound on; lines that are not INI are skipped.
  void load(eng::Storage& storage, std::vector<std::string>& messages);
  // Takes the mute key's presses and releases out of a frame's input. Each
  // press turns the choice over; when it changed, it is saved (error gets a
  // line when it cannot be, told once per cause) and true comes back.
  bool take(std::vector<eng::InputEvent>& events, eng::Storage& storage, std::string* error);
  bool muted() const { return muted_; }

 private:
  bool muted_ = false;
};

}  // namespace plat
