/*
 * Runs a game's window, input, timing and sound on SDL2. open builds the window, renderer and
 * room-sized texture in that order, since each needs the one before. After that, poll turns SDL's
 * event queue into engine events, framesDue blocks until at least one step is due, and present
 * rasterizes a draw list into the texture and has the renderer stretch it into the window. The
 * room size ties input to picture: present updates it from the frame, letterbox places the picture
 * by it, and poll hands it to the pointer and controller code.
 */
#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace plat {

namespace {

// Without these two open fails, while a failed start of the optional ones below is ignored.
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr Uint32 kOptionalSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;

// SDL_GetError holds the latest error, so call this straight after the SDL call that failed,
// before any clean-up can replace the text.
void fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + SDL_GetError();
}

std::optional<eng::Key> mapKey(SDL_Keycode k) {
  // Letters and digits are mapped by their distance from the first one, so eng::Key must keep A to
  // Z and Num0 to Num9 consecutive and in order: SDLK_c is 2 past SDLK_a and becomes Key::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<eng::Key>(static_cast<int>(eng::Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<eng::Key>(static_cast<int>(eng::Key::Num0) + (k - SDLK_0));
  switch (k) {
    case SDLK_LEFT:
      return eng::Key::Left;
    case SDLK_RIGHT:
      return eng::Key::Right;
    case SDLK_UP:
      return eng::Key::Up;
    case SDLK_DOWN:
      return eng::Key::Down;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:  // a phone's back button
      return eng::Key::Escape;
    case SDLK_TAB:
      return eng::Key::Tab;
    case SDLK_SPACE:
      return eng::Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return eng::Key::Enter;
    case SDLK_BACKSPACE:
      return eng::Key::Backspace;
    default:
      // No value means the game has no such key; handleKey then drops the press and the release
      // alike.
      return std::nullopt;
  }
}

// Takes a plain int because it serves both SDL_GetDisplayOrientation and the data field of a
// display event. An unknown orientation gives no value, and the callers then keep the one they
// have.
std::optional<eng::Orientation> mapOrientation(int o) {
  switch (o) {
    case SDL_ORIENTATION_LANDSCAPE:
      return eng::Orientation::Landscape;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
      return eng::Orientation::LandscapeFlipped;
    case SDL_ORIENTATION_PORTRAIT:
      return eng::Orientation::Portrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
      return eng::Orientation::PortraitFlipped;
    default:
      return std::nullopt;
  }
}

// SDL's controller buttons in the standard layout the input policy reads.
std::optional<int> standardButton(Uint8 b) {
  // Buttons without a case here, D-pad up and down among them, give no value and poll ignores
  // them. The returned number is used there as a bit position, so it has to stay below 32.
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadInput::A;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadInput::B;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadInput::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadInput::Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadInput::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadInput::RightShoulder;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadInput::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadInput::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadInput::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadInput::DpadRight;
    default:
      return std::nullopt;
  }
}

// A stick axis as -1..1.
double axisReading(Sint16 raw) { return std::clamp(raw / 32767.0, -1.0, 1.0); }

