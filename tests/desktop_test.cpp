// The desktop build's feel: a window that loses the focus pauses a running
// level through the pause button, M is passed on to the sound switch and
// muting silences the mixer, Alt+Enter goes fullscreen, the gamepad's d-pad
// steers and its face buttons use the power-up, and the window gets its icon.
// SDL runs on its dummy video and audio drivers.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_platform.h"
#include "test_support.h"

namespace {

using Type = eng::InputEvent::Type;
namespace k = sb::k;

// Sets an environment variable for the lifetime of the object. The destructor puts the old value
// back, or removes the variable if there was none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may stop being valid once the variable is changed.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // An optional keeps "was not set" apart from "was set to an empty string"; only the first
    // leads to unsetenv.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of its own lifetime, so copying is
  // ruled out.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the fixture below passes string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

eng::InputEvent focusLost() {
  eng::InputEvent e;
  e.type = Type::FocusLost;
  return e;
}

// ---- focus loss ----

// One frame whose input holds a focus loss (and whatever else).
void frameWithFocusLoss(sbtest::Game& g, std::vector<eng::InputEvent> extra = {}) {
  // The extra events go first and the focus loss last, so an Escape passed in extra comes before
  // the loss within the same frame.
  std::vector<eng::InputEvent> events = std::move(extra);
  events.push_back(focusLost());
  g.frame(events);
}

TEST(FocusLoss, PausesARunningLevelThroughThePauseButton) {
  sbtest::Game g("Level1", 5);
  g.tapOn(k::oStart);
  g.frames(30);
  // Taken before the pause, which sets levelSpeed to 0; the resumed run is compared with this
  // value at the end.
  const eng::Real speed = g.state().levelSpeed;
  // Without this check a level that never moved would also meet the expectation of speed 0 after
  // the focus loss.
  ASSERT_LT(speed, 0) << "the level scrolls";
  frameWithFocusLoss(g);
  EXPECT_EQ(g.state().paused, 1);
  EXPECT_EQ(g.state().levelSpeed, 0);
  EXPECT_TRUE(g.world().exists(k::oResumeButton)) << "the pause button's own pause spawns its resume button";
  ASSERT_NE(g.first(k::oPauseButton), nullptr);
  EXPECT_EQ(g.first(k::oPauseButton)->frame, 1);
  // Coming back: a tap on resume goes on at the speed the run had.
  g.frames(5);
  g.tapOn(k::oResumeButton);
  EXPECT_EQ(g.state().paused, 0);
  EXPECT_EQ(g.state().levelSpeed, speed);
}

// Each case brings a fresh game into a state with no running level, notes that state, sends one
// focus loss and expects nothing to have changed.
TEST(FocusLoss, DoesNothingWhereNoLevelRuns) {
  struct Case {
    const char* name;
    const char* room;
    // Applied in this order: the gate is tapped open, the pause button tapped, the balloon popped.
    // Both cases that pause or pop also open the gate, since the level has to be running first.
    bool openGate, pauseFirst, pop;
  };
  const Case cases[] = {
      {"the title room", "TitleScreen", false, false, false},
      {"behind the start gate", "Level2", false, false, false},
      {"already paused: stays paused", "Level2", true, true, false},
      {"after the balloon popped", "Level3", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sbtest::Game g(c.room, 7);
    if (c.openGate) g.tapOn(k::oStart);
    g.frames(10);
    if (c.pauseFirst) g.tapOn(k::oPauseButton);
    if (c.pop) {
      eng::Entity* balloon = g.first(k::oBalloon);
      ASSERT_NE(balloon, nullptr);
      // The balloon is changed directly rather than steered into something. The frame after it
      // lets the change take effect before the state is noted.
      g.world().changeInto(*balloon, k::oBalloonDestroyed);
      g.frame();
    }
    const eng::Real pausedBefore = g.state().paused;
    const bool gateBefore = g.world().exists(k::oStart);
    // The count is compared with its earlier value and not with 0, because a game that is already
    // paused has its resume button before the loss arrives.
    const int resumeButtons = g.world().count(k::oResumeButton);
    frameWithFocusLoss(g);
    EXPECT_EQ(g.world().count(k::oResumeButton), resumeButtons) << "nothing to pause";
    EXPECT_EQ(g.state().paused, pausedBefore);
    EXPECT_EQ(g.world().exists(k::oStart), gateBefore);
  }
}

// A second pause in the same frame could show in two ways: as a toggle that leaves paused at 0, or
// as a second resume button. Each case checks for both.
TEST(FocusLoss, PausesOnceWhateverElseTheFrameHolds) {
  struct Case {
    const char* name;
    std::vector<eng::InputEvent> extra;
    bool holdEscape;  // Escape already down from an earlier frame
  };
  const Case cases[] = {
      {"two losses in one frame", {focusLost()}, false},
      {"the player's own Escape in the same frame", {sbtest::keyDown(eng::Key::Escape)}, false},
      {"Escape still held from before", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sbtest::Game g("Level1", 9);
    g.tapOn(k::oStart);
    g.frames(20);
    if (c.holdEscape) {
      // No key-up is ever sent, so Escape stays down through the tap on resume. The two assertions
      // below make sure of that starting point: running again, key still held.
      g.frame({sbtest::keyDown(eng::Key::Escape)});  // pauses ...
      g.tapOn(k::oResumeButton);                     // ... and resumed by a tap, the key still down
      ASSERT_EQ(g.state().paused, 0);
      ASSERT_TRUE(g.world().keyHeld(eng::Key::Escape));
    }
    frameWithFocusLoss(g, c.extra);
    EXPECT_EQ(g.state().paused, 1);
    EXPECT_EQ(g.world().count(k::oResumeButton), 1);
  }
}

TEST(FocusLoss, IsAnInputScriptEventAndRecordsAsItself) {
  app::InputScript script;
  std::string error;
  // The leading number is the frame the event belongs to, so "5 focuslost" is looked up under 5.
  // at() throws if the frame is missing, which also fails the test.
  ASSERT_TRUE(app::parseInputScript("5 focuslost\n", "focus.txt", script, &error)) << error;
  ASSERT_EQ(script.events.at(5).size(), 1u);
  EXPECT_EQ(script.events.at(5)[0].type, Type::FocusLost);
  EXPECT_EQ(app::formatEvent(script.events.at(5)[0]), "focuslost");
  // A word after the event name makes the line invalid, and the error has to give the file name
  // and the line number, here focus.txt:1.
  EXPECT_FALSE(app::parseInputScript("5 focuslost now\n", "focus.txt", script, &error));
  EXPECT_NE(error.find("focus.txt:1"), std::string::npos) << error;
}

TEST(ControlsInUse, AreAnInputScriptEventAndRecordAsThemselves) {
  app::InputScript script;
  std::string error;
  ASSERT_TRUE(app::parseInputScript("2 controls touch\n3 controls keys\n4 controls gamepad\n", "c.txt", script, &error))
      << error;
  const std::pair<int, eng::Controls> want[] = {
      {2, eng::Controls::Touch}, {3, eng::Controls::MouseAndKeys}, {4, eng::Controls::Gamepad}};
  for (const auto& [frame, controls] : want) {
    ASSERT_EQ(script.events.at(frame).size(), 1u);
    const eng::InputEvent& e = script.events.at(frame)[0];
    EXPECT_EQ(e.type, Type::Controls);
    EXPECT_EQ(e.controls, controls);
    // What a recording writes reads back as the same event.
    app::InputScript again;
    // formatEvent writes the event without a frame number, so one is put in front: the touch event
    // becomes a script line for frame 1 and must parse back to the same controls.
    ASSERT_TRUE(app::parseInputScript("1 " + app::formatEvent(e) + "\n", "again.txt", again, &error)) << error;
    EXPECT_EQ(again.events.at(1)[0].controls, controls);
  }
}

// ---- the window ----

class DesktopWindowTest : public ::testing::Test {
 protected:
  // The drivers are chosen in the constructor because SDL reads these variables when it starts,
  // which happens later, in SetUp.
  DesktopWindowTest() : video_("SDL_VIDEODRIVER", "dummy"), audio_("SDL_AUDIODRIVER", "dummy") {}

  void SetUp() override {
    plat::SdlPlatform::Options options;
    options.sounds = &sbtest::game().assets;
    std::string error;
    platform_ = plat::SdlPlatform::open(options, &error);
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use platform_
    // without checking it; TearDown still runs.
    ASSERT_NE(platform_, nullptr) << error;
    // Takes away whatever opening the window has queued, so that the event counts in the tests
    // cover only what they push themselves.
    poll();
  }
  void TearDown() override { platform_.reset(); }

  // The frame's events but the controls in use, which go to controls_.
  std::vector<eng::InputEvent> poll() {
    std::vector<eng::InputEvent> out;
    platform_->poll(out);
    // Controls events are taken out so that they don't upset the exact counts: pushing M down and
    // up gives two events here, whether or not the controls in use changed.
    std::erase_if(out, [this](const eng::InputEvent& e) {
      if (e.type != eng::InputEvent::Type::Controls) return false;
      controls_.push_back(e.controls);
      return true;
    });
    return out;
  }
  // SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped it
  // and a negative value on error. The assertion leaves only this helper, not the calling test.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    // Zeroing the event leaves key.repeat at 0, so a key-down counts as a fresh press and not as
    // auto-repeat.
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    push(e);
  }
  static void windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    push(e);
  }
  // The event goes straight into SDL's queue, so no gamepad has to be connected.
  static void padButton(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = button;
    push(e);
  }

  // Declared before platform_, so they are also destroyed after it, and the environment is
  // restored only once the platform is gone.
  ScopedEnv video_, audio_;
  std::unique_ptr<plat::SdlPlatform> platform_;
  std::vector<eng::Controls> controls_;  // every change of the controls in use polled so far
};

// Four window events go in and two come out: the loss of focus and the minimising both arrive as
// FocusLost, while gaining focus and restoring yield nothing.
TEST_F(DesktopWindowTest, LosingTheFocusOrMinimisingIsPassedOnOtherWindowEventsAreNot) {
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  const auto events = poll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, Type::FocusLost);
  EXPECT_EQ(events[1].type, Type::FocusLost);
}

