// The one record of game variables shared between kinds that outlives a room.
// Kinds read and write its fields directly; the controller's onCreate resets
// it, the save file loads and stores the saved fields.
#pragma once

#include "engine/entity.h"
#include "engine/types.h"
#include "engine/world.h"

namespace sb {

using eng::Real;

enum class PowerupKind : int { None, Sandbag, ShardVacuum, SparkBlaster };
inline constexpr const char* kPowerupKindNames[] = {"None", "Sandbag", "ShardVacuum", "SparkBlaster"};

struct GameState {
  // Scroll, pause and player position
  Real levelSpeed = 0;
  Real paused = 0;
  Real playerX = 0;
  Real playerY = 0;
  // Power-up
  PowerupKind heldPowerup = PowerupKind::None;
  Real powerupActive = 0;
  Real powerupTimer = 0;
  Real shardVacuum = 0;
  // Streak and reward counters
  Real shardStreak = 0;
  Real highestStreak = 0;
  Real shardsSinceLastPowerup = 0;
  Real shardsToReward = 50;
  Real reward_ready = 0;
  // High scores
  Real level1Highscore = 0;
  Real level2Highscore = 0;
  Real level3Highscore = 0;
  Real level4Highscore = 0;
  Real level5Highscore = 0;
  Real level6Highscore = 0;
  Real level7Highscore = 0;
  Real level8Highscore = 0;
  Real highscoreTotal = 0;
  // Unlocks and the soul scope
  Real level2Unlocked = 0;
  Real level3Unlocked = 0;
  Real level4Unlocked = 0;
  Real level5Unlocked = 0;
  Real level6Unlocked = 0;
  Real level7Unlocked = 0;
  Real level8Unlocked = 0;
  Real soulScopeObtained = 0;
  // Lifetime statistics
  Real totalShardsCollected = 0;
  Real shardBank = 0;
  Real gamesPlayed = 0;
  Real spikeDeaths = 0;
  Real salmonDeaths = 0;
  Real endoloonDeaths = 0;
  Real meteorDeaths = 0;
  Real sparkbotDeaths = 0;
  Real crushbotDeaths = 0;
  Real cargobotDeaths = 0;
  Real totalAdsWatched = 0;
  // Lasts until the game ends
  Real adWatched = 0;

  // Every field by its own name, for the dump.
  void visit(eng::FieldVisitor& v);
};

// The game's flags are numbers holding 0 or 1, as the save file and the dump
// keep them; these read them with the runtime's tolerance.
inline bool isOne(Real flag) { return eng::eq(flag, 1); }
inline bool isZero(Real flag) { return eng::eq(flag, 0); }

// A running level stands still while this holds: behind the start gate and
// while the pause button has paused it.
inline bool isPaused(const GameState& gs) { return isOne(gs.paused); }

// The game state of the world an entity lives in.
inline GameState& gameState(eng::World& w) { return w.context<GameState>(); }
inline GameState& gameState(const eng::Entity& e) { return e.world().context<GameState>(); }

}  // namespace sb
