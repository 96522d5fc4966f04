#include "core/run_card.h"

#include "core/controller.h"
#include "core/kind_names.h"
#include "core/numbers.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::SoundRef kNewBestSound{"snd_new_best"};
const eng::FontRef kCardFont{"fnt_coders_crux"};

}  // namespace

void RunCard::Data::visit(eng::FieldVisitor& v) {
  v.field("bestBefore", bestBefore);
  v.field("shown", shown);
  v.field("newBest", newBest);
}

void RunCard::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  const int level = levelNumber(w.roomName());
  d.bestBefore = level > 0 ? levelHighscore(gameState(w), level) : 0;
  d.shown = 0;
  d.newBest = 0;
}

// The card comes up in the step after the pop, once the run's score is
// final; a run that beat the level's best (with at least one shard) says so,
// with a short fanfare.
void RunCard::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  if (eng::eq(d.shown, 1) || !w.exists(k::oBalloonDestroyed)) return;
  const Controller::Data* c = controllerData(w);
  const Real shards = c ? c->shards : 0;
  d.shown = 1;
  d.newBest = (shards >= 1 && shards > d.bestBefore) ? 1 : 0;
  if (eng::eq(d.newBest, 1)) w.playSound(kNewBestSound, 0, false);
}

void RunCard::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  const Data& d = self.data<Data>();
  if (!eng::eq(d.shown, 1)) return;
  const int level = levelNumber(w.roomName());
  const Controller::Data* c = controllerData(w);
  const Real shards = c ? c->shards : 0;
  const Real best = level > 0 ? levelHighscore(gameState(w), level) : 0;

  const eng::HAlign hAlign = w.hAlign();
  w.setFont(kCardFont);
  w.setColour(eng::kWhite);
  w.drawRect(kRunCardLeft, kRunCardTop, kRunCardRight, kRunCardBottom, false);
  w.setColour(eng::kBlack);
  w.drawRect(kRunCardLeft + 2, kRunCardTop + 2, kRunCardRight - 2, kRunCardBottom - 2, false);
  const Real middle = (kRunCardLeft + kRunCardRight) / 2;
  w.setHAlign(eng::HAlign::Center);
  w.setColour(eng::kWhite);
  w.drawText(middle, kRunCardTop + 10, "SHARDS: " + wholeNumber(shards));
  w.drawText(middle, kRunCardTop + 32, "BEST: " + wholeNumber(best));
  if (eng::eq(d.newBest, 1)) {
    w.setColour(eng::kYellow);
    w.drawText(middle, kRunCardTop + 56, "NEW BEST");
  }
  // Later drawing expects white text aligned as before.
  w.setColour(eng::kWhite);
  w.setHAlign(hAlign);
}

}  // namespace sb