// M reaches the sound switch as the key it is; the switch mutes the mixer
// through the platform.
TEST_F(DesktopWindowTest, MIsPassedOnAsAKeyAndMutingSilencesTheMixer) {
  ASSERT_NE(platform_->sdlAudio(), nullptr);
  ASSERT_TRUE(platform_->sdlAudio()->isOpen()) << "the dummy audio device always opens";
  key(SDL_KEYDOWN, SDLK_m);
  key(SDL_KEYUP, SDLK_m);
  const auto events = poll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, Type::KeyDown);
  EXPECT_EQ(events[0].key, eng::Key::M);
  EXPECT_EQ(events[1].type, Type::KeyUp);
  EXPECT_FALSE(platform_->muted()) << "the key alone mutes nothing";
  // A negative volume makes Mix_MasterVolume report the current value without changing it.
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
  platform_->setMuted(true);
  EXPECT_TRUE(platform_->muted());
  EXPECT_EQ(Mix_MasterVolume(-1), 0);
  platform_->setMuted(false);
  EXPECT_FALSE(platform_->muted());
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
}

TEST_F(DesktopWindowTest, AltEnterTogglesFullscreenAPlainEnterIsAKey) {
  key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
  key(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
  // Neither the press nor the release may reach the game while Alt is held, or the shortcut would
  // also act as an Enter.
  EXPECT_TRUE(poll().empty());
  EXPECT_TRUE(platform_->fullscreen());
  // SDL_WINDOW_FULLSCREEN_DESKTOP consists of two bits, one of them shared with
  // SDL_WINDOW_FULLSCREEN. Comparing the masked flags with the whole value tells desktop
  // fullscreen from the plain kind, which a test for non-zero would not.
  EXPECT_EQ(SDL_GetWindowFlags(platform_->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The way back uses the keypad's Enter and the right Alt, so both Enter keys and both Alt keys
  // are covered by the two toggles.
  key(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_RALT);
  EXPECT_TRUE(poll().empty());
  EXPECT_FALSE(platform_->fullscreen());
  key(SDL_KEYDOWN, SDLK_RETURN);
  const auto events = poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::KeyDown);
  EXPECT_EQ(events[0].key, eng::Key::Enter);
  EXPECT_FALSE(platform_->fullscreen());
}

TEST_F(DesktopWindowTest, TheDPadSteersFaceButtonsUseThePowerupBackIsEscape) {
  struct Case {
    Uint8 button;
    std::vector<Type> types;  // a press and a release of the button
    eng::Key key;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {Type::KeyDown, Type::KeyUp}, eng::Key::Left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {Type::KeyDown, Type::KeyUp}, eng::Key::Right},
      {SDL_CONTROLLER_BUTTON_BACK, {Type::KeyDown, Type::KeyUp}, eng::Key::Escape},
      {SDL_CONTROLLER_BUTTON_X, {Type::RightRelease}, eng::Key::Unknown},
      {SDL_CONTROLLER_BUTTON_Y, {Type::RightRelease}, eng::Key::Unknown},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {Type::RightRelease}, eng::Key::Unknown},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {}, eng::Key::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    padButton(SDL_CONTROLLERBUTTONDOWN, c.button);
    padButton(SDL_CONTROLLERBUTTONUP, c.button);
    const auto events = poll();
    // Fatal, because the loop below indexes c.types by the number of events received. The d-pad's
    // up button expects an empty list, so its loop doesn't run at all.
    ASSERT_EQ(events.size(), c.types.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, c.types[i]);
      // Key::Unknown in the table marks cases without a key to compare, such as X, which gives a
      // single RightRelease for press and release together.
      if (c.key != eng::Key::Unknown) {
        EXPECT_EQ(events[i].key, c.key);
      }
    }
  }
}

