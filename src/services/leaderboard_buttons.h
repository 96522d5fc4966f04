// The leaderboard kinds: the plain service button they all derive from, the
// run's score poster, the game-over leaderboard button, their fixed level-1
// variants, and the record of the signed-in player.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/kind.h"
#include "engine/world.h"

namespace sb {

// A plain button: a label in a font and colour over the button's sprite.
// `locked` is kept for kinds that want a disabled state; none of ours does.
class ServiceButton : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    std::string text;
    std::string font = "fnt_coders_crux";
    std::string color = "#ffffff";  // #rrggbb
    eng::Real locked = 0;
    void visit(eng::FieldVisitor& v) override;
  };
  // Gives the four fields their defaults. Every derived kind runs it first.
  void onCreate(eng::Entity& self) override;
  // The sprite, then the label centred on it.
  void onDraw(eng::Entity& self) override;
};

// The fields of every leaderboard button: the leaderboard it serves, "" for none.
struct LeaderboardButtonData : eng::EntityData {
  std::string leaderboard_id;
  void visit(eng::FieldVisitor& v) override;
};

// Posts the run's score to the room's leaderboard 6 frames after it is made
// (the popped balloon makes it, off-screen), or when released over.
class LeaderboardSubmitScore : public ServiceButton {
 public:
  using Data = LeaderboardButtonData;
  void onCreate(eng::Entity& self) override;
  void onAlarm(eng::Entity& self, int index) override;
  void onRelease(eng::Entity& self) override;
};

// The game-over button that opens the room's leaderboard; a player who is
// not signed in never sees it.
class LeaderboardShow : public ServiceButton {
 public:
  using Data = LeaderboardButtonData;
  void onCreate(eng::Entity& self) override;
  void onRelease(eng::Entity& self) override;
  // Only the sprite: the label is not drawn.
  void onDraw(eng::Entity& self) override;
};

// Opens level 1's leaderboard; stays whether or not anyone is signed in.
class LeaderboardShow120 : public LeaderboardShow {
 public:
  void onCreate(eng::Entity& self) override;
  void onRelease(eng::Entity& self) override;
};

// Shows the level-1 high score in a message box and posts it, when created,
// at every room start and when released over.
class LeaderboardSubmitScore121 : public ServiceButton {
 public:
  using Data = LeaderboardButtonData;
  void onCreate(eng::Entity& self) override;
  void onRoomStart(eng::Entity& self) override;
  void onRelease(eng::Entity& self) override;
};

// Follows sign-in, sign-out and revoked access: the signed-in player's and
// account's records, parsed from the JSON texts the game services send.
class LeaderboardRecord : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    std::optional<nlohmann::json> playerInfo;   // None until a player record arrives
    std::optional<nlohmann::json> accountInfo;  // none until a sign-in succeeds
    std::string displayNameOfPlayer;
    // The dump shows the records as JSON text, "" for none.
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onServiceEvent(eng::Entity& self, const eng::ServiceEvent& e) override;
};

// A JSON object parsed from text, or nothing when the text is not one.
std::optional<nlohmann::json> parseRecord(const std::string& text);

}  // namespace sb
