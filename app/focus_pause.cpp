/*
 * Turns a loss of focus into an Escape press, so that a running level pauses through its ordinary
 * key handling. pauseOnFocusLoss rewrites the frame's event list in place, keeping the other
 * events in order, and asks levelRunning whether there is anything to pause.
 */
#include "app/focus_pause.h"

#include "core/game_state.h"
#include "core/kind_names.h"

namespace app {

namespace {

eng::InputEvent key(eng::InputEvent::Type type, eng::Key k) {
  eng::InputEvent e;
  e.type = type;
  e.key = k;
  return e;
}

}  // namespace

bool levelRunning(eng::World& world) {
  using namespace sb;
  return world.exists(k::oPauseButton) && !world.exists(k::oStart) && world.exists(k::oBalloon) &&
         !eng::truth(gameState(world).paused) && world.messages().empty();
}

void pauseOnFocusLoss(eng::World& world, std::vector<eng::InputEvent>& events) {
  using T = eng::InputEvent::Type;
  bool lost = false, escape = false;
  for (const eng::InputEvent& e : events) {
    lost = lost || e.type == T::FocusLost;
    escape = escape || (e.type == T::KeyDown && e.key == eng::Key::Escape);
  }
  if (!lost) return;
  std::vector<eng::InputEvent> out;
  out.reserve(events.size() + 5);
  // An Escape of the player's own in the same frame pauses already; a second
  // one would resume.
  bool paused = escape;
  for (const eng::InputEvent& e : events) {
    if (e.type != T::FocusLost) {
      out.push_back(e);
      continue;
    }
    // The FocusLost event is dropped either way. Setting paused below makes a second one in the
    // same frame add nothing, since another Escape would resume.
    if (paused || !levelRunning(world)) continue;
    paused = true;
    if (world.keyHeld(eng::Key::Escape)) out.push_back(key(T::KeyUp, eng::Key::Escape));  // else it is no press
    out.push_back(key(T::KeyDown, eng::Key::Escape));
    out.push_back(key(T::KeyUp, eng::Key::Escape));
  }
  events.swap(out);
}

}  // namespace app
