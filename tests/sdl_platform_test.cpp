// The SDL window platform on SDL's dummy video driver (no display needed):
// the letterboxed picture, window coordinates mapped to room pixels for
// mouse and touch, keys, the game controller, quitting and the frame clock.
// Input is fed as SDL events, the way the operating system would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "platform/sdl/sdl_platform.h"

namespace {

using Type = eng::InputEvent::Type;

// Puts the old value back when it goes out of scope, so a driver chosen for one test does not leak
// into the next.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv below may invalidate the pointer from getenv. An
    // empty optional means that the variable was not set, which differs from being set to an empty
    // string.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after someone else had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept and not the text, so the name must outlive the object. The string literals
  // used here do.
  const char* name_;
  std::optional<std::string> old_;
};

class SdlPlatformTest : public ::testing::Test {
 protected:
  // The driver is chosen in the constructor, before SetUp opens the platform, because SDL reads
  // the variable when its video part starts.
  SdlPlatformTest() : driver_("SDL_VIDEODRIVER", "dummy") {}

  void SetUp() override {
    plat::SdlPlatform::Options options;  // no sounds: no audio device
    std::string error;
    platform_ = plat::SdlPlatform::open(options, &error);
    ASSERT_NE(platform_, nullptr) << error;
    // 1200 x 700 holds the 568 x 320 room twice over: 1136 x 640 at (32, 30).
    resize(1200, 700);
  }
  void TearDown() override { platform_.reset(); }

  // Polls right away so that the platform takes in the new size and the window's events don't mix
  // with those a test pushes and counts.
  void resize(int w, int h) {
    SDL_SetWindowSize(platform_->window(), w, h);
    poll();  // the window's own events
  }
  // The frame's events but the controls in use, which go to controls_.
  std::vector<eng::InputEvent> poll() {
    std::vector<eng::InputEvent> out;
    platform_->poll(out);
    // Changes of the controls are split off so that tests can count the input events exactly.
    // Without this, the first key or touch after another device would add an event to the list.
    std::erase_if(out, [this](const eng::InputEvent& e) {
      if (e.type != eng::InputEvent::Type::Controls) return false;
      controls_.push_back(e.controls);
      return true;
    });
    return out;
  }
  // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
  // number on failure, so anything but 1 means that the platform would not see it.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // The which value names the mouse. SDL_TOUCH_MOUSEID marks a click that SDL made up from a
  // touch.
  static void mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    push(e);
  }
  static void mouseMove(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    push(e);
  }
  static void key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    push(e);
  }
  // Positions are fractions of the window from 0 to 1, as SDL reports touches, and not pixels as
  // for the mouse.
  static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
  static void padButton(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = button;
    push(e);
  }
  // The value is SDL's raw axis reading, from -32768 to 32767.
  static void padAxis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    push(e);
  }
  // The colour of a window pixel after present().
  eng::Rgba windowPixel(int x, int y) {
    // In RGBA8888 red is in the highest byte, so the number read compares directly with colours
    // written as 0xRRGGBBAA. The pitch of 4 is one pixel's bytes.
    Uint32 p = 0;
    const SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(platform_->renderer(), &r, SDL_PIXELFORMAT_RGBA8888, &p, 4), 0) << SDL_GetError();
    return p;
  }

  // Declared before platform_, so it is destroyed after it, and the variable holds for as long as
  // a platform is open.
  ScopedEnv driver_;
  std::unique_ptr<plat::SdlPlatform> platform_;
  // Grows over several polls, including the one in SetUp, so a test that looks at single changes
  // must clear it first.
  std::vector<eng::Controls> controls_;  // every change of the controls in use polled so far
};

void expectEvent(const eng::InputEvent& e, Type type, double x, double y, const std::string& what) {
  EXPECT_EQ(e.type, type) << what << ": got " << eng::eventTypeName(e.type);
  EXPECT_NEAR(e.x, x, 1e-9) << what;
  EXPECT_NEAR(e.y, y, 1e-9) << what;
}

TEST_F(SdlPlatformTest, TheWindowIsTitledResizableAndAWholeMultipleOfTheRoom) {
  // Closes the platform from SetUp, whose window was resized, so that the new one shows the size
  // chosen on opening.
  platform_.reset();
  plat::SdlPlatform::Options options;
  platform_ = plat::SdlPlatform::open(options);
  ASSERT_NE(platform_, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(platform_->window()), "Sky Balloon");
  EXPECT_TRUE(SDL_GetWindowFlags(platform_->window()) & SDL_WINDOW_RESIZABLE);
  int w = 0, h = 0;
  SDL_GetWindowSize(platform_->window(), &w, &h);
  // A width of 0 would pass the remainder check below, so it is ruled out first.
  ASSERT_GT(w, 0);
  EXPECT_EQ(w % 568, 0);
  // The same whole factor must apply to both sides: a width of 1136 is 2 times 568 and asks for a
  // height of 640.
  EXPECT_EQ(h, w / 568 * 320);
  EXPECT_EQ(platform_->displayWidth(), w);
  EXPECT_EQ(platform_->displayHeight(), h);
}

