// The title room's kinds: level buttons, the unlock flash, the title balloon,
// the shard bank, quit, the records and statistics panels, and the
// tap-and-tilt hint of the level rooms.
#include "core/register.h"
#include "core/kind_names.h"
#include "menus/level_buttons.h"
#include "menus/panels.h"
#include "menus/tap_tilt.h"
#include "menus/title_buttons.h"

namespace sb {

// Ties each menu kind's name to its behaviour class and starting depth, and to a sprite where it
// has one.
void registerMenuKinds(eng::Kinds& kinds) {
  kinds.add<LevelOneButton>(k::oLevelOneButton, {.sprite = "sLevelButton", .depth = -5});
  // The template argument picks the row of the level table, so it must be 2 to 8. All the level
  // buttons share one sprite and differ by its frame.
  kinds.add<LevelButtonOf<2>>(k::oLevelTwoButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<3>>(k::oLevelThreeButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<4>>(k::oLevelFourButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<5>>(k::oLevelFiveButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<6>>(k::oLevelSixButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<7>>(k::oLevelSevenButton, {.sprite = "sLevelButton", .depth = -5});
  kinds.add<LevelButtonOf<8>>(k::oLevelEightButton, {.sprite = "sLevelButton", .depth = -5});
  // Has no sprite because its onDraw paints the whole box and text itself.
  kinds.add<LockedNote>(k::oLockedNote, {.depth = -30});
  // LevelButton::onRoomStart spawns this kind by name, at the button's own position.
  kinds.add<LevelUnlockFlash>(k::oLevelUnlockButton, {.sprite = "sLevelUnlockButton", .depth = -20});
  kinds.add<TitleScreenBalloon>(k::oTitleScreenBalloon, {.sprite = "sTitleScreenBalloon", .depth = -8});
  kinds.add<ShardBank>(k::oShardBank, {.sprite = "sShardBank", .depth = -1});
  kinds.add<QuitButton>(k::oQuit, {.sprite = "sQuit", .depth = -2});
  kinds.add<RecordsButton>(k::oRecords, {.sprite = "sRecords", .depth = -10});
  kinds.add<StatsButton>(k::oStats, {.sprite = "sStats", .depth = -10});
  // TapTilt's onCreate sets only its timer, so its depth comes from here, unlike the kinds above,
  // which set theirs again on creation.
  kinds.add<TapTilt>(k::oTapTilt, {.sprite = "sTapTilt", .depth = -9});
}

}  // namespace sb