// The mouse's one pointer id; fingers have SDL's own.
constexpr std::int64_t kMouseId = -1;

}  // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::open(const Options& options, std::string* error) {
  // Crisp pixels however the room is scaled; the accelerometer is read as a
  // sensor, not as a pretend joystick.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    fail(error, "cannot start SDL video");
    return nullptr;
  }
  // From here on every early return destroys p, whose destructor frees what has been made so far
  // and shuts the subsystems down. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<SdlPlatform> p(new SdlPlatform());
  // At least 1, because the scale computation below divides by both sizes.
  p->roomW_ = std::max(1, options.roomWidth);
  p->roomH_ = std::max(1, options.roomHeight);
  // Controllers and sensors are welcome but not needed.
  SDL_InitSubSystem(kOptionalSubsystems);

  // The largest whole multiple of the room that fits the desktop, leaving
  // room for the window's frame.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Integer division keeps the multiple whole. With 1920 x 1040 usable and a 568 x 320 room,
    // 1888 / 568 and 976 / 320 both give 3, so the window opens at 1704 x 960. A desktop smaller
    // than the room still gets 1.
    scale = std::max(1, std::min((usable.w - 32) / p->roomW_, (usable.h - 64) / p->roomH_));
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  p->window_ = SDL_CreateWindow("Sky Balloon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p->roomW_ * scale,
                                p->roomH_ * scale, flags);
  if (!p->window_) {
    fail(error, "cannot open the window");
    return nullptr;
  }
  // The window may shrink below one pixel per room pixel, down to half the room: 284 x 160 for a
  // 568 x 320 room.
  SDL_SetWindowMinimumSize(p->window_, p->roomW_ / 2, p->roomH_ / 2);

  p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!p->renderer_) {
    // No GPU (a virtual display, say): the software renderer, paced by the
    // frame clock alone.
    p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!p->renderer_) {
    fail(error, "cannot make a renderer for the window");
    return nullptr;
  }
  // Made now rather than at the first present, so that a renderer that cannot hold the picture
  // fails open with a message.
  p->ensureTarget(p->roomW_, p->roomH_);
  if (!p->target_) {
    fail(error, "cannot make the room-sized picture's texture");
    return nullptr;
  }
  if (options.sounds) p->audio_ = std::make_unique<SdlAudio>(*options.sounds);
  p->openAccelerometers();
  // Landscape is what orientation_ starts as, so only another known orientation needs telling. No
  // event list exists yet, so the flag leaves it to the first poll.
  if (const auto o = mapOrientation(SDL_GetDisplayOrientation(0)); o && *o != eng::Orientation::Landscape) {
    p->orientation_ = *o;
    p->orientationPending_ = true;
  }
  // The clock counts in performance counter ticks; framesDue must feed it that same counter.
  p->clock_ = StepClock(static_cast<std::int64_t>(SDL_GetPerformanceFrequency()));
  return p;
}

SdlPlatform::~SdlPlatform() {
  // Devices are closed and the audio is dropped while SDL's subsystems still run. The texture goes
  // before its renderer, because destroying a renderer frees its textures too, and the renderer
  // goes before its window. The null checks cover an open that stopped halfway.
  for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
  for (SDL_Sensor* s : sensors_) SDL_SensorClose(s);
  audio_.reset();
  if (target_) SDL_DestroyTexture(target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(kOptionalSubsystems);
  SDL_QuitSubSystem(kSubsystems);
}

// Never null: without a sound backend the caller gets the silent one. Both belong to the platform,
// so the pointer is good only as long as the platform lives.
eng::AudioBackend* SdlPlatform::audio() {
  if (audio_) return audio_.get();
  return &silent_;
}

void SdlPlatform::setRoomSize(int width, int height) {
  // Each side is checked on its own, and zero or less keeps the old value, so the room size stays
  // positive for the letterbox and the pointer mapping.
  if (width > 0) roomW_ = width;
  if (height > 0) roomH_ = height;
}

int SdlPlatform::displayWidth() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int SdlPlatform::displayHeight() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

void SdlPlatform::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  // The desktop kind of fullscreen covers the screen without changing the display mode; 0 goes
  // back to a window.
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlPlatform::setMuted(bool on) {
  // Kept here as well as in the audio, so that muted() answers correctly when there is no sound
  // backend.
  muted_ = on;
  if (audio_) audio_->setMuted(on);
}

void SdlPlatform::setIcon(const eng::Sprite& sprite) {
  if (sprite.frames.empty() || sprite.width <= 0 || sprite.height <= 0) return;
  // The surface made from these pixels only points at them, so this copy has to outlive it. Frame
  // 0 must hold width * height values.
  std::vector<Uint32> pixels(sprite.frames[0].begin(), sprite.frames[0].end());
  // RGBA8888 names the packed 32-bit value, red in the highest byte, whatever the machine's byte
  // order: 0xFF0000FF is opaque red. The texture's RGBA32 names the order of bytes in memory
  // instead.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), sprite.width, sprite.height, 32,
                                                         sprite.width * 4, SDL_PIXELFORMAT_RGBA8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);  // SDL keeps its own copy
  SDL_FreeSurface(icon);
}