TEST_F(SdlPlatformTest, DisplaySizeIsTheWindowSize) {
  EXPECT_EQ(platform_->displayWidth(), 1200);
  EXPECT_EQ(platform_->displayHeight(), 700);
  // A second size shows that the display size follows the window and is not fixed when it opens.
  resize(900, 500);
  EXPECT_EQ(platform_->displayWidth(), 900);
  EXPECT_EQ(platform_->displayHeight(), 500);
}

TEST_F(SdlPlatformTest, PointerPositionsMapThroughTheLetterbox) {
  struct Case {
    int windowW, windowH;
    int clickX, clickY;
    double roomX, roomY;
  };
  // The scale is the largest whole number that fits both ways, and the bars split what is left.
  // For 1200 x 700 the scale is 2 and the bars are (1200 - 1136) / 2 = 32 and (700 - 640) / 2 =
  // 30. A click at 1167 gives (1167 - 32) / 2 = 567.5, so halves are kept and not rounded.
  const Case cases[] = {
      {1200, 700, 32, 30, 0, 0},  // scale 2: 1136 x 640 at (32, 30)
      {1200, 700, 32 + 56, 30 + 80, 28, 40},
      {1200, 700, 1167, 669, 567.5, 319.5},
      {568, 320, 100, 200, 100, 200},          // scale 1, no bars
      {2000, 700, 432, 30, 0, 0},              // wide: 1136 x 640 at (432, 30)
      {1200, 1000, 32, 180, 0, 0},             // tall: 1136 x 640 at (32, 180)
      {1800, 1000, 48 + 30, 20 + 60, 10, 20},  // scale 3: 1704 x 960 at (48, 20)
      // Too small for the room: the window stops at half the room's size,
      // and the room is shrunk to fit rather than cut off.
      {10, 10, 100, 50, 200, 100},
  };
  for (const Case& c : cases) {
    // Resizing also empties the event queue, so the poll below returns just the click of this
    // case.
    resize(c.windowW, c.windowH);
    mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, c.clickX, c.clickY);
    const auto events = poll();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], Type::Press, c.roomX, c.roomY,
                std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " click " + std::to_string(c.clickX) +
                    "," + std::to_string(c.clickY));
  }
}

// Positions follow from scale 2 and bars of 32 and 30: a click at (132, 130) is (100 / 2, 100 / 2)
// = (50, 50) in the room.
TEST_F(SdlPlatformTest, MouseButtonsBecomePressReleaseAndRightRelease) {
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 132, 130);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 134, 130);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 232, 230);  // only the release counts
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 232, 230);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 232, 230);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 232, 230);
  const auto events = poll();
  // Six events go in and three come out: the right button's press and both middle button events
  // give nothing.
  ASSERT_EQ(events.size(), 3u);
  expectEvent(events[0], Type::Press, 50, 50, "left down");
  expectEvent(events[1], Type::Release, 51, 50, "left up");
  expectEvent(events[2], Type::RightRelease, 100, 100, "right up");
}

TEST_F(SdlPlatformTest, MovesInARowCountAsTheLastOne) {
  mouseMove(40, 40);
  mouseMove(50, 50);
  mouseMove(60, 70);
  // The press ends the run of moves, so the move after it stays an event of its own. Merging
  // across the press would lose the order in which things happened.
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 60, 70);
  mouseMove(80, 90);
  const auto events = poll();
  ASSERT_EQ(events.size(), 3u);
  // The last of the three moves wins: (60 - 32) / 2 = 14 and (70 - 30) / 2 = 20.
  expectEvent(events[0], Type::Move, 14, 20, "merged moves");
  expectEvent(events[1], Type::Press, 14, 20, "press");
  expectEvent(events[2], Type::Move, 24, 30, "move after the press");
}

