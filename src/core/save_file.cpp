// Loading and storing progress. The storage rewrites the file whole (a new
// file beside the old one, flushed, then renamed over it), keeps the last
// whole save as PLX.sav.bak, and never writes over a save it could not read,
// so a crash, a full disk or an unreadable file leaves the progress intact.
#include "core/save_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/scripts.h"
#include "engine/printable.h"

namespace sb {

namespace {

constexpr SaveKey kKeys[] = {
    {"Scores", "Level 1 Highscore", &GameState::level1Highscore},
    {"Scores", "Level 2 Highscore", &GameState::level2Highscore},
    {"Scores", "Level 3 Highscore", &GameState::level3Highscore},
    {"Scores", "Level 4 Highscore", &GameState::level4Highscore},
    {"Scores", "Level 5 Highscore", &GameState::level5Highscore},
    {"Scores", "Level 6 Highscore", &GameState::level6Highscore},
    {"Scores", "Level 7 Highscore", &GameState::level7Highscore},
    {"Scores", "Level 8 Highscore", &GameState::level8Highscore},
    {"Stats", "Total Shards Collected", &GameState::totalShardsCollected},
    {"Stats", "Shard Bank", &GameState::shardBank},
    {"Stats", "Games Played", &GameState::gamesPlayed},
    {"Stats", "Spike Deaths", &GameState::spikeDeaths},
    {"Stats", "Salmon Deaths", &GameState::salmonDeaths},
    {"Stats", "Endoloon Deaths", &GameState::endoloonDeaths},
    {"Stats", "Meteor Deaths", &GameState::meteorDeaths},
    {"Stats", "Sparkbot Deaths", &GameState::sparkbotDeaths},
    {"Stats", "Crushbot Deaths", &GameState::crushbotDeaths},
    {"Stats", "Cargobot Deaths", &GameState::cargobotDeaths},
    {"Stats", "Highest Streak", &GameState::highestStreak},
    {"Stats", "Total Ads Watched", &GameState::totalAdsWatched},
    {"Unlocks", "Level 2 Unlocked", &GameState::level2Unlocked},
    {"Unlocks", "Level 3 Unlocked", &GameState::level3Unlocked},
    {"Unlocks", "Level 4 Unlocked", &GameState::level4Unlocked},
    {"Unlocks", "Level 5 Unlocked", &GameState::level5Unlocked},
    {"Unlocks", "Level 6 Unlocked", &GameState::level6Unlocked},
    {"Unlocks", "Level 7 Unlocked", &GameState::level7Unlocked},
    {"Unlocks", "Level 8 Unlocked", &GameState::level8Unlocked},
};

// What IniFile::readReal reads as a number: a finite one, blanks after it allowed.
bool isFiniteNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  while (*end == ' ' || *end == '\t') ++end;
  return end != begin && *end == '\0' && errno != ERANGE && std::isfinite(v);
}

// Scores and statistics count things: a whole number, 0 or more.
bool isCount(const SaveKey& k) { return std::strcmp(k.section, "Unlocks") != 0; }

void warn(const std::string& line) { std::fprintf(stderr, "skyballoon: warning: %s\n", line.c_str()); }

}  // namespace

std::span<const SaveKey> saveKeys() { return kKeys; }

void scr_load(eng::World& w) {
  eng::Storage& storage = w.storage();
  const eng::Storage::Loaded loaded = storage.load(kSaveFileName);
  // An unreadable line is skipped; the rest of the file still loads. A file
  // that cannot be read at all is left as it is: saving is off for the run.
  for (const std::string& message : loaded.messages) warn(message);
  // A first launch has no file: every field keeps its default.
  if (!loaded.found) return;
  const eng::IniFile& file = loaded.file;
  GameState& gs = gameState(w);
  const std::string path = eng::printable(storage.pathOf(kSaveFileName));
  // A missing key, or a value that is not a finite number, reads as 0; a
  // value that is there but unreadable is named, so it is not lost unseen.
  for (const SaveKey& k : kKeys) {
    Real v = file.readReal(k.section, k.key, 0);
    const std::string* text = file.readText(k.section, k.key);
    const std::string where =
        path + ": [" + k.section + "] " + k.key + ": '" + (text ? eng::printable(*text, 40) : "") + "'";
    if (text && !isFiniteNumber(*text)) {
      warn(where + " is not a number; it reads as 0");
    } else if (isCount(k) && (v < 0 || v != std::floor(v))) {
      const Real count = v < 0 ? 0 : std::floor(v);
      warn(where + " is not a whole number of 0 or more; it reads as " + eng::formatNumber(count));
      v = count;
    }
    gs.*k.field = v;
  }
}

void scr_save(eng::World& w) {
  const GameState& gs = gameState(w);
  eng::IniFile file;
  for (const SaveKey& k : kKeys) file.writeReal(k.section, k.key, gs.*k.field);
  std::string error;
  // On failure the old file stays as it was and the game goes on; each cause
  // is told once, not at every save.
  const bool saved = w.storage().close(kSaveFileName, file, &error);
  if (!error.empty()) warn(saved ? error : "progress not saved: " + error);
}

}  // namespace sb
