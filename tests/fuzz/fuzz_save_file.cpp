// The save-file reader: any "PLX.sav" loads as finite numbers (an unreadable
// line named in one warning), and what loads, saved and loaded again, is the
// same progress and the same file.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/game_state.h"
#include "core/save_file.h"
#include "core/scripts.h"
#include "engine/world.h"
#include "fuzz_support.h"

namespace {

std::string folder() {
  // In memory where there is a tmpfs: every save is flushed to disk, twice an input.
  static const std::string dir = [] {
    std::string pattern =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/skyballoon-fuzz-save-XXXXXX" : "/tmp/skyballoon-fuzz-save-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (!made) fuzz::broken("a temporary folder can be made", pattern);
    return std::string(made);
  }();
  static const bool cleanUp = [] { return std::atexit([] { std::filesystem::remove_all(dir); }) == 0; }();
  (void)cleanUp;
  return dir;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

eng::World& world() {
  static eng::World* w = [] {
    eng::WorldConfig config;
    config.dataDir = folder();
    static const eng::Catalogue none;  // only the save file is read: no kinds, no assets
    return new eng::World(none, config);
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eng::World& w = world();
  const std::string path = folder() + "/" + sb::kSaveFileName;
  // The file alone, without the backup the last input's saves left beside it.
  std::filesystem::remove(path + ".bak");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::string source = fuzz::text(data, size);

  // The reader as the game calls it, and its warning as the game prints it.
  std::string warning;
  const eng::IniFile file = w.storage().open(sb::kSaveFileName, &warning);
  // A lone CR ends a line for the storage, as '\n' does: lines are counted so.
  std::string lines = source;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) lines[i] = '\n';
  }
  if (!warning.empty()) fuzz::expectErrorLine(warning, path, lines);
  sb::GameState& gs = sb::gameState(w);
  sb::scr_load(w);
  const auto keys = sb::saveKeys();
  std::vector<eng::Real> loaded;
  for (const sb::SaveKey& k : keys) {
    fuzz::expect(std::isfinite(gs.*k.field), "every stored field loads as a finite number", k.key);
    // Scores and statistics are counts: a negative one loads as 0, a fraction as the whole number below it.
    eng::Real says = file.readReal(k.section, k.key, 0);
    if (std::string(k.section) != "Unlocks") says = says < 0 ? 0 : std::floor(says);
    fuzz::expect(gs.*k.field == says, "the game loads what the file says", k.key);
    loaded.push_back(gs.*k.field);
  }

  // Saved and loaded again: the same progress (whole numbers exactly), then a
  // file that no longer changes.
  sb::scr_save(w);
  const std::string first = read(path);
  for (const sb::SaveKey& k : keys) gs.*k.field = -1;
  sb::scr_load(w);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const eng::Real a = loaded[i], b = gs.*keys[i].field;
    if (a == std::floor(a) && std::fabs(a) < 1e15) {
      fuzz::expect(a == b, "a whole number survives a save exactly", keys[i].key);
    } else {
      fuzz::expect(std::fabs(a - b) <= 1e-14 * std::fabs(a), "a number survives a save to 15 digits", keys[i].key);
    }
  }
  sb::scr_save(w);
  fuzz::expect(read(path) == first, "a saved file read and saved again is the same file", first);
  return 0;
}