TEST_F(SdlPlatformTest, TouchIsThePointerAndItsMouseCopiesAreSkipped) {
  // The first finger presses, moves and lifts; a second finger meanwhile
  // changes nothing; SDL's mouse copies of the touches are ignored.
  finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  // This is the same point as the finger, 0.5 of 1200 by 0.5 of 700. If the copy were taken too,
  // one touch would press twice.
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 600, 350, SDL_TOUCH_MOUSEID);
  finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f);
  finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f);
  finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f);
  mouseMove(300, 350, SDL_TOUCH_MOUSEID);
  // Lifting the second finger must not release the pointer, which belongs to finger 7 until that
  // one lifts.
  finger(SDL_FINGERUP, 8, 0.2f, 0.2f);
  finger(SDL_FINGERUP, 7, 0.25f, 0.5f);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 350, SDL_TOUCH_MOUSEID);
  const auto events = poll();
  ASSERT_EQ(events.size(), 3u);
  expectEvent(events[0], Type::Press, 284, 160, "finger down at the window centre");
  // A quarter of the width is window x 300, and (300 - 32) / 2 = 134.
  expectEvent(events[1], Type::Move, 134, 160, "finger moved to a quarter of the width");
  expectEvent(events[2], Type::Release, 134, 160, "finger up");
  // The pointer is free again for the next finger.
  finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f);
  // Finger 8 was ignored while finger 7 was down and presses now, so a finger is not turned away
  // for good.
  const auto again = poll();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].type, Type::Press);
}

TEST_F(SdlPlatformTest, KeysMapWithoutRepeats) {
  struct Case {
    SDL_Keycode sym;
    eng::Key key;
  };
  // Several keys may lead to one: the keypad's Enter counts as Enter, and the back key of a phone,
  // SDLK_AC_BACK, counts as Escape.
  const Case cases[] = {
      {SDLK_LEFT, eng::Key::Left},
      {SDLK_RIGHT, eng::Key::Right},
      {SDLK_UP, eng::Key::Up},
      {SDLK_DOWN, eng::Key::Down},
      {SDLK_ESCAPE, eng::Key::Escape},
      {SDLK_TAB, eng::Key::Tab},
      {SDLK_SPACE, eng::Key::Space},
      {SDLK_RETURN, eng::Key::Enter},
      {SDLK_KP_ENTER, eng::Key::Enter},
      {SDLK_a, eng::Key::A},
      {SDLK_b, eng::Key::B},
      {SDLK_s, eng::Key::S},
      {SDLK_z, eng::Key::Z},
      {SDLK_0, eng::Key::Num0},
      {SDLK_9, eng::Key::Num9},
      {SDLK_AC_BACK, eng::Key::Escape},
  };
  for (const Case& c : cases) {
    key(SDL_KEYDOWN, c.sym);
    key(SDL_KEYDOWN, c.sym, true);  // held: the repeat is dropped
    key(SDL_KEYUP, c.sym);
    const auto events = poll();
    // Three events go in and two come out. A repeat that got through would make it three.
    ASSERT_EQ(events.size(), 2u) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(events[0].type, Type::KeyDown);
    EXPECT_EQ(events[0].key, c.key) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(events[1].type, Type::KeyUp);
    EXPECT_EQ(events[1].key, c.key) << SDL_GetKeyName(c.sym);
  }
  key(SDL_KEYDOWN, SDLK_F5);
  key(SDL_KEYUP, SDLK_F5);
  EXPECT_TRUE(poll().empty()) << "a key the game has no name for";
}