// ---- the picture ----

Letterbox SdlPlatform::letterbox() const {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  return fitRoom(outW, outH, roomW_, roomH_);
}

void SdlPlatform::ensureTarget(int width, int height) {
  // The texture is kept while the size stays the same, so in the usual frame this costs nothing. A
  // null target_ fails the test whatever the recorded size, so a creation that failed is tried
  // again at the next frame.
  if (target_ && targetW_ == width && targetH_ == height) return;
  if (target_) SDL_DestroyTexture(target_);
  // The rasterizer's bytes are R, G, B, A in memory: SDL's RGBA32.
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
  targetW_ = width;
  targetH_ = height;
  if (!target_) return;
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
  // The picture replaces what is under it; its alpha bytes play no part in the copy.
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
}

void SdlPlatform::present(const eng::DrawList& frame) {
  // Comes before letterbox(), which fits the picture by the stored room size. A frame without a
  // size leaves the last one in force.
  if (frame.roomWidth > 0 && frame.roomHeight > 0) setRoomSize(frame.roomWidth, frame.roomHeight);
  // The room, overlays included, at one pixel per room pixel...
  picture_.draw(frame);
  // Returning before the clear and the present leaves the window showing what it had.
  if (picture_.width() <= 0 || picture_.height() <= 0) return;
  ensureTarget(picture_.width(), picture_.height());
  if (!target_) return;
  // The upload covers the whole texture, so the texture must match the picture's size exactly,
  // which ensureTarget has just seen to.
  SDL_UpdateTexture(target_, nullptr, picture_.bytes(), picture_.width() * 4);
  // ...then scaled into the window between black bars by the GPU.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const Letterbox lb = letterbox();
  const SDL_Rect dst{lb.x, lb.y, lb.w, lb.h};
  SDL_RenderCopy(renderer_, target_, nullptr, &dst);
  SDL_RenderPresent(renderer_);  // waits for the display refresh when vsync is on
}

// ---- the clock ----

int SdlPlatform::framesDue() {
  const auto second = static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
  for (;;) {
    const int due = clock_.due(static_cast<std::int64_t>(SDL_GetPerformanceCounter()));
    if (due > 0) return due;
    // Too early for the next frame (no vsync, or a display faster than
    // 60 Hz): sleep until it is due.
    const std::int64_t ms = (clock_.ticksUntilNext() * 1000 + second - 1) / second;
    // The wait is rounded up, so that the sleep does not end just short of the step: at 1,000,000
    // ticks a second, 2,500 ticks left make 3 ms, not 2. The minimum of 1 ms keeps the loop from
    // spinning.
    SDL_Delay(static_cast<Uint32>(std::max<std::int64_t>(1, ms)));
  }
}

// ---- input ----

void SdlPlatform::toPixels(double windowX, double windowY, double& pixelX, double& pixelY) const {
  // Mouse and touch positions are in window units, which on a high-density
  // display are not pixels.
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // Scales by pixels per window unit: in a window 800 units wide with 1600 pixels of output, x =
  // 100 becomes 200. A window of zero size passes the value through instead of dividing by zero.
  pixelX = winW > 0 ? windowX * outW / winW : windowX;
  pixelY = winH > 0 ? windowY * outH / winH : windowY;
}

