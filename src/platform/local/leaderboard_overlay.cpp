/*
 * Shows a leaderboard as a modal panel over the game and turns taps on it into either a chosen run
 * or a close. The optional view is the shared state: while it is empty, input passes through
 * untouched and nothing is drawn. Drawing and hit testing work from the same room size and row
 * constants, so a change to the row layout must reach both. Names are reduced to drawable
 * single-byte text before they are painted.
 */
#include "platform/local/leaderboard_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "engine/storage.h"
#include "platform/local/overlay_painter.h"

namespace plat {

namespace {

const eng::FontRef kFont{"fnt_coders_crux"};

// The panel and its rows, in room pixels.
constexpr eng::Real kHalfWidth = 170, kTop = 24, kFirstRow = kTop + 30, kRowHeight = 18;

}  // namespace

// Works through the name one UTF-8 sequence at a time, so "é" (0xc3 0xa9) gives one '?', not two.
// The cut needs most to be at least 2, the room the dots take.
std::string drawableName(const std::string& name, std::size_t most) {
  // The font of the catalogue in use, as the overlay's constants name it.
  const eng::Assets* in = eng::Assets::inUse();
  const eng::Font* font = in ? in->font(kFont) : nullptr;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size(); ++chars) {
    const auto c = static_cast<unsigned char>(name[i]);
    // One character: a byte below 0x80, or a lead byte with its continuation bytes.
    std::size_t len = 1;
    // A stray continuation byte (0x80 to 0xbf) is not a lead byte, so it stays one character long
    // and also becomes '?'.
    if (c >= 0xc0) {
      while (i + len < name.size() && (static_cast<unsigned char>(name[i + len]) & 0xc0) == 0x80 && len < 4) ++len;
    }
    // Without a loaded font all printable ASCII passes; a space passes even when the font has no
    // glyph for it.
    const bool drawable = len == 1 && c >= 0x20 && c < 0x7f && (c == ' ' || !font || font->glyphs.count(name[i]));
    out += drawable ? name[i] : '?';
    i += len;
  }
  // With most at 24, a 30-character name keeps 22 characters and gains "..", 24 in all.
  if (chars <= most) return out;
  // Every character is one byte now.
  return out.substr(0, most - 2) + "..";
}

// A size of zero or less keeps the previous value for that dimension.
void LeaderboardOverlay::setScreen(int roomWidth, int roomHeight) {
  if (roomWidth > 0) roomW_ = roomWidth;
  if (roomHeight > 0) roomH_ = roomHeight;
}

void LeaderboardOverlay::takeInput(std::vector<eng::InputEvent>& input) {
  if (!view_) return;
  bool close = false;
  auto taken = [&](const eng::InputEvent& e) {
    using T = eng::InputEvent::Type;
    switch (e.type) {
      case T::Tap:
      case T::Release:
        // The row is copied, so the choice does not depend on the view's rows staying put. While
        // loading or unavailable no row is found, and the tap closes.
        if (const LeaderboardRow* row = rowAt(e.x, e.y); row && !row->run.empty()) {
          chosen_ = *row;
        } else {
          close = true;
        }
        return true;
      case T::Press:
      case T::Move:
      case T::RightRelease:
        return true;
      case T::KeyDown:
        if (e.key == eng::Key::Escape) close = true;
        return true;
      default:
        return false;
    }
  };
  input.erase(std::remove_if(input.begin(), input.end(), taken), input.end());
  // Closing waits until the whole batch is filtered, so later pointer events in it don't reach the
  // game. It also drops a run chosen but not yet collected.
  if (close) {
    view_.reset();
    chosen_.reset();
  }
}