TEST_F(SdlPlatformTest, F11TogglesFullscreenAndIsNotPassedOn) {
  key(SDL_KEYDOWN, SDLK_F11);
  key(SDL_KEYUP, SDLK_F11);
  EXPECT_TRUE(poll().empty());
  // SDL_WINDOW_FULLSCREEN_DESKTOP is made of two bits, one of them SDL_WINDOW_FULLSCREEN, so the
  // masked flags are compared with the whole value. A test for non-zero would accept the other
  // fullscreen mode as well.
  EXPECT_EQ(SDL_GetWindowFlags(platform_->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  key(SDL_KEYDOWN, SDLK_F11);
  // If the repeat toggled too, the window would be back in fullscreen and the last check would
  // fail.
  key(SDL_KEYDOWN, SDLK_F11, true);  // a held key does not flicker the window
  EXPECT_TRUE(poll().empty());
  // The bit shared by both fullscreen modes is enough here, since neither may be left on.
  EXPECT_EQ(SDL_GetWindowFlags(platform_->window()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(SdlPlatformTest, ControllerButtonsAreThePointerAndEscape) {
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
  padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A);
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
  padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START);
  // This button has no meaning for the game, so five events give four.
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X);
  const auto events = poll();
  ASSERT_EQ(events.size(), 4u);
  // A controller has no position, so its press lands in the middle of the room: 568 / 2 = 284 and
  // 320 / 2 = 160.
  expectEvent(events[0], Type::Press, 284, 160, "A down, at the room centre");
  expectEvent(events[1], Type::Release, 284, 160, "A up");
  EXPECT_EQ(events[2].type, Type::KeyDown);
  EXPECT_EQ(events[2].key, eng::Key::Escape);
  EXPECT_EQ(events[3].type, Type::KeyUp);
  EXPECT_EQ(events[3].key, eng::Key::Escape);
}

TEST_F(SdlPlatformTest, TheControlsInUseFollowTheDeviceOfTheLastPress) {
  using C = eng::Controls;
  // Each step's device use, and the controls said after it (none: no change).
  struct Step {
    const char* what;
    std::function<void()> use;
    std::optional<C> said;
  };
  // The order matters, because each step starts from the controls that the one before left. A
  // change is told once, when the device differs: the click after the key adds nothing since both
  // are MouseAndKeys.
  const std::vector<Step> steps = {
      {"a finger", [] { finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f); }, C::Touch},
      {"the same finger again",
       [] {
         finger(SDL_FINGERUP, 3, 0.5f, 0.5f);
         finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
       },
       std::nullopt},
      {"a key", [] { key(SDL_KEYDOWN, SDLK_SPACE); }, C::MouseAndKeys},
      {"a mouse click after the key", [] { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 600, 350); },
       std::nullopt},
      {"a mouse move", [] { mouseMove(400, 300); }, std::nullopt},
      {"a controller button", [] { padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B); }, C::Gamepad},
      {"letting go of it", [] { padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B); }, std::nullopt},
      {"a right click", [] { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 600, 350); }, C::MouseAndKeys},
      {"the stick in its dead zone", [] { padAxis(SDL_CONTROLLER_AXIS_LEFTX, 2000); }, std::nullopt},
      {"the stick pushed", [] { padAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000); }, C::Gamepad},
      {"SDL's mouse copy of a touch",
       [] { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 9, 9, SDL_TOUCH_MOUSEID); }, std::nullopt},
  };
  // Before anything is pressed, the desktop's mouse and keys.
  EXPECT_EQ(controls_, std::vector<eng::Controls>{C::MouseAndKeys});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Drops the changes of earlier steps, so what is left after the poll belongs to this step
    // alone.
    controls_.clear();
    step.use();
    poll();
    if (step.said) {
      ASSERT_EQ(controls_.size(), 1u);
      EXPECT_EQ(controls_[0], *step.said);
    } else {
      EXPECT_TRUE(controls_.empty());
    }
  }
}

TEST_F(SdlPlatformTest, TheStickTiltsWithADeadZone) {
  // In landscape the balloon steers by the tilt's y, a positive y moving it
  // left: the stick's x goes in negated so right is right.
  struct Case {
    Sint16 x, y;
    double tiltX, tiltY;
  };
  // The stick's value starts from 0 at the edge of the dead zone and still reaches 1 at full push.
  // That 0.6 gives 0.5 fits a dead zone of 0.2: (0.6 - 0.2) / (1 - 0.2) = 0.5. The reading of
  // 3000, about 0.09 of the range, lies well inside it.
  const Case cases[] = {
      {32767, 0, 0, -1},
      {-32768, 0, 0, 1},
      {3000, -3000, 0, 0},  // inside the dead zone
      {static_cast<Sint16>(0.6 * 32767), 0, 0, -0.5},
      {0, 32767, 1, 0},
  };
  for (const Case& c : cases) {
    padAxis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    // Both axes are sent in each case because the platform keeps the last reading. Otherwise the x
    // of one case would still count in the next.
    padAxis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    padAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // other axes do nothing
    const auto events = poll();
    ASSERT_EQ(events.size(), 1u) << "one tilt a poll, however many axis events";
    EXPECT_EQ(events[0].type, Type::Tilt);
    // The tolerance covers the whole-number axis values: 0.6 * 32767 is cut to 19660.
    EXPECT_NEAR(events[0].x, c.tiltX, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(events[0].y, c.tiltY, 1e-3) << c.x << "," << c.y;
  }
  EXPECT_TRUE(poll().empty()) << "no new reading, no event";
}

TEST_F(SdlPlatformTest, OrientationChangesArePassedOnAndTurnTheStick) {
  SDL_Event e{};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
  e.display.data1 = SDL_ORIENTATION_PORTRAIT;
  push(e);
  // The same push to the right that gave a tilt of y -1 in landscape. It is queued after the turn,
  // and the tilt is expected in the new orientation within the same poll.
  padAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  const auto events = poll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, Type::Orientation);
  EXPECT_EQ(events[0].orientation, eng::Orientation::Portrait);
  // Upright the balloon steers by the tilt's x instead.
  EXPECT_EQ(events[1].type, Type::Tilt);
  EXPECT_NEAR(events[1].x, -1, 1e-9);
}

