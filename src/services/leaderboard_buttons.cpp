#include "services/leaderboard_buttons.h"

#include <cstdlib>

#include "core/controller.h"
#include "core/game_state.h"
#include "core/numbers.h"
#include "engine/draw.h"
#include "services/service_settings.h"

namespace sb {

namespace {

constexpr const char* kTitleRoom = "TitleScreen";

// "#rrggbb" as an opaque colour; white when the text is not one.
eng::Rgba parseColour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return eng::kWhite;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
  if (end != s.c_str() + 7) return eng::kWhite;
  return static_cast<eng::Rgba>((v << 8) | 0xffu);
}

// A flag in a service message: a number above 0.5, true, or the text "true".
bool flag(const eng::ServiceEvent& e, const std::string& key) {
  return eng::truth(e.number(key, 0)) || e.text(key) == "true";
}

eng::Real runShards(eng::World& w) {
  const Controller::Data* c = controllerData(w);
  return c ? c->shards : 0;
}

// The run's score to the leaderboard, when a player is signed in and the
// room has a leaderboard.
void postRunScore(eng::Entity& self) {
  eng::World& w = self.world();
  const std::string& board = self.data<LeaderboardButtonData>().leaderboard_id;
  const eng::Real score = runShards(w);
  if (w.gameServices().isSignedIn() && !board.empty()) w.gameServices().submitScore(board, score, "");
}

// The level-1 high score: shown in a message box whether or not anyone is
// signed in, and posted when someone is.
void postLevelOneHighscore(eng::Entity& self) {
  eng::World& w = self.world();
  const eng::Real score = gameState(w).level1Highscore;
  w.showMessageAsync("Your Score: " + wholeNumber(score));
  if (w.gameServices().isSignedIn()) {
    w.gameServices().submitScore(self.data<LeaderboardButtonData>().leaderboard_id, score, "");
  }
}

}  // namespace

// ---- the plain button ----

void ServiceButton::Data::visit(eng::FieldVisitor& v) {
  v.field("text", text);
  v.field("font", font);
  v.field("color", color);
  v.field("locked", locked);
}

void ServiceButton::onCreate(eng::Entity& self) { self.data<Data>() = Data{}; }

void ServiceButton::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  w.drawSelf(self);
  const Data& d = self.data<Data>();
  if (d.text.empty()) return;
  // The label centred on the button; the drawing state is left as it was found.
  const eng::Rgba colour = w.colour();
  const eng::FontId font = w.font();
  const eng::HAlign ha = w.hAlign();
  const eng::VAlign va = w.vAlign();
  const eng::BBox b = self.bbox();
  w.setColour(parseColour(d.color));
  w.setFont(w.assets().fontId(d.font));
  w.setHAlign(eng::HAlign::Center);
  w.setVAlign(eng::VAlign::Middle);
  w.drawText((b.left + b.right) / 2, (b.top + b.bottom) / 2, d.text);
  w.setColour(colour);
  w.setFont(font);
  w.setHAlign(ha);
  w.setVAlign(va);
}

void LeaderboardButtonData::visit(eng::FieldVisitor& v) { v.field("leaderboard_id", leaderboard_id); }

// ---- the run's score poster ----

void LeaderboardSubmitScore::onCreate(eng::Entity& self) {
  ServiceButton::onCreate(self);
  eng::World& w = self.world();
  self.data<ServiceButton::Data>().text = "Post Score";
  self.data<Data>().leaderboard_id = leaderboardOfRoom(w, w.roomName());
  if (w.roomName() == kTitleRoom) return;
  self.alarm[0] = 6;  // the score as it stands 6 frames after the pop
}

void LeaderboardSubmitScore::onAlarm(eng::Entity& self, int index) {
  if (index == 0) postRunScore(self);
}

void LeaderboardSubmitScore::onRelease(eng::Entity& self) { postRunScore(self); }

// ---- the game-over leaderboard button ----

void LeaderboardShow::onCreate(eng::Entity& self) {
  ServiceButton::onCreate(self);
  eng::World& w = self.world();
  self.data<ServiceButton::Data>().text = "Show";
  self.data<Data>().leaderboard_id = leaderboardOfRoom(w, w.roomName());
  if (w.roomName() == kTitleRoom) return;
  if (!w.gameServices().isSignedIn()) w.destroy(self);  // gone before it is ever drawn
}

void LeaderboardShow::onRelease(eng::Entity& self) {
  eng::World& w = self.world();
  const std::string& board = self.data<Data>().leaderboard_id;
  if (w.gameServices().isSignedIn() && !board.empty()) w.gameServices().showLeaderboard(board);
}

void LeaderboardShow::onDraw(eng::Entity& self) {
  if (self.sprite != eng::kNone) self.world().drawSelf(self);
}

// ---- the fixed level-1 variants ----

void LeaderboardShow120::onCreate(eng::Entity& self) {
  ServiceButton::onCreate(self);
  self.data<ServiceButton::Data>().text = "Show";
  self.data<Data>().leaderboard_id = levelOneLeaderboard(self.world());
}

void LeaderboardShow120::onRelease(eng::Entity& self) {
  eng::World& w = self.world();
  if (w.gameServices().isSignedIn()) w.gameServices().showLeaderboard(self.data<Data>().leaderboard_id);
}

void LeaderboardSubmitScore121::onCreate(eng::Entity& self) {
  ServiceButton::onCreate(self);
  self.data<ServiceButton::Data>().text = "Post Score";
  self.data<Data>().leaderboard_id = levelOneLeaderboard(self.world());
  postLevelOneHighscore(self);
}

void LeaderboardSubmitScore121::onRoomStart(eng::Entity& self) { postLevelOneHighscore(self); }

void LeaderboardSubmitScore121::onRelease(eng::Entity& self) { postLevelOneHighscore(self); }

// ---- the player's record ----

std::optional<nlohmann::json> parseRecord(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;  // also what a parse error gives (discarded)
  return j;
}

void LeaderboardRecord::Data::visit(eng::FieldVisitor& v) {
  // Shown, not set: the records are made only from what the services send.
  std::string player = playerInfo ? playerInfo->dump() : "";
  std::string account = accountInfo ? accountInfo->dump() : "";
  v.field("playerInfo", player);
  v.field("accountInfo", account);
  v.field("displayNameOfPlayer", displayNameOfPlayer);
}

void LeaderboardRecord::onCreate(eng::Entity& self) {
  Data& d = self.data<Data>();
  d.playerInfo.reset();
  d.accountInfo.reset();
}

void LeaderboardRecord::onServiceEvent(eng::Entity& self, const eng::ServiceEvent& e) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  const std::string type = e.text("type");
  if (type == "GooglePlayServices_SignIn") {
    if (flag(e, "success")) {
      w.gameServices().currentPlayer();
      d.accountInfo = parseRecord(w.gameServices().getAccount());
    } else {
      d.accountInfo.reset();
    }
  } else if (type == "GooglePlayServices_Player_Current") {
    d.playerInfo.reset();
    if (!flag(e, "success")) return;
    std::optional<nlohmann::json> player = parseRecord(e.text("player"));
    if (!player) return;
    const auto name = player->find("displayName");
    if (name == player->end() || !name->is_string()) return;  // a record without a name is no record
    d.displayNameOfPlayer = name->get<std::string>();
    d.playerInfo = std::move(player);
  } else if (type == "GooglePlayServices_RevokeAccess" || type == "GooglePlayServices_SignOut") {
    d.playerInfo.reset();
    d.accountInfo.reset();
  }
}

}  // namespace sb
