// The records and statistics panels.
#include "menus/panels.h"

#include <string>

#include "core/numbers.h"
#include "core/scripts.h"
#include "engine/draw.h"
#include "engine/world.h"

namespace sb {

namespace {

constexpr Real kRowX = 8;
constexpr Real kFrame = 2;  // width of the white frame

using G = GameState;

constexpr PanelRow kRecordRows[] = {
    {8, "Lv 1 High: ", &G::level1Highscore, nullptr},
    {32, "Lv 2 High: ", &G::level2Highscore, nullptr},
    {56, "Lv 3 High: ", &G::level3Highscore, nullptr},
    {80, "Lv 4 High: ", &G::level4Highscore, &G::level4Unlocked},
    {104, "Lv 5 High: ", &G::level5Highscore, &G::level5Unlocked},
    {128, "Lv 6 High: ", &G::level6Highscore, &G::level6Unlocked},
    {152, "Lv 7 High: ", &G::level7Highscore, &G::level7Unlocked},
    {176, "Total High: ", &G::highscoreTotal, nullptr},
};

// The three robot rows are named together by level 7.
constexpr PanelRow kStatRows[] = {
    {8, "Games Played: ", &G::gamesPlayed, nullptr},
    {32, "Spike Deaths: ", &G::spikeDeaths, nullptr},
    {56, "Salmon Deaths: ", &G::salmonDeaths, &G::level2Unlocked},
    {80, "Endoloon Deaths: ", &G::endoloonDeaths, &G::level3Unlocked},
    {104, "Meteor Deaths: ", &G::meteorDeaths, &G::level4Unlocked},
    {128, "Sparkbot Deaths: ", &G::sparkbotDeaths, &G::level7Unlocked},
    {152, "Crushbot Deaths: ", &G::crushbotDeaths, &G::level7Unlocked},
    {176, "Cargobot Deaths: ", &G::cargobotDeaths, &G::level7Unlocked},
    {200, "Ads Watched: ", &G::totalAdsWatched, nullptr},
    {224, "Total Shards: ", &G::totalShardsCollected, nullptr},
};

}  // namespace

std::span<const PanelRow> RecordsButton::rows() const { return kRecordRows; }
std::span<const PanelRow> StatsButton::rows() const { return kStatRows; }

void PanelButton::Data::visit(eng::FieldVisitor& v) { v.field("showStats", showStats); }

void PanelButton::onCreate(eng::Entity& self) {
  self.data<Data>().showStats = 0;
  self.depth = -10;
}

void PanelButton::onPress(eng::Entity& self) { self.data<Data>().showStats = 1; }

void PanelButton::onRelease(eng::Entity& self) { self.data<Data>().showStats = 0; }

// The button is drawn again over its own panel so that it stays in sight.
// Font and vertical alignment are the ones the heads-up display left.
void PanelButton::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  scr_draw_shadow(self);
  w.drawSelf(self);
  if (eng::eq(self.data<Data>().showStats, 1)) {
    const Real width = w.roomWidth();
    const Real height = panelHeight();
    w.setColour(eng::kWhite);
    w.drawRect(0, 0, width, height, false);
    w.setColour(eng::kBlack);
    w.drawRect(kFrame, kFrame, width - kFrame, height - kFrame, false);
    w.setColour(eng::kWhite);
    w.setHAlign(eng::HAlign::Left);
    const GameState& gs = gameState(w);
    for (const PanelRow& row : rows()) {
      const char* label = row.label;
      if (row.shownBy && !eng::eq(gs.*row.shownBy, 1)) label = hiddenLabel();
      if (!label) continue;  // the line stays empty; the rows below keep their places
      w.drawText(kRowX, row.y, std::string(label) + wholeNumber(gs.*row.value));
    }
  }
  w.drawSelf(self);
}

}  // namespace sb
