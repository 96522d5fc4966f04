// The online-services family: the watch-ad button and the leaderboard kinds.
#include "core/register.h"
#include "services/leaderboard_buttons.h"
#include "services/watch_ad.h"

namespace sb {

void registerServiceKinds(eng::Kinds& kinds) {
  kinds.add<WatchAd>("oWatchAd", {.sprite = "sWatchAd", .depth = -10});
  kinds.add<ServiceButton>("Obj_ServiceButton", {.sprite = "sServiceButton"});
  kinds.add<LeaderboardSubmitScore>("Obj_GooglePlayServices_Leaderboard_SubmitScore",
                                    {.parent = "Obj_ServiceButton", .sprite = "sServiceButton"});
  kinds.add<LeaderboardShow>("Obj_GooglePlayServices_Leaderboard_Show",
                             {.parent = "Obj_ServiceButton", .sprite = "sLeaderboardButton"});
  kinds.add<LeaderboardShow120>("Obj_GooglePlayServices_Leaderboard_Show120",
                                {.parent = "Obj_ServiceButton", .sprite = "sLeaderboardButton"});
  kinds.add<LeaderboardSubmitScore121>("Obj_GooglePlayServices_Leaderboard_SubmitScore121",
                                       {.parent = "Obj_ServiceButton", .sprite = "sServiceButton"});
  kinds.add<LeaderboardRecord>("obj_leaderboard", {.visible = false});
}

}  // namespace sb
