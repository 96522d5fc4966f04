#include "platform/common/sound_switch.h"

#include <algorithm>
#include <string_view>

#include "engine/file_read.h"
#include "engine/printable.h"

namespace plat {

namespace {

constexpr const char* kSection = "sound";
constexpr const char* kMuted = "muted";

// The line of the file that sets muted, for a message about its value.
int lineOfMuted(const std::string& text) {
  int number = 0;
  int found = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string_view line(text.data() + start, end - start);
    const std::size_t key = line.find_first_not_of(" \t");
    if (key != std::string_view::npos && line.substr(key).rfind(kMuted, 0) == 0) found = number;  // the last one counts
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++start;
  }
  return found;
}

bool isEventOfKey(const eng::InputEvent& e) {
  return (e.type == eng::InputEvent::Type::KeyDown || e.type == eng::InputEvent::Type::KeyUp) &&
         e.key == SoundSwitch::kKey;
}

}  // namespace

void SoundSwitch::load(eng::Storage& storage, std::vector<std::string>& messages) {
  muted_ = false;
  eng::Storage::Loaded loaded = storage.load(kFile);
  // As with the save: a line that is not INI is skipped and said, a torn file
  // gives way to its backup, and what can be read counts.
  for (std::string& m : loaded.messages) messages.push_back(std::move(m));
  if (!loaded.found) return;
  const std::string* value = loaded.file.readText(kSection, kMuted);
  if (!value) return;
  if (*value == "1" || *value == "0") {
    muted_ = *value == "1";
    return;
  }
  const eng::FileText file = eng::readRegularFile(storage.pathOf(kFile), eng::Storage::kLargestFile);
  const int line = file.ok() ? lineOfMuted(file.text) : 0;
  messages.push_back(eng::printable(storage.pathOf(kFile)) + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                     ": muted is 0 or 1, not " + eng::inQuotes(*value) + "; the sound is on");
}

bool SoundSwitch::take(std::vector<eng::InputEvent>& events, eng::Storage& storage, std::string* error) {
  const bool was = muted_;
  for (const eng::InputEvent& e : events) {
    if (isEventOfKey(e) && e.type == eng::InputEvent::Type::KeyDown) muted_ = !muted_;
  }
  events.erase(std::remove_if(events.begin(), events.end(), isEventOfKey), events.end());
  if (muted_ == was) return false;
  eng::IniFile file;
  file.writeText(kSection, kMuted, muted_ ? "1" : "0");
  storage.close(kFile, file, error);
  return true;
}

}  // namespace plat
