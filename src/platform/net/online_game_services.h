// The game services of the online server, as the game sees them. The talking
// to the server is a transport's: the desktop's works on a background thread
// over HTTP, the page's through the browser's fetch, and a replay's hands back
// what a recording holds. Whatever the transport answers reaches this client
// only between frames, through pump(): it is recorded there (onAnswer), and
// only then does it change what the game can see (signed in or not, the
// leaderboard view, the messages). So the recorded answers alone, fed back at
// their frames, make a replay play the very same frames.
//
// The transport's answers are service messages:
//   "GooglePlayServices_SignIn"  success; name, player (the server's id)
//   "GooglePlayServices_Leaderboard_SubmitScore"  success; leaderboardId,
//       score, status (verified, refused or queued), rank, reason
//   "SkyBalloon_Leaderboard"  success; leaderboardId; board (the server's JSON
//       answer); reason. Taken by the leaderboard view, never seen by the game.
//   "SkyBalloon_Run"  success; run (its id); recording; reason. A run chosen
//       on a board to be watched: it goes to the viewer, which plays it in a
//       world of its own, so it is neither recorded nor seen by the game.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/services.h"
#include "platform/local/leaderboard_overlay.h"

namespace plat {

inline constexpr const char* kSignInType = "GooglePlayServices_SignIn";
inline constexpr const char* kSubmitScoreType = "GooglePlayServices_Leaderboard_SubmitScore";
inline constexpr const char* kBoardType = "SkyBalloon_Leaderboard";
inline constexpr const char* kRunType = "SkyBalloon_Run";

// What the client asks of the server.
struct OnlineRequest {
  // AskName: nobody is signed in and the game wants a player; the device may
  // ask the player for a name (the page's form) and then sign them in.
  // Watch: the verified recording of a run on a board.
  enum class Kind { SignIn, Post, Read, AskName, Watch };
  Kind kind = Kind::Read;
  std::string name;           // SignIn: the player's display name
  std::string leaderboardId;  // Post, Read
  eng::Real score = 0;        // Post
  std::string recording;      // Post: the recording up to the frame of the post
  std::string run;            // Watch: the run's id
};

class OnlineTransport {
 public:
  virtual ~OnlineTransport() = default;
  // Never waits on the network.
  virtual void send(OnlineRequest request) = 0;
  // The answers that have come in since the last call, in order.
  virtual std::vector<eng::ServiceEvent> receive() = 0;
};

// A replay's transport: the recorded answers, each at its frame; what is
// sent goes nowhere.
class ReplayTransport final : public OnlineTransport {
 public:
  // nextFrame: the number of the frame that the coming pump() runs before,
  // as the recording numbered its answers.
  ReplayTransport(std::map<long long, std::vector<eng::ServiceEvent>> answers, std::function<long long()> nextFrame)
      : answers_(std::move(answers)), nextFrame_(std::move(nextFrame)) {}
  void send(OnlineRequest) override {}
  std::vector<eng::ServiceEvent> receive() override;

 private:
  std::map<long long, std::vector<eng::ServiceEvent>> answers_;
  std::function<long long()> nextFrame_;
};

struct OnlineGameServicesOptions {
  std::string signedIn;                                    // the player to sign in at launch; empty: nobody
  std::map<std::string, std::string> titles;               // what the view calls each board ("Level 3")
  std::function<std::string()> recordingSoFar;             // the session's recording up to the frame running now
  std::function<void(const eng::ServiceEvent&)> onAnswer;  // each answer, as pump() takes it in
};

class OnlineGameServices final : public OverlayGameServices {
 public:
  OnlineGameServices(OnlineGameServicesOptions options, std::unique_ptr<OnlineTransport> transport);

  // ---- the game-services client ----
  bool isSignedIn() override {
    if (!signedIn_) askForName();
    return signedIn_;
  }
  void submitScore(const std::string& leaderboardId, eng::Real score, const std::string& tag) override;
  void showLeaderboard(const std::string& leaderboardId) override;
  void currentPlayer() override;
  std::string getAccount() override;
  void pump(eng::ServiceSink& sink) override;

  // ---- the leaderboard view ----
  void takeInput(std::vector<eng::InputEvent>& input) override;
  void draw(eng::DrawList& frame) const override { overlay_.draw(frame); }
  bool overlayOpen() const override { return overlay_.isOpen(); }
  const LeaderboardView* view() const { return overlay_.view(); }
  void setScreen(int roomWidth, int roomHeight) override { overlay_.setScreen(roomWidth, roomHeight); }

  const std::string& player() const override { return signedIn_ ? name_ : options_.signedIn; }
  std::optional<RunToWatch> takeRunToWatch() override { return std::exchange(toWatch_, std::nullopt); }
  OnlineTransport& transport() { return *transport_; }

 private:
  void take(const eng::ServiceEvent& answer, eng::ServiceSink& sink);
  void showBoard(const eng::ServiceEvent& answer);
  void runArrived(const eng::ServiceEvent& answer);
  void askForName();

  OnlineGameServicesOptions options_;
  std::unique_ptr<OnlineTransport> transport_;
  bool signedIn_ = false;
  bool askedForName_ = false;  // once a session
  std::string name_, playerId_;
  std::vector<eng::ServiceEvent> own_;  // this client's own messages, for the next pump
  LeaderboardOverlay overlay_;
  std::optional<RunToWatch> asked_;    // the run asked for, until it comes
  std::optional<RunToWatch> toWatch_;  // come, for the viewer
};

}  // namespace plat
