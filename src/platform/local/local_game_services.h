// The embedded game services: what a desktop build uses where a phone uses
// Google Play Games. A player is signed in from the settings or the command
// line; scores go to per-level leaderboards kept in an SQLite file in the data
// folder; showLeaderboard opens an overlay with the best ten and the player's
// own rank. Messages are delivered between frames by pump(), one frame after
// the call that caused them.
//
// The database is never needed for the game to go on: one that cannot be
// opened, is locked, corrupt or read-only is reported once on stderr, and the
// services carry on without it (nothing is stored, the overlay says so).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"
#include "platform/local/leaderboard_overlay.h"

struct sqlite3;

namespace plat {

struct LocalGameServicesOptions {
  std::string databasePath;  // the leaderboards file; empty: none at all
  std::string signedIn;      // the player signed in at launch; empty: nobody
  // What the overlay calls each leaderboard ("Level 3"); an id without a
  // title is shown as it is.
  std::map<std::string, std::string> titles;
  int busyTimeoutMs = 100;  // how long a write waits for another process's lock
};

class LocalGameServices final : public OverlayGameServices {
 public:
  static constexpr int kRowsShown = 10;

  explicit LocalGameServices(LocalGameServicesOptions options);
  ~LocalGameServices() override;
  LocalGameServices(const LocalGameServices&) = delete;
  LocalGameServices& operator=(const LocalGameServices&) = delete;

  // ---- the game-services client ----
  bool isSignedIn() override { return !player_.empty(); }
  void submitScore(const std::string& leaderboardId, eng::Real score, const std::string& tag) override;
  void showLeaderboard(const std::string& leaderboardId) override;
  void currentPlayer() override;
  std::string getAccount() override;
  void pump(eng::ServiceSink& sink) override;

  // ---- the player, as a phone's own settings would change it ----
  void signIn(const std::string& name);  // "GooglePlayServices_SignIn"
  void signOut();                        // "GooglePlayServices_SignOut"
  void revokeAccess();                   // "GooglePlayServices_RevokeAccess"
  const std::string& player() const override { return player_; }

  // ---- the leaderboard overlay ----
  // While it is open it takes the frame's pointer and key-press input; a tap
  // anywhere or Escape closes it.
  void takeInput(std::vector<eng::InputEvent>& input) override { overlay_.takeInput(input); }
  void draw(eng::DrawList& frame) const override { overlay_.draw(frame); }
  bool overlayOpen() const override { return overlay_.isOpen(); }
  void setScreen(int roomWidth, int roomHeight) override { overlay_.setScreen(roomWidth, roomHeight); }

  // ---- reading the leaderboards ----
  struct Entry {
    int rank = 0;
    std::string player;
    eng::Real score = 0;
  };
  // The best score of each player, best first, at most `limit` of them.
  std::vector<Entry> top(const std::string& leaderboardId, int limit = kRowsShown);
  // The player's own place and best score, if they have one.
  std::optional<Entry> rankOf(const std::string& leaderboardId, const std::string& player);
  // Every score posted to the leaderboard, in the order posted.
  std::vector<Entry> posted(const std::string& leaderboardId);
  bool databaseOk() const { return db_ != nullptr; }

 private:
  void open();
  // Reports a database problem, once, and lets the services go on without it.
  void fail(const std::string& what, bool closeDatabase);
  void queue(eng::ServiceEvent e);

  LocalGameServicesOptions options_;
  std::string player_;
  sqlite3* db_ = nullptr;
  bool warned_ = false;
  std::vector<eng::ServiceEvent> outbox_;
  LeaderboardOverlay overlay_;
};

}  // namespace plat