// Row bands start 3 pixels above the text, at 51: y = 70 gives 19 / 18, row 1. Points above are
// refused first, since a negative quotient must not be cast to an unsigned index.
const LeaderboardRow* LeaderboardOverlay::rowAt(eng::Real x, eng::Real y) const {
  if (!view_ || view_->state != LeaderboardView::State::Shown) return nullptr;
  if (x < roomW_ / 2.0 - kHalfWidth || x > roomW_ / 2.0 + kHalfWidth || y < kFirstRow - 3) return nullptr;
  const auto i = static_cast<std::size_t>((y - (kFirstRow - 3)) / kRowHeight);
  return i < view_->rows.size() ? &view_->rows[i] : nullptr;
}

void LeaderboardOverlay::draw(eng::DrawList& frame) const {
  if (!view_) return;
  const LeaderboardView& v = *view_;
  OverlayPainter p(frame);
  p.setFont(kFont);
  const eng::Rgba white = rgba(255, 255, 255), gold = rgba(250, 200, 40);
  const eng::Rgba dim = rgba(170, 190, 210);
  p.rect(0, 0, roomW_ - 1, roomH_ - 1, rgba(0, 0, 0, 150));
  const eng::Real x1 = roomW_ / 2.0 - kHalfWidth, x2 = roomW_ / 2.0 + kHalfWidth, y1 = kTop, y2 = roomH_ - kTop;
  p.rect(x1, y1, x2, y2, rgba(24, 40, 64));
  p.rect(x1, y1, x2, y2, white, true);
  p.rect(x1 + 1, y1 + 1, x2 - 1, y1 + 20, rgba(46, 140, 70));
  p.text(roomW_ / 2.0, y1 + 6, "LEADERBOARD - " + v.title, white, eng::HAlign::Center);

  eng::Real y = kFirstRow;
  if (v.state == LeaderboardView::State::Loading) {
    p.text(roomW_ / 2.0, y + 60, "Reading the leaderboard...", dim, eng::HAlign::Center);
  } else if (v.state == LeaderboardView::State::Unavailable) {
    p.text(roomW_ / 2.0, y + 60, v.unavailable, dim, eng::HAlign::Center);
  } else if (v.rows.empty()) {
    p.text(roomW_ / 2.0, y + 60, "No scores yet. Be the first!", dim, eng::HAlign::Center);
  }
  if (v.state == LeaderboardView::State::Shown) {
    for (const LeaderboardRow& e : v.rows) {
      const eng::Rgba c = e.mine ? gold : white;
      p.text(x1 + 40, y, std::to_string(e.rank) + ".", c, eng::HAlign::Right);
      p.text(x1 + 52, y, drawableName(e.name), c);
      p.text(x2 - 16, y, eng::formatNumber(std::round(e.score)), c, eng::HAlign::Right);
      y += kRowHeight;
    }
  }
  // In a 320-pixel-high room the footer is at 262 and the line over it at 244, clear of a tenth
  // row drawn at 216.
  const eng::Real footer = y2 - 34;
  const bool watchable =
      v.state == LeaderboardView::State::Shown &&
      std::any_of(v.rows.begin(), v.rows.end(), [](const LeaderboardRow& r) { return !r.run.empty(); });
  // A notice takes the place of the hint, as both use the same line.
  if (!v.notice.empty()) {
    p.text(roomW_ / 2.0, footer - 18, v.notice, dim, eng::HAlign::Center);
  } else if (watchable) {
    p.text(roomW_ / 2.0, footer - 18, "Tap a score to watch its run", dim, eng::HAlign::Center);
  }
  p.rect(x1 + 8, footer - 6, x2 - 8, footer - 6, dim);
  // The player's own place is drawn in any state, but having no score is said only once the board
  // is shown.
  if (v.own) {
    p.text(x1 + 16, footer,
           "You (" + drawableName(v.player) + "): #" + std::to_string(v.own->rank) + " with " +
               eng::formatNumber(std::round(v.own->score)),
           gold);
  } else if (v.state == LeaderboardView::State::Shown) {
    p.text(x1 + 16, footer, "You have no score on this leaderboard yet.", dim);
  }
  p.text(roomW_ / 2.0, y2 - 14, "Tap or press Escape to close", dim, eng::HAlign::Center);
}

}  // namespace plat
