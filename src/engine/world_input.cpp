// Input delivery: a frame's keys, pointer events and taps to the entities
// that handle them.
#include "engine/world.h"

#include "engine/portable_math.h"
#include "engine/world_scope.h"

namespace eng {

void World::deliverInput(const std::vector<InputEvent>& input) {
  input_.pressed.fill(false);
  if (input_.pointerHeld) ++input_.pressFrames;
  const auto fingerKeyHeld = [this] {
    return input_.held[static_cast<std::size_t>(Key::Space)] || input_.held[static_cast<std::size_t>(Key::Up)];
  };
  if (fingerKeyHeld()) ++input_.fingerKeyFrames;
  int skyTaps = 0, backdropTaps = 0;
  auto each = [this](unsigned event, auto&& fn) { dispatch(event, fn); };
  auto under = [this](unsigned event, Real x, Real y, auto&& fn) {
    dispatchIf(
        event, order_.size(), [x, y](const Entity& e) { return e.bbox().contains(x, y); }, fn);
  };

  // Keys, tilt, orientation and controls first, then a lost focus.
  bool focusLost = false;
  for (const InputEvent& ev : input) {
    switch (ev.type) {
      case InputEvent::Type::KeyDown: {
        const auto k = static_cast<std::size_t>(ev.key);
        if (input_.held[k]) break;  // no repeats
        if (isFingerKey(ev.key) && !fingerKeyHeld()) input_.fingerKeyFrames = 0;
        if (ev.key == Key::Enter) ++backdropTaps;
        input_.held[k] = true;
        input_.pressed[k] = true;
        if (ev.key == Key::Escape && !messages_.empty()) {
          messages_.pop_front();  // Escape dismisses the message box
          break;
        }
        each(EvKeyPress, [&](Behaviour& b, Entity& e) { b.onKeyPress(e, ev.key); });
        break;
      }
      case InputEvent::Type::KeyUp: {
        const bool wasHeld = input_.held[static_cast<std::size_t>(ev.key)];
        input_.held[static_cast<std::size_t>(ev.key)] = false;
        if (wasHeld && isFingerKey(ev.key) && !fingerKeyHeld() && input_.fingerKeyFrames <= kTapFrames) ++skyTaps;
        break;
      }
      case InputEvent::Type::Tilt:
        input_.tiltX = saneTilt(ev.x);
        input_.tiltY = saneTilt(ev.y);
        break;
      case InputEvent::Type::Orientation:
        input_.orientation = ev.orientation;
        break;
      case InputEvent::Type::Controls:
        input_.controls = ev.controls;
        break;
      case InputEvent::Type::FocusLost:
        focusLost = true;
        break;
      default:
        break;
    }
  }
  if (focusLost) each(EvFocusLost, [](Behaviour& b, Entity& e) { b.onFocusLost(e); });

  // Pointer events; taps are collected and delivered after them.
  Real tapX[8], tapY[8];
  int taps = 0;
  auto press = [&](Real x, Real y) {
    input_.pointerHeld = true;
    input_.pointerX = input_.pressX = x;
    input_.pointerY = input_.pressY = y;
    input_.pressFrames = 0;
    input_.pressMoved = false;
    under(EvPress, x, y, [](Behaviour& b, Entity& e) { b.onPress(e); });
  };
  auto release = [&](Real x, Real y, bool alwaysTap) {
    const bool wasHeld = input_.pointerHeld;
    input_.pointerHeld = false;
    input_.pointerX = x;
    input_.pointerY = y;
    under(EvRelease, x, y, [](Behaviour& b, Entity& e) { b.onRelease(e); });
    const bool tap = alwaysTap || (wasHeld && input_.pressFrames <= kTapFrames && !input_.pressMoved);
    if (tap && taps < 8) {
      tapX[taps] = x;
      tapY[taps] = y;
      ++taps;
    }
  };
  for (const InputEvent& ev : input) {
    switch (ev.type) {
      case InputEvent::Type::Press:
        press(ev.x, ev.y);
        break;
      case InputEvent::Type::Release:
        release(ev.x, ev.y, false);
        break;
      case InputEvent::Type::Tap:
        press(ev.x, ev.y);
        release(ev.x, ev.y, true);
        break;
      case InputEvent::Type::Move:
        input_.pointerX = ev.x;
        input_.pointerY = ev.y;
        if (input_.pointerHeld && pmath::hypot(ev.x - input_.pressX, ev.y - input_.pressY) > kTapSlop) {
          input_.pressMoved = true;
        }
        break;
      case InputEvent::Type::RightRelease:
        each(EvGlobalRightRelease, [](Behaviour& b, Entity& e) { b.onGlobalRightRelease(e); });
        break;
      default:
        break;
    }
  }
  // The pointer leaving an entity.
  each(EvPointerLeave, [this](Behaviour& b, Entity& e) {
    const bool over = e.bbox().contains(input_.pointerX, input_.pointerY);
    const bool left = e.pointerOver_ && !over;
    e.pointerOver_ = over;
    if (left) b.onPointerLeave(e);
  });

  for (int t = 0; t < taps; ++t) {
    if (!messages_.empty()) {
      messages_.pop_front();  // a tap dismisses the message box and goes no further
      continue;
    }
    deliverTap(tapX[t], tapY[t]);
  }
  // The keys' taps, after the pointer's.
  for (int t = 0; t < skyTaps + backdropTaps; ++t) {
    if (!messages_.empty()) {
      messages_.pop_front();
      continue;
    }
    deliverSkyTap(t < skyTaps);
  }
}

// A tap on the sky itself: only the backdrop kinds take it as a tap on them;
// with `global`, every global tap handler hears it too.
void World::deliverSkyTap(bool global) {
  const std::size_t n = order_.size();
  dispatchIf(
      EvTap, n, [this](const Entity& e) { return kindOf(e).backdrop; }, [](Behaviour& b, Entity& e) { b.onTap(e); });
  if (!global) return;
  dispatch(EvGlobalTap, n, [](Behaviour& b, Entity& e) { b.onGlobalTap(e); });
}

void World::deliverTap(Real x, Real y) {
  // Entities made by a tap handler hear neither this tap nor its global one.
  const std::size_t n = order_.size();
  bool frontHit = false;  // an entity in front of any backdrop takes this tap
  for (std::size_t i = 0; i < n && !frontHit; ++i) {
    const Entity* e = order_[i];
    const KindInfo& info = kindOf(*e);
    frontHit = e->alive_ && (info.events & EvTap) && !info.backdrop && e->bbox().contains(x, y);
  }
  dispatchIf(
      EvTap, n,
      [this, x, y, frontHit](const Entity& e) { return !(kindOf(e).backdrop && frontHit) && e.bbox().contains(x, y); },
      [](Behaviour& b, Entity& e) { b.onTap(e); });
  dispatch(EvGlobalTap, n, [](Behaviour& b, Entity& e) { b.onGlobalTap(e); });
}

}  // namespace eng
