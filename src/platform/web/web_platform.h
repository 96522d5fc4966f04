// The browser platform: the page's canvas, pointer, keyboard and motion
// events, Web Audio and the browser's persistent storage, behind the same
// engine interfaces as the desktop window. The page (web/app.js) forwards its
// events here; the frame is drawn by the common Rasterizer and handed to the page to
// put on the canvas, scaled by whole multiples between black bars.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "platform/common/input_policy.h"
#include "platform/common/rasterizer.h"
#include "platform/common/step_clock.h"
#include "platform/web/core/folder_mirror.h"
#include "platform/web/core/web_input.h"
#include "platform/web/web_audio.h"

namespace plat::web {

// Where the game keeps its files in the browser: an in-memory folder that the
// page fills from its storage before the game starts.
inline constexpr const char* kDataDir = "/data";

class WebPlatform final : public eng::Platform {
 public:
  // The data folder is mirrored to the browser's storage after every frame.
  // `sounds` holds what the game's sound ids name.
  WebPlatform(const eng::Assets& sounds, const std::string& dataDir);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;
  // The platform the page's events go to, or null.
  static WebPlatform* current();

  eng::AudioBackend* audio() override { return &audio_; }
  void poll(std::vector<eng::InputEvent>& out) override;
  void present(const eng::DrawList& frame) override;
  int framesDue() override;
  bool quitRequested() override { return false; }
  int displayWidth() override { return displayW_; }
  int displayHeight() override { return displayH_; }
  bool fractionalScaling() override { return scaling_ == Scaling::Fractional; }
  void setRoomSize(int width, int height) override;
  // The page's sound goes silent or comes back, and its sound button shows it.
  void setMuted(bool on) override;
  bool muted() const override { return muted_; }

  // ---- from the page ----
  void refresh(double nowMs) { nowMs_ = nowMs; }
  // The canvas in device pixels, and the device pixels per CSS pixel, which
  // decides between whole and fractional scaling.
  void setDisplay(int width, int height, double devicePixelRatio = 1);
  void pointer(int kind, int id, int device, int button, double x, double y);
  void key(const std::string& key, bool down);
  void motion(double ax, double ay);
  void gamepad(const GamepadReading& reading);
  void orientation(const std::string& type, int angle);
  // The page lost the focus or was hidden: a running level pauses itself, as
  // on the desktop when its window loses the focus.
  void focusLost();
  // The page was hidden or shown again: the clock starts afresh, so the
  // time away is not played catching up.
  void visibility(bool visible, double nowMs);
  // Sends the data folder's changed files to the browser's storage now.
  void syncStorage();

  // Time spent drawing frames into the picture, and how many.
  double drawMs() const { return drawMs_; }
  long long framesDrawn() const { return framesDrawn_; }

 private:
  WebAudio audio_;
  Rasterizer renderer_;
  StepClock clock_;  // on the animation frames' timestamps, in microseconds
  PointerInput pointer_;
  GamepadInput gamepad_;
  ControlsInUse controls_;
  eng::Orientation orientation_ = eng::Orientation::Landscape;
  FolderMirror mirror_;
  std::vector<eng::InputEvent> queued_;
  int displayW_ = 568, displayH_ = 320;
  Scaling scaling_ = Scaling::WholeMultiples;
  int roomW_ = 568, roomH_ = 320;
  double nowMs_ = 0;
  int framesSinceShown_ = 1;
  bool tiltMoved_ = false;
  bool muted_ = false;
  double drawMs_ = 0;
  long long framesDrawn_ = 0;
  eng::InputEvent tilt_;
};

}  // namespace plat::web