void SdlPlatform::handleKey(const SDL_KeyboardEvent& e, std::vector<eng::InputEvent>& out) {
  if (e.repeat) return;
  // The window's own keys.
  const bool enter = e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER;
  if (e.keysym.sym == SDLK_F11 || (enter && (e.keysym.mod & KMOD_ALT))) {
    // Only the press toggles, but the release is swallowed too, so the game does not see half a
    // key stroke.
    if (e.type == SDL_KEYDOWN) toggleFullscreen();
    return;
  }
  const std::optional<eng::Key> key = mapKey(e.keysym.sym);
  if (!key) return;
  // Called before the key event is appended, so whatever it adds to out comes ahead of the key.
  if (e.type == SDL_KEYDOWN) controls_.keyDown(out);
  eng::InputEvent ev;
  ev.type = e.type == SDL_KEYDOWN ? eng::InputEvent::Type::KeyDown : eng::InputEvent::Type::KeyUp;
  ev.key = *key;
  out.push_back(ev);
}

void SdlPlatform::handleFinger(const SDL_TouchFingerEvent& e, std::vector<eng::InputEvent>& out) {
  // A laptop's touchpad reports fingers too, relative to the pad rather than
  // the window; it already moves the mouse.
  if (SDL_GetTouchDeviceType(e.touchId) == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) return;
  int winW = 0, winH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  double px = 0, py = 0;
  // SDL gives finger positions as fractions of the window, so they are first made window units:
  // 0.5 in a window 800 wide is 400, which toPixels then turns into pixels.
  toPixels(e.x * winW, e.y * winH, px, py);
  using Device = PointerInput::Device;
  switch (e.type) {
    case SDL_FINGERDOWN:
      controls_.pointerDown(Device::Touch, out);
      pointer_.down(e.fingerId, Device::Touch, PointerInput::Main, px, py, out);
      break;
    case SDL_FINGERUP:
      pointer_.up(e.fingerId, Device::Touch, PointerInput::Main, px, py, out);
      break;
    case SDL_FINGERMOTION:
      pointer_.move(e.fingerId, Device::Touch, px, py, out);
      break;
    default:
      break;
  }
}

void SdlPlatform::handleMouse(const SDL_Event& e, std::vector<eng::InputEvent>& out) {
  using Device = PointerInput::Device;
  double px = 0, py = 0;
  if (e.type == SDL_MOUSEMOTION) {
    toPixels(e.motion.x, e.motion.y, px, py);
    pointer_.move(kMouseId, Device::Mouse, px, py, out);
    return;
  }
  // Every button other than left and right counts as the middle one, side buttons included.
  const int button = e.button.button == SDL_BUTTON_LEFT    ? PointerInput::Main
                     : e.button.button == SDL_BUTTON_RIGHT ? PointerInput::Secondary
                                                           : PointerInput::Middle;
  toPixels(e.button.x, e.button.y, px, py);
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    controls_.pointerDown(Device::Mouse, out);
    pointer_.down(kMouseId, Device::Mouse, button, px, py, out);
  } else {
    pointer_.up(kMouseId, Device::Mouse, button, px, py, out);
  }
}

void SdlPlatform::openController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // An "added" event carries a device index, a "removed" event an instance id. Comparing instance
  // ids keeps a controller that is announced twice from being opened and listed twice.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_GameController* c : controllers_) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  }
  if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex)) controllers_.push_back(c);
}

void SdlPlatform::closeController(SDL_JoystickID id) {
  for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
      SDL_GameControllerClose(*it);
      controllers_.erase(it);
      // erase has made the iterator invalid, so the loop must end here.
      break;
    }
  }
}

void SdlPlatform::openAccelerometers() {
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
    if (SDL_Sensor* s = SDL_SensorOpen(i)) sensors_.push_back(s);
  }
}

