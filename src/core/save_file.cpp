// Loading and storing progress. The file is rewritten whole: the new content
// goes to a file beside the old one, is flushed and then renamed over it, so a
// crash or a full disk mid-save leaves the previous progress intact.
#include "core/save_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/scripts.h"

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

}  // namespace

std::span<const SaveKey> saveKeys() { return kKeys; }

void scr_load(eng::World& w) {
  eng::Storage& storage = w.storage();
  // A first launch has no file: every field keeps its default.
  if (!storage.exists(kSaveFileName)) return;
  std::string warning;
  const eng::IniFile file = storage.open(kSaveFileName, &warning);
  // An unreadable line is skipped; the rest of the file still loads.
  if (!warning.empty()) std::fprintf(stderr, "skyballoon: warning: %s\n", warning.c_str());
  GameState& gs = gameState(w);
  // A missing key, or a value that is not a finite number, reads as 0; a
  // value that is there but unreadable is named, so it is not lost unseen.
  for (const SaveKey& k : kKeys) {
    gs.*k.field = file.readReal(k.section, k.key, 0);
    const std::string* text = file.readText(k.section, k.key);
    if (text && !isFiniteNumber(*text)) {
      std::string shown = *text;
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
      }
      std::fprintf(stderr, "skyballoon: warning: %s: [%s] %s: '%s' is not a number; it reads as 0\n",
                   storage.pathOf(kSaveFileName).c_str(), k.section, k.key, shown.c_str());
    }
  }
}

void scr_save(eng::World& w) {
  const GameState& gs = gameState(w);
  eng::IniFile file;
  for (const SaveKey& k : kKeys) file.writeReal(k.section, k.key, gs.*k.field);
  std::string error;
  // On failure the old file stays as it was and the game goes on.
  if (!w.storage().close(kSaveFileName, file, &error)) {
    std::fprintf(stderr, "skyballoon: warning: progress not saved: %s\n", error.c_str());
  }
}

}  // namespace sb
