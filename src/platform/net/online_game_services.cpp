#include "platform/net/online_game_services.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace plat {

namespace {

std::string json(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

bool success(const eng::ServiceEvent& e) { return e.number("success") > 0.5; }

}  // namespace

std::vector<eng::ServiceEvent> ReplayTransport::receive() {
  auto it = answers_.find(nextFrame_());
  if (it == answers_.end()) return {};
  std::vector<eng::ServiceEvent> due = std::move(it->second);
  answers_.erase(it);
  return due;
}

OnlineGameServices::OnlineGameServices(OnlineGameServicesOptions options, std::unique_ptr<OnlineTransport> transport)
    : options_(std::move(options)), transport_(std::move(transport)) {
  if (!options_.signedIn.empty()) {
    OnlineRequest r;
    r.kind = OnlineRequest::Kind::SignIn;
    r.name = options_.signedIn;
    transport_->send(std::move(r));
  }
}

void OnlineGameServices::submitScore(const std::string& leaderboardId, eng::Real score, const std::string&) {
  if (!signedIn_ || !std::isfinite(score)) {
    // Nobody to post for: said at once, as the embedded services say it.
    eng::ServiceEvent e;
    e.fields["type"] = std::string(kSubmitScoreType);
    e.fields["success"] = false;
    e.fields["leaderboardId"] = leaderboardId;
    e.fields["score"] = score;
    e.fields["status"] = std::string("refused");
    e.fields["reason"] = std::string("not signed in");
    own_.push_back(std::move(e));
    return;
  }
  OnlineRequest r;
  r.kind = OnlineRequest::Kind::Post;
  r.leaderboardId = leaderboardId;
  r.score = score;
  if (options_.recordingSoFar) r.recording = options_.recordingSoFar();
  transport_->send(std::move(r));
}

void OnlineGameServices::showLeaderboard(const std::string& leaderboardId) {
  if (!signedIn_) return;  // the view needs a player
  LeaderboardView v;
  v.leaderboardId = leaderboardId;
  auto t = options_.titles.find(leaderboardId);
  v.title = t != options_.titles.end() ? t->second : leaderboardId;
  v.player = name_;
  v.state = LeaderboardView::State::Loading;
  overlay_.open(std::move(v));
  OnlineRequest r;
  r.kind = OnlineRequest::Kind::Read;
  r.leaderboardId = leaderboardId;
  transport_->send(std::move(r));
}

// Nobody was named at launch and the game asks for a player (before a post,
// or for a leaderboard button): the device is asked once for a name. Whatever it signs in with comes back as a sign-in
// answer.
void OnlineGameServices::askForName() {
  if (askedForName_ || !options_.signedIn.empty()) return;
  askedForName_ = true;
  OnlineRequest r;
  r.kind = OnlineRequest::Kind::AskName;
  transport_->send(std::move(r));
}

void OnlineGameServices::currentPlayer() {
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_Player_Current");
  e.fields["success"] = signedIn_;
  if (signedIn_) e.fields["player"] = json({{"displayName", name_}, {"playerId", playerId_}});
  own_.push_back(std::move(e));
}

std::string OnlineGameServices::getAccount() {
  if (!signedIn_) return "";
  return json({{"displayName", name_}, {"id", playerId_}, {"email", ""}});
}

void OnlineGameServices::takeInput(std::vector<eng::InputEvent>& input) {
  overlay_.takeInput(input);
  const std::optional<LeaderboardRow> row = overlay_.takeChosen();
  LeaderboardView* v = overlay_.view();
  if (!row || !v) return;
  asked_ = RunToWatch{row->run, "", row->name, v->title};
  v->notice = "Fetching the run...";
  OnlineRequest r;
  r.kind = OnlineRequest::Kind::Watch;
  r.run = row->run;
  transport_->send(std::move(r));
}

void OnlineGameServices::pump(eng::ServiceSink& sink) {
  // This client's own messages come from calls of the last frame; the
  // transport's answers after them.
  for (eng::ServiceEvent& e : own_) sink.post(std::move(e));
  own_.clear();
  for (const eng::ServiceEvent& answer : transport_->receive()) {
    // A watched run changes nothing the game sees: it is not the session's.
    if (answer.text("type") == kRunType) {
      runArrived(answer);
      continue;
    }
    if (options_.onAnswer) options_.onAnswer(answer);
    take(answer, sink);
  }
}

void OnlineGameServices::runArrived(const eng::ServiceEvent& answer) {
  if (!asked_ || asked_->run != answer.text("run")) return;  // another run's late answer
  LeaderboardView* v = overlay_.view();
  if (!v) {  // the board was closed before the run came: no longer wanted
    asked_.reset();
    return;
  }
  if (!success(answer)) {
    asked_.reset();
    v->notice = "The run cannot be fetched right now.";
    return;
  }
  v->notice.clear();
  toWatch_ = std::move(asked_);
  asked_.reset();
  toWatch_->recording = answer.text("recording");
}

void OnlineGameServices::take(const eng::ServiceEvent& answer, eng::ServiceSink& sink) {
  const std::string type = answer.text("type");
  if (type == kBoardType) return showBoard(answer);
  if (type == kSignInType) {
    signedIn_ = success(answer);
    if (signedIn_) {
      name_ = answer.text("name");
      playerId_ = answer.text("player");
    }
  }
  // The game keeps only the keys it knows; the others ride along.
  sink.post(answer);
}

void OnlineGameServices::showBoard(const eng::ServiceEvent& answer) {
  LeaderboardView* v = overlay_.view();
  if (!v || v->leaderboardId != answer.text("leaderboardId")) return;  // closed, or another board's late answer
  const nlohmann::json board = nlohmann::json::parse(answer.text("board"), nullptr, false);
  if (!success(answer) || !board.is_object()) {
    v->state = LeaderboardView::State::Unavailable;
    v->unavailable = "The leaderboard server cannot be reached.";
    return;
  }
  v->state = LeaderboardView::State::Shown;
  v->rows.clear();
  v->own.reset();
  auto number = [](const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_number() ? j[key].get<double>() : 0.0;
  };
  auto text = [](const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  if (board.contains("me") && board["me"].is_object()) {
    v->own =
        LeaderboardRow{static_cast<int>(number(board["me"], "rank")), name_, number(board["me"], "score"), true, ""};
  }
  if (board.contains("entries") && board["entries"].is_array()) {
    for (const nlohmann::json& e : board["entries"]) {
      if (v->rows.size() >= 10) break;
      LeaderboardRow row{static_cast<int>(number(e, "rank")), text(e, "name"), number(e, "score"), false,
                         text(e, "run")};
      row.mine = v->own && row.rank == v->own->rank && row.name == name_;
      v->rows.push_back(std::move(row));
    }
  }
}

}  // namespace plat
