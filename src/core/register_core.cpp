// The run core: the controller and the kinds of a run's flow.
#include "core/controller.h"
#include "core/kind_names.h"
#include "core/register.h"
#include "core/run_card.h"
#include "core/run_flow.h"

namespace sb {

void registerCoreKinds(eng::Kinds& kinds) {
  kinds.add<Controller>(k::oController, {.depth = -1, .persistent = true});
  // The gate's sign takes a tap anywhere on the sky, but not one on a button.
  kinds.add<StartGate>(k::oStart, {.sprite = "sStart", .depth = -10, .backdrop = true});
  kinds.add<PauseButton>(k::oPauseButton, {.sprite = "sPauseButton", .depth = -10});
  kinds.add<ResumeButton>(k::oResumeButton, {.sprite = "sResumeButton", .depth = -4});
  kinds.add<LevelSelectButton>(k::oLevelSelect, {.sprite = "sLevelSelect", .depth = -10});
  kinds.add<RestartButton>(k::oRestartButton, {.sprite = "sRestartButton", .depth = -10});
  kinds.add<BalloonDestroyed>(k::oBalloonDestroyed, {.sprite = "sBalloonPopped", .depth = -5});
  kinds.add<RunCard>(k::oRunCard, {.depth = -12});
}

}  // namespace sb