TEST(WindowIcon, TheGameShipsARoundedSquareIcon) {
  sbtest::ensureGame();
  const eng::Sprite* icon = sbtest::game().assets.sprite(sbtest::game().assets.spriteId("sIcon"));
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->width, 32);
  ASSERT_EQ(icon->height, 32);
  ASSERT_EQ(icon->frameCount(), 1);
  // Pixels are stored row by row with alpha in the lowest byte: (16, 31) is index 31 * 32 + 16 =
  // 1008. The size checks above keep the index within the 1024 pixels.
  auto alpha = [&](int x, int y) { return icon->frames[0][static_cast<std::size_t>(y * 32 + x)] & 0xffu; };
  EXPECT_EQ(alpha(0, 0), 0u) << "rounded corners";
  EXPECT_EQ(alpha(31, 31), 0u);
  EXPECT_EQ(alpha(16, 16), 0xffu) << "an opaque middle";
  EXPECT_EQ(alpha(16, 31), 0xffu) << "an opaque edge";
}

// ---- installing ----

using sbtest::readFile;

TEST(Install, PutsTheGameItsAssetsADesktopEntryAndIconsUnderThePrefixAndTheGameRunsFromThere) {
  const sbtest::TempDir prefix;
  const std::filesystem::path build = std::filesystem::path(SKYBALLOON_BINARY).parent_path();
  // The paths are in single quotes so that spaces survive the shell. The output goes to a log
  // under the prefix, which is shown if the install fails.
  const std::string install = "cmake --install '" + build.string() + "' --prefix '" + prefix.str() + "' > '" +
                              prefix.file("install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << readFile(prefix.file("install.log"));
  const std::filesystem::path root = prefix.path();
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "bin" / "skyballoon"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "share/skyballoon/assets/rooms/Level1.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "share/skyballoon/assets/sprites/sIcon.sprite"));
  EXPECT_FALSE(std::filesystem::exists(root / "share/skyballoon/assets/README.md")) << "notes for developers stay out";
  for (const char* size : {"64x64", "128x128"}) {
    const std::string png = readFile(root / "share/icons/hicolor" / size / "apps/skyballoon.png");
    // The first eight bytes are the PNG signature. The explicit length builds the expected string
    // from exactly those bytes, and a shorter file compares unequal.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << size;
  }
  const std::string entry = readFile(root / "share/applications/skyballoon.desktop");
  // The newline in front ties a key to the start of its line, so "\nName=" can't be satisfied by
  // the end of a longer key such as GenericName. The header goes without one, as it may open the
  // file.
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Sky Balloon\n", "\nExec=skyballoon\n",
                           "\nIcon=skyballoon\n", "\nCategories=Game;ArcadeGame;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  // The installed game runs on its own assets: it starts, and a broken
  // installed sprite is the one it complains about.
  const std::string run = "env -u SKYBALLOON_ASSETS '" + (root / "bin/skyballoon").string() +
                          "' --headless --frames 3 --room Level2 --data-dir '" + prefix.file("data") + "' > '" +
                          prefix.file("run.log") + "' 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << readFile(prefix.file("run.log"));
  // The temporary stream is closed at the end of this statement, so the sprite is fully on disk
  // before the game starts again. It is the only thing changed between the passing and the failing
  // run.
  std::ofstream(root / "share/skyballoon/assets/sprites/sBroken.sprite") << "origin x y\n";
  EXPECT_NE(std::system(run.c_str()), 0);
  EXPECT_NE(readFile(prefix.file("run.log")).find((root / "share/skyballoon/assets/sprites/sBroken.sprite").string()),
            std::string::npos)
      << readFile(prefix.file("run.log"));
}

}  // namespace
