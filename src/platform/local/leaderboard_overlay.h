// The leaderboard view that the game services open over the game: a title,
// the board's best ten with names and scores, and the player's own place and
// best. While it is open it takes the frame's pointer and key-press input; a
// tap anywhere or Escape closes it. The embedded and the online services both
// show their boards through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"

namespace plat {

struct LeaderboardRow {
  int rank = 0;
  std::string name;
  eng::Real score = 0;
  bool mine = false;  // drawn in gold
};

struct LeaderboardView {
  enum class State { Shown, Loading, Unavailable };
  std::string leaderboardId;
  std::string title;
  State state = State::Shown;
  std::string unavailable = "The leaderboard cannot be read right now.";  // said when Unavailable
  std::vector<LeaderboardRow> rows;
  std::string player;                 // the signed-in player's name
  std::optional<LeaderboardRow> own;  // their place and best, if they have one
};

class LeaderboardOverlay {
 public:
  void open(LeaderboardView view) { view_ = std::move(view); }
  void close() { view_.reset(); }
  bool isOpen() const { return view_.has_value(); }
  // The view shown, to be filled in when the board arrives; null when closed.
  LeaderboardView* view() { return view_ ? &*view_ : nullptr; }
  const LeaderboardView* view() const { return view_ ? &*view_ : nullptr; }

  void takeInput(std::vector<eng::InputEvent>& input);
  void draw(eng::DrawList& frame) const;
  void setScreen(int roomWidth, int roomHeight);

 private:
  std::optional<LeaderboardView> view_;
  int roomW_ = 568, roomH_ = 320;
};

// A game-services client that shows its views over the game: before each
// frame the open view takes the input meant for it, after it the view is
// drawn over the frame.
class OverlayGameServices : public eng::GameServicesClient {
 public:
  virtual void takeInput(std::vector<eng::InputEvent>& input) = 0;
  virtual void draw(eng::DrawList& frame) const = 0;
  virtual void setScreen(int roomWidth, int roomHeight) = 0;
  // A view is open over the game (the game is suspended under it).
  virtual bool overlayOpen() const = 0;
  // The player signed in, or about to be: the name a recording names.
  virtual const std::string& player() const = 0;
};

// A name as the overlay's font can draw it: each character the font lacks
// (a control character, anything outside its glyphs, each UTF-8 sequence) is
// a '?', and a long name is cut to `most` characters with "..".
std::string drawableName(const std::string& name, std::size_t most = 24);

}  // namespace plat
