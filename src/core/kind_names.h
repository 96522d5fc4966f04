// Every entity kind of the game by name. A kind is registered by the family
// that owns it; any kind may name any other through these constants.
#pragma once

#include "engine/kind.h"

namespace sb::k {

inline const eng::KindRef Obj_ServiceButton{"Obj_ServiceButton"};
inline const eng::KindRef Obj_GooglePlayServices_Leaderboard_Show{"Obj_GooglePlayServices_Leaderboard_Show"};
inline const eng::KindRef Obj_GooglePlayServices_Leaderboard_Show120{"Obj_GooglePlayServices_Leaderboard_Show120"};
inline const eng::KindRef Obj_GooglePlayServices_Leaderboard_SubmitScore{
    "Obj_GooglePlayServices_Leaderboard_SubmitScore"};
inline const eng::KindRef Obj_GooglePlayServices_Leaderboard_SubmitScore121{
    "Obj_GooglePlayServices_Leaderboard_SubmitScore121"};
inline const eng::KindRef obj_leaderboard{"obj_leaderboard"};
inline const eng::KindRef oBalloon{"oBalloon"};
inline const eng::KindRef oBalloonDestroyed{"oBalloonDestroyed"};
inline const eng::KindRef oCargoRobot{"oCargoRobot"};
inline const eng::KindRef oCloud{"oCloud"};
inline const eng::KindRef oCloud2{"oCloud2"};
inline const eng::KindRef oController{"oController"};
inline const eng::KindRef oEndoloon{"oEndoloon"};
inline const eng::KindRef oEndoloonDestroyed{"oEndoloonDestroyed"};
inline const eng::KindRef oEnemySparkball{"oEnemySparkball"};
inline const eng::KindRef oExplosion{"oExplosion"};
inline const eng::KindRef oExplosionShard{"oExplosionShard"};
inline const eng::KindRef oEyeDemon{"oEyeDemon"};
inline const eng::KindRef oGhostHand{"oGhostHand"};
inline const eng::KindRef oGhostSpikeball{"oGhostSpikeball"};
inline const eng::KindRef oGoldShard{"oGoldShard"};
inline const eng::KindRef oHazardParent{"oHazardParent"};
inline const eng::KindRef oLockedNote{"oLockedNote"};
inline const eng::KindRef oLevelOneButton{"oLevelOneButton"};
inline const eng::KindRef oLevelTwoButton{"oLevelTwoButton"};
inline const eng::KindRef oLevelThreeButton{"oLevelThreeButton"};
inline const eng::KindRef oLevelFourButton{"oLevelFourButton"};
inline const eng::KindRef oLevelFiveButton{"oLevelFiveButton"};
inline const eng::KindRef oLevelSixButton{"oLevelSixButton"};
inline const eng::KindRef oLevelSevenButton{"oLevelSevenButton"};
inline const eng::KindRef oLevelEightButton{"oLevelEightButton"};
inline const eng::KindRef oLevelSelect{"oLevelSelect"};
inline const eng::KindRef oLevelUnlockButton{"oLevelUnlockButton"};
inline const eng::KindRef oMeteorite{"oMeteorite"};
inline const eng::KindRef oPauseButton{"oPauseButton"};
inline const eng::KindRef oPoof{"oPoof"};
inline const eng::KindRef oPowerupButton{"oPowerupButton"};
inline const eng::KindRef oPowerupDice{"oPowerupDice"};
inline const eng::KindRef oQuit{"oQuit"};
inline const eng::KindRef oRaincloud{"oRaincloud"};
inline const eng::KindRef oRecords{"oRecords"};
inline const eng::KindRef oRestartButton{"oRestartButton"};
inline const eng::KindRef oResumeButton{"oResumeButton"};
inline const eng::KindRef oRobotParent{"oRobotParent"};
inline const eng::KindRef oSalmon{"oSalmon"};
inline const eng::KindRef oSandbagPowerup{"oSandbagPowerup"};
inline const eng::KindRef oRunCard{"oRunCard"};
inline const eng::KindRef oShard{"oShard"};
inline const eng::KindRef oShardBank{"oShardBank"};
inline const eng::KindRef oShardMagnetPowerup{"oShardMagnetPowerup"};
inline const eng::KindRef oShardTemporary{"oShardTemporary"};
inline const eng::KindRef oSoulScope{"oSoulScope"};
inline const eng::KindRef oSparkBall{"oSparkBall"};
inline const eng::KindRef oSparkBlasterPowerup{"oSparkBlasterPowerup"};
inline const eng::KindRef oSparkRobotBottom{"oSparkRobotBottom"};
inline const eng::KindRef oSparkRobotTop{"oSparkRobotTop"};
inline const eng::KindRef oSpeedUp{"oSpeedUp"};
inline const eng::KindRef oSpikeBall{"oSpikeBall"};
inline const eng::KindRef oSpikeBallBig{"oSpikeBallBig"};
inline const eng::KindRef oSpikeBallTemporary{"oSpikeBallTemporary"};
inline const eng::KindRef oSpikeParent{"oSpikeParent"};
inline const eng::KindRef oSpikeRobotBottom{"oSpikeRobotBottom"};
inline const eng::KindRef oSpikeRobotTop{"oSpikeRobotTop"};
inline const eng::KindRef oStart{"oStart"};
inline const eng::KindRef oStats{"oStats"};
inline const eng::KindRef oTapTilt{"oTapTilt"};
inline const eng::KindRef oTitleScreenBalloon{"oTitleScreenBalloon"};
inline const eng::KindRef oUpdraft{"oUpdraft"};
inline const eng::KindRef oWatchAd{"oWatchAd"};

}  // namespace sb::k
