// The desktop (and phone) platform: an SDL window that shows the frame's
// picture (drawn by the common rasterizer into a streaming texture) scaled
// through the common letterbox, with input from mouse, touch, keyboard, a
// game controller and an accelerometer read through the common input policy,
// sound through SdlAudio and the common 60 Hz step clock.
//
// Keys of the window itself, never passed to the game: F11 and Alt+Enter
// switch fullscreen. M is passed on as the key it is: the sound switch
// (platform/common/sound_switch.h) takes it and mutes through setMuted.
// Losing the focus (another window, minimising) is passed on as a FocusLost
// event.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/platform.h"
#include "platform/common/input_policy.h"
#include "platform/common/letterbox.h"
#include "platform/common/rasterizer.h"
#include "platform/common/step_clock.h"
#include "platform/sdl/sdl_audio.h"

namespace plat {

class SdlPlatform final : public eng::Platform {
 public:
  struct Options {
    int roomWidth = 568;
    int roomHeight = 320;
    // What the game's sound ids name. Null: no audio device is opened, sounds go nowhere.
    const eng::Assets* sounds = nullptr;
  };

  // Opens the window. Returns null and sets error (one line) when there is no
  // display or SDL cannot make a window or renderer.
  static std::unique_ptr<SdlPlatform> open(const Options& options, std::string* error = nullptr);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  eng::AudioBackend* audio() override;
  void poll(std::vector<eng::InputEvent>& out) override;
  void present(const eng::DrawList& frame) override;
  int framesDue() override;
  bool quitRequested() override { return quit_; }
  int displayWidth() override;
  int displayHeight() override;
  void setRoomSize(int width, int height) override;

  // The sound backend itself, for loadAll() at start-up (null without sound).
  SdlAudio* sdlAudio() { return audio_.get(); }
  void toggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  void setMuted(bool on) override;
  bool muted() const override { return muted_; }
  // The window's icon, from a sprite's first frame.
  void setIcon(const eng::Sprite& sprite);
  SDL_Window* window() { return window_; }
  SDL_Renderer* renderer() { return renderer_; }

 private:
  SdlPlatform() = default;
  // Where the room sits in the window, in window pixels.
  Letterbox letterbox() const;
  // Window coordinates (SDL's, which may be points rather than pixels) to
  // the window's pixels.
  void toPixels(double windowX, double windowY, double& pixelX, double& pixelY) const;
  void handleMouse(const SDL_Event& e, std::vector<eng::InputEvent>& out);
  void handleKey(const SDL_KeyboardEvent& e, std::vector<eng::InputEvent>& out);
  void handleFinger(const SDL_TouchFingerEvent& e, std::vector<eng::InputEvent>& out);
  void openController(int deviceIndex);
  void closeController(SDL_JoystickID id);
  void openAccelerometers();
  void ensureTarget(int width, int height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Rasterizer picture_;             // the frame, one pixel per room pixel
  SDL_Texture* target_ = nullptr;  // the picture's pixels, scaled to the window by the GPU
  int targetW_ = 0, targetH_ = 0;
  std::unique_ptr<SdlAudio> audio_;
  eng::NullAudio silent_;

  int roomW_ = 568, roomH_ = 320;
  bool quit_ = false;
  bool fullscreen_ = false;
  bool muted_ = false;

  StepClock clock_;  // on SDL's performance counter

  PointerInput pointer_;  // the mouse and the touch screen
  GamepadInput gamepad_;  // every controller, read as one
  ControlsInUse controls_;
  GamepadReading pad_{true, 0, 0, 0};
  std::vector<SDL_GameController*> controllers_;
  std::vector<SDL_Sensor*> sensors_;
  double stickX_ = 0, stickY_ = 0;  // the latest stick reading, not yet passed on
  bool stickMoved_ = false;
  eng::InputEvent tilt_;
  bool tiltMoved_ = false;
  eng::Orientation orientation_ = eng::Orientation::Landscape;
  bool orientationPending_ = false;  // a phone that starts in another orientation says so once
};

}  // namespace plat
