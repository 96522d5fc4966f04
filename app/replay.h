// What a replay needs besides the input: the save the recorded session
// started from, in a data folder of the replay's own, and the online
// services' answers fed back at their frames. `skyballoon --replay` and the
// server's check of a posted run both go through these.
#pragma once

#include <optional>
#include <string>

#include "app/input_script.h"

namespace app {

// The save file as it is now in the data folder, for a recording's `save`
// line: nothing when there is none or it cannot be read (the game then starts
// from the defaults, and so will the replay).
std::optional<std::string> saveAtLaunch(const std::string& dataDir);

// Puts the recorded save in the data folder (written whole), or takes the
// save away when the recorded session had none.
bool placeRecordedSave(const std::optional<std::string>& save, const std::string& dataDir, std::string* error);

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when this goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }  // empty when none could be made
 private:
  std::string path_;
};

}  // namespace app
