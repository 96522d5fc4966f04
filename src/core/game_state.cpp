/*
 * Walks the shared game record and hands each field to a visitor under its own name, in the order
 * of declaration. The visitor decides what happens to the values; nothing here changes or checks
 * them. Numbers go straight to the visitor, while the held power-up goes through a helper with its
 * table of names.
 */
#include "core/game_state.h"

namespace sb {

// A field added to GameState has to be added here by hand, or visitors will not see it.
void GameState::visit(eng::FieldVisitor& v) {
  v.field("levelSpeed", levelSpeed);
  v.field("paused", paused);
  v.field("playerX", playerX);
  v.field("playerY", playerY);
  // The 4 is the number of names in kPowerupKindNames, which must stay in the order of the
  // enumerators and grow with them.
  eng::visitEnum(v, "heldPowerup", heldPowerup, kPowerupKindNames, 4);
  v.field("powerupActive", powerupActive);
  v.field("powerupTimer", powerupTimer);
  v.field("shardVacuum", shardVacuum);
  v.field("shardStreak", shardStreak);
  v.field("highestStreak", highestStreak);
  v.field("shardsSinceLastPowerup", shardsSinceLastPowerup);
  v.field("shardsToReward", shardsToReward);
  v.field("reward_ready", reward_ready);
  v.field("level1Highscore", level1Highscore);
  v.field("level2Highscore", level2Highscore);
  v.field("level3Highscore", level3Highscore);
  v.field("level4Highscore", level4Highscore);
  v.field("level5Highscore", level5Highscore);
  v.field("level6Highscore", level6Highscore);
  v.field("level7Highscore", level7Highscore);
  v.field("level8Highscore", level8Highscore);
  v.field("highscoreTotal", highscoreTotal);
  v.field("level2Unlocked", level2Unlocked);
  v.field("level3Unlocked", level3Unlocked);
  v.field("level4Unlocked", level4Unlocked);
  v.field("level5Unlocked", level5Unlocked);
  v.field("level6Unlocked", level6Unlocked);
  v.field("level7Unlocked", level7Unlocked);
  v.field("level8Unlocked", level8Unlocked);
  v.field("soulScopeObtained", soulScopeObtained);
  v.field("totalShardsCollected", totalShardsCollected);
  v.field("shardBank", shardBank);
  v.field("gamesPlayed", gamesPlayed);
  v.field("spikeDeaths", spikeDeaths);
  v.field("salmonDeaths", salmonDeaths);
  v.field("endoloonDeaths", endoloonDeaths);
  v.field("meteorDeaths", meteorDeaths);
  v.field("sparkbotDeaths", sparkbotDeaths);
  v.field("crushbotDeaths", crushbotDeaths);
  v.field("cargobotDeaths", cargobotDeaths);
  v.field("totalAdsWatched", totalAdsWatched);
  v.field("adWatched", adWatched);
}

}  // namespace sb
