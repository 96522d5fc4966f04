// The title room's kinds: level buttons, the unlock flash, the title balloon,
// the shard bank, quit, the records and statistics panels, and the
// tap-and-tilt hint of the level rooms.
#include "core/register.h"
#include "menus/level_buttons.h"
#include "menus/panels.h"
#include "menus/tap_tilt.h"
#include "menus/title_buttons.h"

namespace sb {

void registerMenuKinds(eng::Kinds& kinds) {
  kinds.add<LevelOneButton>("oLevelOneButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<2>>("oLevelTwoButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<3>>("oLevelThreeButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<4>>("oLevelFourButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<5>>("oLevelFiveButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<6>>("oLevelSixButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<7>>("oLevelSevenButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<8>>("oLevelEightButton", {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LockedNote>("oLockedNote", {.depth = -30});
  kinds.add<LevelUnlockFlash>("oLevelUnlockButton", {.sprite = "sLevelUnlockButton", .depth = -20});
  kinds.add<TitleScreenBalloon>("oTitleScreenBalloon", {.sprite = "sTitleScreenBalloon", .depth = -8});
  kinds.add<ShardBank>("oShardBank", {.sprite = "sShardBank", .depth = -1});
  kinds.add<QuitButton>("oQuit", {.sprite = "sQuit", .depth = -2});
  kinds.add<RecordsButton>("oRecords", {.sprite = "sRecords", .depth = -10});
  kinds.add<StatsButton>("oStats", {.sprite = "sStats", .depth = -10});
  kinds.add<TapTilt>("oTapTilt", {.sprite = "sTapTilt", .depth = -9});
}

}  // namespace sb
