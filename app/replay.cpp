/*
 * Moves a save file between a data folder and a recording, and owns the temporary folder a replay
 * may play in. saveAtLaunch() reads the save as text, placeRecordedSave() makes a folder match
 * such a text, and ScratchFolder ties a directory's life to an object's.
 */
#include "app/replay.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/save_file.h"
#include "engine/file_read.h"
#include "engine/storage.h"

namespace app {

namespace {

constexpr std::size_t kSaveLimit = 1 << 20;  // a save is a few hundred bytes

}  // namespace

std::optional<std::string> saveAtLaunch(const std::string& dataDir) {
  eng::FileText f = eng::readRegularFile(eng::Storage(dataDir).pathOf(sb::kSaveFileName), kSaveLimit);
  if (!f.ok()) return std::nullopt;
  return std::move(f.text);
}

bool placeRecordedSave(const std::optional<std::string>& save, const std::string& dataDir, std::string* error) {
  // Before the game's own storage claims the folder.
  if (save) return eng::writeFileWhole(dataDir, sb::kSaveFileName, *save, 0644, error);
  const std::string path = eng::Storage(dataDir).pathOf(sb::kSaveFileName);
  std::error_code ec;
  // Removing a file that isn't there sets no error, so a folder without a save counts as success.
  std::filesystem::remove(path, ec);
  if (ec && error) *error = path + ": cannot be removed: " + ec.message();
  return !ec;
}

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skyballoon-replay-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable, null-terminated
  // copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace app
