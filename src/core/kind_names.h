// Every entity kind of the game by name, each written once. A kind is
// registered by the family that owns it, through its constant here; any kind
// may name any other through these constants. Start-up checks that each names
// a registered kind and that no kind is registered without one.
#pragma once

#include "engine/kind.h"

// clang-format off
#define SB_KIND_NAMES(X) \
  X(Obj_ServiceButton) \
  X(Obj_GooglePlayServices_Leaderboard_Show) \
  X(Obj_GooglePlayServices_Leaderboard_Show120) \
  X(Obj_GooglePlayServices_Leaderboard_SubmitScore) \
  X(Obj_GooglePlayServices_Leaderboard_SubmitScore121) \
  X(obj_leaderboard) \
  X(oBalloon) \
  X(oBalloonDestroyed) \
  X(oCargoRobot) \
  X(oCloud) \
  X(oCloud2) \
  X(oController) \
  X(oEndoloon) \
  X(oEndoloonDestroyed) \
  X(oEnemySparkball) \
  X(oExplosion) \
  X(oExplosionShard) \
  X(oEyeDemon) \
  X(oGhostHand) \
  X(oGhostSpikeball) \
  X(oGoldShard) \
  X(oHazardParent) \
  X(oLockedNote) \
  X(oLevelOneButton) \
  X(oLevelTwoButton) \
  X(oLevelThreeButton) \
  X(oLevelFourButton) \
  X(oLevelFiveButton) \
  X(oLevelSixButton) \
  X(oLevelSevenButton) \
  X(oLevelEightButton) \
  X(oLevelSelect) \
  X(oLevelUnlockButton) \
  X(oMeteorite) \
  X(oPauseButton) \
  X(oPoof) \
  X(oPowerupButton) \
  X(oPowerupDice) \
  X(oQuit) \
  X(oRaincloud) \
  X(oRecords) \
  X(oRestartButton) \
  X(oResumeButton) \
  X(oRobotParent) \
  X(oSalmon) \
  X(oSandbagPowerup) \
  X(oRunCard) \
  X(oShard) \
  X(oShardBank) \
  X(oShardMagnetPowerup) \
  X(oShardTemporary) \
  X(oSoulScope) \
  X(oSparkBall) \
  X(oSparkBlasterPowerup) \
  X(oSparkRobotBottom) \
  X(oSparkRobotTop) \
  X(oSpeedUp) \
  X(oSpikeBall) \
  X(oSpikeBallBig) \
  X(oSpikeBallTemporary) \
  X(oSpikeParent) \
  X(oSpikeRobotBottom) \
  X(oSpikeRobotTop) \
  X(oStart) \
  X(oStats) \
  X(oTapTilt) \
  X(oTitleScreenBalloon) \
  X(oUpdraft) \
  X(oWatchAd)
// clang-format on

namespace sb::k {

#define SB_KIND_REF(name) inline const eng::KindRef name{#name};
SB_KIND_NAMES(SB_KIND_REF)
#undef SB_KIND_REF

// Every constant above, for the start-up check.
#define SB_KIND_ADDRESS(name) &name,
inline const eng::KindRef* const kAll[] = {SB_KIND_NAMES(SB_KIND_ADDRESS)};
#undef SB_KIND_ADDRESS

}  // namespace sb::k