TEST_F(SdlPlatformTest, ClosingTheWindowAsksToQuit) {
  EXPECT_FALSE(platform_->quitRequested());
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
  // Quitting is not an input event. It shows up in quitRequested alone, so the loop has to ask for
  // it after polling.
  EXPECT_TRUE(poll().empty());
  EXPECT_TRUE(platform_->quitRequested());
}

TEST_F(SdlPlatformTest, PresentScalesTheRoomIntoTheLetterbox) {
  eng::DrawList frame;
  frame.roomWidth = 568;
  frame.roomHeight = 320;
  frame.background = 0x87c8f0ff;
  eng::DrawCommand box;
  box.type = eng::DrawCommand::Type::Rect;
  box.overlay = true;
  box.x = 28;
  box.y = 40;
  // The far corner is part of the box, so x 28 to 30 is three room pixels, or six window pixels
  // from 88 to 93.
  box.x2 = 30;
  box.y2 = 42;
  box.colour = 0xff0000ff;
  frame.commands.push_back(box);
  platform_->present(frame);
  // Room pixel (28, 40) is the 2 x 2 block at window (88, 110).
  EXPECT_EQ(windowPixel(88, 110), 0xff0000ffu);
  EXPECT_EQ(windowPixel(89, 111), 0xff0000ffu);
  EXPECT_EQ(windowPixel(87, 110), 0x87c8f0ffu);
  EXPECT_EQ(windowPixel(93, 115), 0xff0000ffu) << "room (30, 42), the box's far corner";
  // One pixel past the far corner at (93, 115) the background is back, which fixes the box's size
  // from this side too.
  EXPECT_EQ(windowPixel(94, 116), 0x87c8f0ffu);
  EXPECT_EQ(windowPixel(10, 10), 0x000000ffu) << "the bars are black";
  EXPECT_EQ(windowPixel(1190, 690), 0x000000ffu);
  EXPECT_EQ(windowPixel(32, 30), 0x87c8f0ffu) << "the room starts right after the bars";
  // Window x 31 is the last column of the left bar, so with the check before it the edge is pinned
  // to the pixel.
  EXPECT_EQ(windowPixel(31, 30), 0x000000ffu);
}

TEST_F(SdlPlatformTest, ANewRoomSizeChangesThePictureAndTheMapping) {
  platform_->setRoomSize(284, 160);  // fits 4 times: 1136 x 640 at (32, 30)
  // With scale 4 and the same bars as before, an offset of (8, 12) window pixels is (8 / 4, 12 /
  // 4) = (2, 3) in the room.
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 32 + 8, 30 + 12);
  const auto events = poll();
  ASSERT_EQ(events.size(), 1u);
  expectEvent(events[0], Type::Press, 2, 3, "a quarter-size room");
  eng::DrawList frame;
  frame.roomWidth = 284;
  frame.roomHeight = 160;
  frame.background = 0x00ff00ff;
  platform_->present(frame);
  EXPECT_EQ(windowPixel(32, 30), 0x00ff00ffu);
  // This is the last pixel of the picture: 32 + 1136 - 1 = 1167 and 30 + 640 - 1 = 669. With the
  // first pixel above it shows that the smaller room fills the same area.
  EXPECT_EQ(windowPixel(1167, 669), 0x00ff00ffu);
}

TEST_F(SdlPlatformTest, WithoutSoundTheAudioIsTheSilentBackend) {
  // The audio is there even without sounds, so callers can play through it without a null check.
  // Only sdlAudio tells that there is no SDL backend.
  ASSERT_NE(platform_->audio(), nullptr);
  EXPECT_EQ(platform_->sdlAudio(), nullptr);
  platform_->audio()->playSound(0, 0, true);  // goes nowhere
}

TEST_F(SdlPlatformTest, AStallCatchesUpOnlyAFewFrames) {
  // Takes the frames due since the platform opened, so that the next call measures the delay below
  // and not the set-up time.
  platform_->framesDue();
  SDL_Delay(250);  // 15 frames' worth
  // At 60 frames a second 250 ms would be 15 frames, but a call hands out no more than
  // kMaxCatchUp.
  EXPECT_EQ(platform_->framesDue(), plat::StepClock::kMaxCatchUp);
  // The rest of the stall is forgotten; the clock goes on from now, and a
  // call always has at least one frame for the loop.
  const int next = platform_->framesDue();
  EXPECT_GE(next, 1);
  EXPECT_LE(next, plat::StepClock::kMaxCatchUp);
}

}  // namespace
