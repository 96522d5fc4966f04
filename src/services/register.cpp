// The online-services family: the watch-ad button and the leaderboard kinds.
#include "core/register.h"
#include "core/kind_names.h"
#include "services/leaderboard_buttons.h"
#include "services/watch_ad.h"

namespace sb {

// Each add ties a kind name to its behaviour class and to the defaults its entities start with. A
// derived kind names its parent here as well, apart from the C++ inheritance.
void registerServiceKinds(eng::Kinds& kinds) {
  kinds.add<WatchAd>(k::oWatchAd, {.sprite = "sWatchAd", .depth = -10});
  kinds.add<ServiceButton>(k::Obj_ServiceButton, {.sprite = "sServiceButton"});
  kinds.add<LeaderboardSubmitScore>(k::Obj_GooglePlayServices_Leaderboard_SubmitScore,
                                    {.parent = k::Obj_ServiceButton.name(), .sprite = "sServiceButton"});
  kinds.add<LeaderboardShow>(k::Obj_GooglePlayServices_Leaderboard_Show,
                             {.parent = k::Obj_ServiceButton.name(), .sprite = "sLeaderboardButton"});
  // The class derives from LeaderboardShow, but the parent recorded here is the plain service
  // button, as for the other leaderboard buttons.
  kinds.add<LeaderboardShow120>(k::Obj_GooglePlayServices_Leaderboard_Show120,
                                {.parent = k::Obj_ServiceButton.name(), .sprite = "sLeaderboardButton"});
  kinds.add<LeaderboardSubmitScore121>(k::Obj_GooglePlayServices_Leaderboard_SubmitScore121,
                                       {.parent = k::Obj_ServiceButton.name(), .sprite = "sServiceButton"});
  // It has no sprite and declares no onDraw.
  kinds.add<LeaderboardRecord>(k::obj_leaderboard, {.visible = false});
}

}  // namespace sb
