// The save file "PLX.sav": which game-state field lives under which section
// and key, in the order the file is written.
#pragma once

#include <span>

#include "core/game_state.h"

namespace sb {

inline constexpr const char* kSaveFileName = "PLX.sav";

struct SaveKey {
  const char* section;
  const char* key;
  Real GameState::*field;
};

// Every stored key: sections Scores, Stats, Unlocks, in writing order.
std::span<const SaveKey> saveKeys();

}  // namespace sb