void SdlPlatform::poll(std::vector<eng::InputEvent>& out) {
  // A desktop's controls, until a finger or a controller says otherwise.
  controls_.startWith(eng::Controls::MouseAndKeys, out);
  if (orientationPending_) {
    eng::InputEvent ev;
    ev.type = eng::InputEvent::Type::Orientation;
    ev.orientation = orientation_;
    out.push_back(ev);
    orientationPending_ = false;
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // Set before any event is read, since the room or the window may have changed since the last
  // poll. A resize in the queue sets it again, so that the pointer events behind it are mapped
  // with the new size.
  pointer_.setScreen(outW, outH, roomW_, roomH_);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          eng::InputEvent ev;
          ev.type = eng::InputEvent::Type::FocusLost;
          out.push_back(ev);
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          SDL_GetRendererOutputSize(renderer_, &outW, &outH);
          pointer_.setScreen(outW, outH, roomW_, roomH_);
        }
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The GPU lost every texture: make the picture's again on the next frame.
        if (target_) SDL_DestroyTexture(target_);
        // Null makes ensureTarget build a new texture; with the old pointer left in place, its
        // size test would match and the lost texture would be used.
        target_ = nullptr;
        break;

      // Mouse; touches arrive on their own below, so SDL's mouse copies of
      // them are skipped.
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID) handleMouse(e, out);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) handleMouse(e, out);
        break;

      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        handleFinger(e.tfinger, out);
        break;

      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handleKey(e.key, out);
        break;

      // Game controllers, read into the standard layout. Buttons go in as
      // they come; the stick's many readings go in once, below.
      case SDL_CONTROLLERDEVICEADDED:
        openController(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        closeController(e.cdevice.which);
        if (controllers_.empty()) {
          // The last one went: whatever it held is let go.
          GamepadReading gone;
          gamepad_.update(gone, orientation_, roomW_, roomH_, out);
          pad_ = GamepadReading{};
          pad_.connected = true;
          // A stick motion seen earlier in this poll is still flagged, and the flush below then
          // sends a centred stick instead of the old push.
          stickX_ = stickY_ = 0;
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        // Only the left stick is read; the right stick and the triggers are axes too and fall
        // through.
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
          stickX_ = axisReading(e.caxis.value);
          stickMoved_ = true;
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
          stickY_ = axisReading(e.caxis.value);
          stickMoved_ = true;
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (const std::optional<int> b = standardButton(e.cbutton.button)) {
          // pad_.buttons has one bit per button: number 3 is the value 8, set on press and cleared
          // on release while the other bits stay. pad_ still carries the stick as last passed on,
          // because new readings enter it only after the loop.
          const std::uint32_t bit = 1u << *b;
          pad_.buttons = e.type == SDL_CONTROLLERBUTTONDOWN ? pad_.buttons | bit : pad_.buttons & ~bit;
          if (gamepad_.update(pad_, orientation_, roomW_, roomH_, out)) controls_.gamepadUsed(out);
        }
        break;

      // The device's accelerometer, in m/s^2.
      case SDL_SENSORUPDATE:
        for (SDL_Sensor* s : sensors_) {
          if (SDL_SensorGetInstanceID(s) != e.sensor.which) continue;
          // Overwrites the previous reading, so several sensor updates in one poll become a single
          // tilt event.
          tilt_ = tiltFromAcceleration(e.sensor.data[0], e.sensor.data[1]);
          tiltMoved_ = true;
        }
        break;

      case SDL_DISPLAYEVENT:
        if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
          if (const auto o = mapOrientation(static_cast<int>(e.display.data1))) {
            orientation_ = *o;
            eng::InputEvent ev;
            ev.type = eng::InputEvent::Type::Orientation;
            ev.orientation = *o;
            out.push_back(ev);
          }
        }
        break;
      default:
        break;
    }
  }

  // Readings that change many times a frame go in once, as their latest value.
  if (tiltMoved_) {
    out.push_back(tilt_);
    tiltMoved_ = false;
  }
  if (stickMoved_) {
    pad_.stickX = stickX_;
    pad_.stickY = stickY_;
    if (gamepad_.update(pad_, orientation_, roomW_, roomH_, out)) controls_.gamepadUsed(out);
    stickMoved_ = false;
  }
}

}  // namespace plat
