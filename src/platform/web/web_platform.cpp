/*
 * Connects the page to the engine. Page events are turned into engine events and wait in queued_
 * until poll() hands them over. For each refresh the page's time must be set with refresh() before
 * framesDue() reads it; framesDue() then counts the steps, and present() draws if any have come
 * due since the last drawing. Changed data files go to the page after each present() and whenever
 * visibility changes.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <utility>

// The page's side: web/app.js, Module.sbHost.
EM_JS(void, sbjs_present, (const std::uint8_t* pixels, int width, int height, int boxX, int boxY, int boxW, int boxH), {
  Module.sbHost.present(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, boxX, boxY, boxW, boxH);
});
// slice copies the bytes, so the page's copy stays valid after the C++ string is gone; present()
// above passes a view of the heap instead.
EM_JS(void, sbjs_store, (const char* name, const char* bytes, int length),
      { Module.sbHost.store(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length)); });
EM_JS(void, sbjs_unstore, (const char* name), { Module.sbHost.unstore(UTF8ToString(name)); });
EM_JS(void, sbjs_muted, (int on), { Module.sbHost.audio.setMuted(!!on); });

namespace plat::web {

namespace {
WebPlatform* gCurrent = nullptr;
}

// The newest platform receives the page's events. The pointer mapping gets the default sizes at
// once, so it has a screen before the page reports one.
WebPlatform::WebPlatform(const eng::Assets& sounds, const std::string& dataDir) : audio_(sounds), mirror_(dataDir) {
  gCurrent = this;
  pointer_.setScreen(displayW_, displayH_, roomW_, roomH_, scaling_);
}

WebPlatform::~WebPlatform() {
  // An older platform destroyed after a newer one was made must not clear the newer one's
  // registration.
  if (gCurrent == this) gCurrent = nullptr;
}

WebPlatform* WebPlatform::current() { return gCurrent; }

void WebPlatform::setDisplay(int width, int height, double devicePixelRatio) {
  if (width <= 0 || height <= 0) return;
  displayW_ = width;
  displayH_ = height;
  scaling_ = scalingFor(devicePixelRatio);
  pointer_.setScreen(displayW_, displayH_, roomW_, roomH_, scaling_);
  // At least 1 makes the next present() draw even if no step is due, while a higher count is kept.
  framesSinceShown_ = std::max(framesSinceShown_, 1);  // draw again at the new size
}

void WebPlatform::setRoomSize(int width, int height) {
  // Each side is taken on its own, so a zero or negative value leaves that side as it was.
  if (width > 0) roomW_ = width;
  if (height > 0) roomH_ = height;
  pointer_.setScreen(displayW_, displayH_, roomW_, roomH_, scaling_);
}

void WebPlatform::setMuted(bool on) {
  muted_ = on;
  sbjs_muted(on ? 1 : 0);
}

int WebPlatform::framesDue() {
  const int due = clock_.due(StepClock::micros(nowMs_));
  // Added up rather than assigned, so a refresh with 0 steps due does not cancel a redraw that is
  // still waiting.
  framesSinceShown_ += due;
  return due;
}

void WebPlatform::poll(std::vector<eng::InputEvent>& out) {
  // Queued events keep their order of arrival, and the tilt reading follows them.
  out.insert(out.end(), queued_.begin(), queued_.end());
  queued_.clear();
  // The sensor reports many times a frame: its latest reading goes in once.
  if (tiltMoved_) {
    out.push_back(tilt_);
    tiltMoved_ = false;
  }
}

void WebPlatform::present(const eng::DrawList& frame) {
  // Done before drawing, so that the letterbox read below belongs to this frame's room size.
  if (frame.roomWidth > 0 && frame.roomHeight > 0) setRoomSize(frame.roomWidth, frame.roomHeight);
  if (framesSinceShown_ > 0) {
    // Nothing new since the last refresh (a screen faster than 60 Hz): the
    // canvas still shows this frame.
    const double t0 = emscripten_get_now();
    renderer_.draw(frame);
    drawMs_ += emscripten_get_now() - t0;
    ++framesDrawn_;
    // The picture is placed with the pointer mapping's own box, so both work from the same screen
    // and room sizes.
    const Letterbox& box = pointer_.letterbox();
    sbjs_present(renderer_.bytes(), renderer_.width(), renderer_.height(), box.x, box.y, box.w, box.h);
    framesSinceShown_ = 0;
  }
  // Runs even when nothing was drawn, so a file change does not wait for the next new picture.
  syncStorage();
}

void WebPlatform::syncStorage() {
  for (const FolderMirror::Change& c : mirror_.changes()) {
    if (c.removed) {
      sbjs_unstore(c.name.c_str());
    } else {
      // The length goes along because the content may hold zero bytes, which would end a C string
      // early.
      sbjs_store(c.name.c_str(), c.content.data(), static_cast<int>(c.content.size()));
    }
  }
}

void WebPlatform::pointer(int kind, int id, int device, int button, double x, double y) {
  // Device 1 is touch, 2 is pen and any other number is the mouse. The kinds are 0 down, 1 up and
  // 2 move; any other cancels the pointer.
  const auto dev = device == 1 ? PointerInput::Device::Touch
                               : (device == 2 ? PointerInput::Device::Pen : PointerInput::Device::Mouse);
  switch (kind) {
    case 0:
      // Comes first, so events it adds to the queue stand ahead of the press itself.
      controls_.pointerDown(dev, queued_);
      pointer_.down(id, dev, button, x, y, queued_);
      break;
    case 1:
      pointer_.up(id, dev, button, x, y, queued_);
      break;
    case 2:
      pointer_.move(id, dev, x, y, queued_);
      break;
    default:
      pointer_.cancel(id, dev, queued_);
      break;
  }
}

void WebPlatform::key(const std::string& name, bool down) {
  const std::optional<eng::Key> k = keyFromDom(name);
  // A key the game does not know returns before controls_ hears of it, so it does not count as
  // keyboard use.
  if (!k) return;
  if (down) controls_.keyDown(queued_);
  eng::InputEvent e;
  e.type = down ? eng::InputEvent::Type::KeyDown : eng::InputEvent::Type::KeyUp;
  e.key = *k;
  queued_.push_back(e);
}

void WebPlatform::motion(double ax, double ay) {
  // Each reading overwrites the one before; poll() takes the latest and clears the flag.
  tilt_ = tiltFromAcceleration(ax, ay);
  tiltMoved_ = true;
}

void WebPlatform::gamepad(const GamepadReading& reading) {
  if (gamepad_.update(reading, orientation_, roomW_, roomH_, queued_)) controls_.gamepadUsed(queued_);
}

void WebPlatform::orientation(const std::string& type, int angle) {
  const std::optional<eng::Orientation> o = orientationFromDom(type, angle);
  // An unrecognised orientation keeps the previous one and queues nothing.
  if (!o) return;
  orientation_ = *o;
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::Orientation;
  e.orientation = *o;
  queued_.push_back(e);
}

void WebPlatform::focusLost() {
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::FocusLost;
  queued_.push_back(e);
}

void WebPlatform::visibility(bool visible, double nowMs) {
  // nowMs must come from the same clock as the times given to refresh(), because the next step
  // count is measured from it.
  if (visible) clock_.restart(StepClock::micros(nowMs));
  // Browsers stop animation frames in a hidden page, so present() may not run again to send the
  // last changes.
  syncStorage();
}

}  // namespace plat::web
