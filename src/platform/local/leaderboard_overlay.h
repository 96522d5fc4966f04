// The leaderboard view that the game services open over the game: a title,
// the board's best ten with names and scores, and the player's own place and
// best. While it is open it takes the frame's pointer and key-press input; a
// tap anywhere or Escape closes it, except a tap on a row that has a run to
// watch (the online boards keep each score's recording): that asks for the
// run and leaves the view open. The embedded and the online services both
// show their boards through it.
#pragma once

#include <optional>
#include <string>
#include <utility>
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
  std::string run;    // the verified run behind the score, to watch; empty: none
};

// A run chosen on a board, as the server keeps it: its recording, and who
// flew it where, for the viewer's title.
struct RunToWatch {
  std::string run;
  std::string recording;
  std::string name;   // the player on the board
  std::string title;  // the board's ("Level 3")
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
  std::string notice;                 // a line over the footer ("Fetching the run...")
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
  // The row whose run the player tapped since the last call, if any.
  std::optional<LeaderboardRow> takeChosen() { return std::exchange(chosen_, std::nullopt); }

 private:
  // The row under a room point, when the view shows rows.
  const LeaderboardRow* rowAt(eng::Real x, eng::Real y) const;

  std::optional<LeaderboardView> view_;
  std::optional<LeaderboardRow> chosen_;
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
  // A run from a board that has arrived to be watched, once; services whose
  // boards keep no runs never have one.
  virtual std::optional<RunToWatch> takeRunToWatch() { return std::nullopt; }
};

// A name as the overlay's font can draw it: each character the font lacks
// (a control character, anything outside its glyphs, each UTF-8 sequence) is
// a '?', and a long name is cut to `most` characters with "..".
std::string drawableName(const std::string& name, std::size_t most = 24);

}  // namespace plat
