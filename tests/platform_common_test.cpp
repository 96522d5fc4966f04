// The rules every platform shares, checked once without any device: the
// 60 Hz step clock at any refresh rate, the letterbox and its scaling, and
// what the pointer, a game controller and the accelerometer become, the
// channel a sound plays on and what a sound backend asks of its device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset_loader.h"
#include "platform/common/channel_audio.h"
#include "platform/common/input_policy.h"
#include "platform/common/letterbox.h"
#include "platform/common/sound_channels.h"
#include "platform/common/step_clock.h"

namespace {

// ---- the clock ----

// A browser's animation-frame timestamp (milliseconds) in the clock's ticks.
std::int64_t us(double ms) { return plat::StepClock::micros(ms); }

int framesOver(plat::StepClock& clock, double hz, double seconds, double start = 0) {
  int total = 0;
  const int refreshes = static_cast<int>(std::lround(hz * seconds));
  for (int i = 1; i <= refreshes; ++i) total += clock.due(us(start + i * 1000.0 / hz));
  return total;
}

TEST(StepClock, PlaysSixtyFramesASecondAtAnyRefreshRate) {
  for (double hz : {30.0, 50.0, 60.0, 75.0, 90.0, 120.0, 144.0, 240.0}) {
    plat::StepClock clock;
    EXPECT_EQ(clock.due(us(0)), 1) << "the first refresh shows a frame at once";
    EXPECT_EQ(framesOver(clock, hz, 10), 600) << hz << " Hz";
  }
  // At 120 Hz every other refresh runs a frame; at 30 Hz each runs two.
  plat::StepClock fast;
  fast.due(0);
  std::vector<int> pattern;
  for (int i = 1; i <= 6; ++i) pattern.push_back(fast.due(us(i * 1000.0 / 120)));
  EXPECT_EQ(pattern, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  plat::StepClock slow;
  slow.due(0);
  EXPECT_EQ(slow.due(us(1000.0 / 30)), 2);
}

TEST(StepClock, CatchesUpAFewFramesAfterAStallAndNothingAfterBeingHidden) {
  plat::StepClock clock;
  clock.due(0);
  EXPECT_EQ(clock.due(us(16.667)), 1);
  EXPECT_EQ(clock.due(us(1016.667)), plat::StepClock::kMaxCatchUp) << "a second's stall";
  EXPECT_EQ(clock.due(us(1033.334)), 1) << "then the usual pace";
  clock.restart(us(50000));
  EXPECT_EQ(clock.due(us(50000)), 0) << "back from hiding: the time away is not owed";
  EXPECT_EQ(clock.due(us(50016.667)), 1);
  EXPECT_EQ(clock.due(us(40000)), 0) << "a clock going backwards owes nothing";
  EXPECT_EQ(clock.due(us(40016.7)), 1);
}

TEST(StepClock, AnyTimerResolutionPacesTheSameAndSaysHowLongToSleep) {
  // A desktop's performance counter ticks at whatever rate it has.
  for (std::int64_t second : {std::int64_t{1000}, std::int64_t{3579545}, std::int64_t{1000000000}}) {
    plat::StepClock clock(second);
    int frames = clock.due(0);
    for (int i = 1; i <= 1440; ++i) frames += clock.due(second * i / 144);  // ten seconds at 144 Hz
    EXPECT_EQ(frames, 601) << second << " ticks a second";

    // Sleeping as long as the clock says always brings the next frame, and
    // never more than one; a moment less is too early (outside the slack).
    const std::int64_t now = second * 10;
    const std::int64_t wait = clock.ticksUntilNext();
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, second / 60 + 1) << second;
    plat::StepClock early = clock;
    if (wait > second / 100) {
      EXPECT_EQ(early.due(now + wait - second / 100), 0) << second;
    }
    EXPECT_EQ(clock.due(now + wait), 1) << second;
  }
}

// ---- the letterbox ----

TEST(Letterbox, ScalesByWholeMultiplesOnEveryPlatform) {
  struct Case {
    int dw, dh;
    double scale;
    int x, y, w, h;
  };
  const std::vector<Case> cases = {
      {568, 320, 1, 0, 0, 568, 320},        {1136, 640, 2, 0, 0, 1136, 640},     {1688, 780, 2, 276, 70, 1136, 640},
      {2532, 1170, 3, 414, 105, 1704, 960}, {1000, 1000, 1, 216, 340, 568, 320}, {284, 320, 0.5, 0, 80, 284, 160},
  };
  for (const Case& c : cases) {
    const plat::Letterbox lb = plat::fitRoom(c.dw, c.dh, 568, 320);
    EXPECT_DOUBLE_EQ(lb.scale, c.scale) << c.dw << " x " << c.dh;
    EXPECT_EQ(std::vector<int>({lb.x, lb.y, lb.w, lb.h}), std::vector<int>({c.x, c.y, c.w, c.h}))
        << c.dw << " x " << c.dh;
  }
  const plat::Letterbox none = plat::fitRoom(0, 0, 568, 320);
  EXPECT_EQ(none.w, 0);
}

TEST(Letterbox, FractionalScalingFillsAsMuchAsFitsAndMapsBack) {
  struct Case {
    int dw, dh;
    double scale;
    int x, y, w, h;
  };
  const std::vector<Case> cases = {
      {1688, 780, 780.0 / 320, 151, 0, 1385, 780},  // a phone held sideways: full height
      {1136, 640, 2, 0, 0, 1136, 640},              // a whole multiple stays whole
      {284, 320, 0.5, 0, 80, 284, 160},             // smaller than the room: as before
      {852, 1000, 1.5, 0, 260, 852, 480},
  };
  for (const Case& c : cases) {
    const plat::Letterbox lb = plat::fitRoom(c.dw, c.dh, 568, 320, plat::Scaling::Fractional);
    EXPECT_DOUBLE_EQ(lb.scale, c.scale) << c.dw << " x " << c.dh;
    EXPECT_EQ(std::vector<int>({lb.x, lb.y, lb.w, lb.h}), std::vector<int>({c.x, c.y, c.w, c.h}))
        << c.dw << " x " << c.dh;
  }
  // A display position maps back to the room pixel under it, bars included.
  const plat::Letterbox lb = plat::fitRoom(852, 1000, 568, 320, plat::Scaling::Fractional);
  EXPECT_DOUBLE_EQ(lb.roomX(0), 0);
  EXPECT_DOUBLE_EQ(lb.roomY(260 + 1.5 * 100), 100);
  EXPECT_DOUBLE_EQ(lb.roomY(0), -260 / 1.5) << "above the picture is above the room";
}

// ---- input ----

TEST(PointerInput, TheFirstFingerIsThePointerAndPositionsMapIntoTheRoom) {
  using Device = plat::PointerInput::Device;
  using T = eng::InputEvent::Type;
  plat::PointerInput p;
  p.setScreen(1688, 780, 568, 320);  // scale 2, room at (276, 70)
  std::vector<eng::InputEvent> out;
  p.down(1, Device::Touch, 0, 276 + 2 * 100, 70 + 2 * 50, out);
  p.down(2, Device::Touch, 0, 900, 500, out);  // a second finger: ignored
  p.move(2, Device::Touch, 910, 500, out);
  p.move(1, Device::Touch, 276 + 2 * 110, 70 + 2 * 50, out);
  p.move(1, Device::Touch, 276 + 2 * 120, 70 + 2 * 60, out);  // merged with the previous move
  p.up(2, Device::Touch, 0, 900, 500, out);
  p.up(1, Device::Touch, 0, 276 + 2 * 121, 70 + 2 * 61, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].type, T::Press);
  EXPECT_DOUBLE_EQ(out[0].x, 100);
  EXPECT_DOUBLE_EQ(out[0].y, 50);
  EXPECT_EQ(out[1].type, T::Move);
  EXPECT_DOUBLE_EQ(out[1].x, 120);
  EXPECT_DOUBLE_EQ(out[1].y, 60);
  EXPECT_EQ(out[2].type, T::Release);
  EXPECT_DOUBLE_EQ(out[2].x, 121.0);
  EXPECT_FALSE(p.held());

  // After the first finger lifts, the next one down is the pointer.
  out.clear();
  p.down(3, Device::Touch, 0, 276, 70, out);
  p.cancel(3, Device::Touch, out);  // the browser took it: it lifts where it was
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].type, T::Release);
  EXPECT_DOUBLE_EQ(out[1].x, 0);
  EXPECT_DOUBLE_EQ(out[1].y, 0);
}

TEST(PointerInput, AMouseMovesFreelyAndItsRightButtonOnlyReleases) {
  using Device = plat::PointerInput::Device;
  using T = eng::InputEvent::Type;
  plat::PointerInput p;
  p.setScreen(568, 320, 568, 320);
  std::vector<eng::InputEvent> out;
  p.move(1, Device::Mouse, 10, 20, out);
  p.down(1, Device::Mouse, 2, 10, 20, out);  // right press: nothing
  p.up(1, Device::Mouse, 2, 11, 21, out);
  p.down(1, Device::Mouse, 1, 10, 20, out);  // middle: nothing
  p.down(1, Device::Mouse, 0, 30, 40, out);
  p.up(1, Device::Mouse, 0, 30, 40, out);
  std::vector<T> types;
  for (const auto& e : out) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<T>{T::Move, T::RightRelease, T::Press, T::Release}));
  EXPECT_DOUBLE_EQ(out[1].x, 11);
}

// ---- a game controller ----

TEST(PointerInput, AMouseLetGoOutOfSightPressesAgainAndHoldsOffTheFingers) {
  using Device = plat::PointerInput::Device;
  using T = eng::InputEvent::Type;
  plat::PointerInput p;
  p.setScreen(568, 320, 568, 320);
  std::vector<eng::InputEvent> out;
  p.down(-1, Device::Mouse, 0, 10, 10, out);
  p.down(-1, Device::Mouse, 0, 20, 20, out);  // its release happened outside the window
  p.down(5, Device::Touch, 0, 30, 30, out);   // the mouse holds the pointer
  p.move(5, Device::Touch, 40, 40, out);
  p.up(5, Device::Touch, 0, 40, 40, out);
  p.up(-1, Device::Mouse, 0, 25, 25, out);
  p.up(-1, Device::Mouse, 0, 26, 26, out);  // nothing held any more
  std::vector<T> types;
  for (const auto& e : out) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<T>{T::Press, T::Press, T::Release}));
  EXPECT_DOUBLE_EQ(out[1].x, 20);
  EXPECT_DOUBLE_EQ(out[2].x, 25);
  // The same id from another device is another pointer.
  out.clear();
  p.down(7, Device::Touch, 0, 1, 1, out);
  p.up(7, Device::Pen, 0, 2, 2, out);
  p.cancel(7, Device::Mouse, out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(p.held());
}

TEST(GamepadInput, ButtonsAndTheStick) {
  using T = eng::InputEvent::Type;
  using G = plat::GamepadInput;
  plat::GamepadInput pad;
  std::vector<eng::InputEvent> out;
  plat::GamepadReading r;
  r.connected = true;
  auto step = [&](std::uint32_t buttons, double x, double y, eng::Orientation o = eng::Orientation::Landscape) {
    out.clear();
    r.buttons = buttons;
    r.stickX = x;
    r.stickY = y;
    pad.update(r, o, 568, 320, out);
    return out;
  };
  // A down and up: the finger at the middle of the room.
  auto e = step(1u << G::A, 0, 0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, T::Press);
  EXPECT_DOUBLE_EQ(e[0].x, 284);
  EXPECT_DOUBLE_EQ(e[0].y, 160);
  EXPECT_TRUE(step(1u << G::A, 0, 0).empty()) << "held: nothing new";
  e = step(0, 0, 0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, T::Release);
  // The d-pad is the arrow keys, Start and Back are Escape.
  e = step((1u << G::DpadLeft) | (1u << G::Start), 0, 0);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, T::KeyDown);
  EXPECT_EQ(e[0].key, eng::Key::Escape);
  EXPECT_EQ(e[1].key, eng::Key::Left);
  e = step(0, 0, 0);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, T::KeyUp);
  // X, Y and the shoulders use the power-up when let go.
  EXPECT_TRUE(step(1u << G::RightShoulder, 0, 0).empty());
  e = step(0, 0, 0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, T::RightRelease);

  // The stick: its dead zone reads as centred, the rest stretched to the rim;
  // in plain landscape it tilts along the long side.
  EXPECT_TRUE(step(0, 0.15, -0.1).empty());
  e = step(0, 0.6, 0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, T::Tilt);
  EXPECT_DOUBLE_EQ(e[0].x, 0);
  EXPECT_DOUBLE_EQ(e[0].y, -0.5);
  e = step(0, 1, 0, eng::Orientation::LandscapeFlipped);
  EXPECT_TRUE(e.empty() || e[0].type == T::Tilt);
  e = step(0, -1, 0.6, eng::Orientation::LandscapeFlipped);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_DOUBLE_EQ(e[0].x, 1);
  EXPECT_DOUBLE_EQ(e[0].y, 0.5);

  // Unplugged while A and the stick are held: everything is let go.
  step(1u << G::A, 0.9, 0);
  r.connected = false;
  out.clear();
  pad.update(r, eng::Orientation::Landscape, 568, 320, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].type, T::Release);
  EXPECT_EQ(out[1].type, T::Tilt);
  EXPECT_DOUBLE_EQ(out[1].x, 0);
  EXPECT_DOUBLE_EQ(out[1].y, 0);
  EXPECT_DOUBLE_EQ(plat::stickAxis(std::nan(""), 0.2), 0);
}

TEST(GamepadInput, SaysWhenThePlayerUsedIt) {
  using G = plat::GamepadInput;
  plat::GamepadInput pad;
  struct Case {
    const char* what;
    bool connected;
    std::uint32_t buttons;
    double x;
    bool used;
  };
  const Case cases[] = {
      {"a button down", true, 1u << G::B, 0, true},
      {"held", true, 1u << G::B, 0, false},
      {"let go", true, 0, 0, false},
      {"the stick inside its dead zone", true, 0, 0.1, false},
      {"the stick pushed", true, 0, 0.7, true},
      {"the stick back to the centre", true, 0, 0, false},
      {"unplugged while held", true, 1u << G::A, 0, true},
      {"...and gone", false, 1u << G::A, 0, false},
  };
  std::vector<eng::InputEvent> out;
  for (const Case& c : cases) {
    plat::GamepadReading r;
    r.connected = c.connected;
    r.buttons = c.buttons;
    r.stickX = c.x;
    EXPECT_EQ(pad.update(r, eng::Orientation::Landscape, 568, 320, out), c.used) << c.what;
  }
}

TEST(ControlsInUse, AChangeOfDeviceIsSaidOnce) {
  using C = eng::Controls;
  using Device = plat::PointerInput::Device;
  plat::ControlsInUse controls;
  EXPECT_FALSE(controls.current().has_value()) << "nothing said before the player does anything";
  {
    // What the platform expects is said once, and only before anything else.
    std::vector<eng::InputEvent> out;
    controls.startWith(C::Gamepad, out);
    controls.startWith(C::Gamepad, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].controls, C::Gamepad);
    plat::ControlsInUse touched;
    touched.pointerDown(Device::Touch, out);
    touched.startWith(C::MouseAndKeys, out);
    EXPECT_EQ(touched.current(), C::Touch);
  }
  struct Case {
    std::function<void(std::vector<eng::InputEvent>&)> use;
    std::optional<C> said;
  };
  const std::vector<Case> cases = {
      {[&](auto& out) { controls.pointerDown(Device::Pen, out); }, C::Touch},
      {[&](auto& out) { controls.pointerDown(Device::Touch, out); }, std::nullopt},
      {[&](auto& out) { controls.pointerDown(Device::Mouse, out); }, C::MouseAndKeys},
      {[&](auto& out) { controls.keyDown(out); }, std::nullopt},
      {[&](auto& out) { controls.gamepadUsed(out); }, C::Gamepad},
      {[&](auto& out) { controls.keyDown(out); }, C::MouseAndKeys},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<eng::InputEvent> out;
    cases[i].use(out);
    if (cases[i].said) {
      ASSERT_EQ(out.size(), 1u) << "step " << i;
      EXPECT_EQ(out[0].type, eng::InputEvent::Type::Controls);
      EXPECT_EQ(out[0].controls, *cases[i].said) << "step " << i;
      EXPECT_EQ(controls.current(), cases[i].said);
    } else {
      EXPECT_TRUE(out.empty()) << "step " << i;
    }
  }
}

TEST(Tilt, AnAccelerometerReadsInStandardGravities) {
  const eng::InputEvent t = plat::tiltFromAcceleration(9.80665 / 2, -9.80665 * 3);
  EXPECT_EQ(t.type, eng::InputEvent::Type::Tilt);
  EXPECT_NEAR(t.x, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(t.y, -1) << "clamped to one gravity";
  const eng::InputEvent bad = plat::tiltFromAcceleration(std::nan(""), INFINITY);
  EXPECT_DOUBLE_EQ(bad.x, 0);
  EXPECT_DOUBLE_EQ(bad.y, 0);
}

// ---- sound channels ----

TEST(SoundChannels, MusicKeepsItsOwnChannelsAndEffectsGiveWayByPriorityThenAge) {
  using C = plat::SoundChannels;
  C channels;
  std::vector<bool> busy(static_cast<std::size_t>(channels.size()), false);
  const C::Busy isBusy = [&](int ch) { return busy[static_cast<std::size_t>(ch)]; };
  auto play = [&](bool music, int priority, eng::SoundId sound) {
    const int ch = channels.pick(music, priority, isBusy);
    if (ch >= 0) {
      channels.started(ch, sound, priority);
      busy[static_cast<std::size_t>(ch)] = true;
    }
    return ch;
  };
  // Effects never take a music channel, music never an effect's.
  EXPECT_EQ(play(false, 5, 1), C::kMusicChannels);
  EXPECT_EQ(play(true, 0, 2), 0);
  EXPECT_EQ(play(true, 0, 3), 1);
  EXPECT_EQ(play(true, 0, 4), 0) << "both music channels busy: the first track gives way";
  EXPECT_EQ(play(true, 0, 5), 1);
  // Fill every effect channel: priorities 5 (already), then 3, 7, 3, 9, ...
  std::vector<int> priorities;
  for (int ch = C::kMusicChannels + 1; ch < channels.size(); ++ch) {
    const int priority = ch % 2 ? 3 : 7 + ch % 3;
    EXPECT_EQ(play(false, priority, 10 + ch), ch);
  }
  // Full: an equal or lower priority gets nothing; a higher one takes the
  // lowest-priority channel, the oldest of those first.
  EXPECT_EQ(play(false, 3, 99), -1);
  EXPECT_EQ(play(false, 2, 99), -1);
  const int first = play(false, 4, 100);
  EXPECT_EQ(first, C::kMusicChannels + 1) << "the oldest priority-3 sound";
  EXPECT_EQ(play(false, 4, 101), C::kMusicChannels + 3);
  EXPECT_EQ(channels[first].sound, 100);
  EXPECT_EQ(channels[first].priority, 4);
  // A channel whose sound has ended is free again, whatever it held.
  busy[static_cast<std::size_t>(C::kMusicChannels + 6)] = false;
  EXPECT_EQ(play(false, 0, 102), C::kMusicChannels + 6);
}

// ---- the channel backend ----

// A device that keeps a log of what it is asked, and can refuse to take a
// sound or to start one.
class FakeDevice final : public plat::ChannelAudio {
 public:
  explicit FakeDevice(const eng::Assets& sounds) : ChannelAudio(sounds), busy_(32, false) {}
  bool open = true;
  eng::SoundId refuseTake = eng::kNone, refuseStart = eng::kNone;
  std::vector<std::string> log;

  void pauseAllSounds() override {}
  void resumeAllSounds() override {}
  void holdAll(bool) override {}

 private:
  bool available() const override { return open; }
  int sampleRate() const override { return 8000; }
  bool take(eng::SoundId s, const eng::Sound&, const std::vector<std::int16_t>& samples) override {
    log.push_back("take " + std::to_string(s) + (samples.empty() ? " empty" : ""));
    return s != refuseTake;
  }
  bool busy(int ch) const override { return busy_[static_cast<std::size_t>(ch)]; }
  bool start(int ch, eng::SoundId s, bool) override {
    log.push_back("start " + std::to_string(ch) + " " + std::to_string(s));
    if (s == refuseStart) return false;
    busy_[static_cast<std::size_t>(ch)] = true;
    return true;
  }
  void halt(int ch) override {
    log.push_back("halt " + std::to_string(ch));
    busy_[static_cast<std::size_t>(ch)] = false;
  }
  std::vector<bool> busy_;
};

eng::SoundId addSound(eng::Assets& a, const std::string& file, const std::string& source) {
  eng::Sound s;
  std::string error;
  EXPECT_TRUE(eng::parseSound(source, file, s, &error)) << error;
  return a.addSound(s);
}

TEST(ChannelAudio, EachSoundReachesTheDeviceOnceAndPlaysWhereTheChannelRuleSays) {
  const std::string blip = "voice\nwave square\nfreq 440 440\nattack 0.001\ndecay 0.01\nsustain 0\nrelease 0.01\n";
  eng::Assets a;
  const eng::SoundId effect = addSound(a, "snd_a.sound", blip);
  const eng::SoundId grouped = addSound(a, "snd_b.sound", "group 1\n" + blip);
  const eng::SoundId refused = addSound(a, "snd_c.sound", blip);
  const eng::SoundId unstartable = addSound(a, "snd_d.sound", blip);
  const eng::SoundId track =
      addSound(a, "bgm_e.music", "tempo 120\ninstrument lead\nwave triangle\nchannel lead\nC4 4\n");
  FakeDevice d(a);
  d.refuseTake = refused;
  d.refuseStart = unstartable;
  const int e0 = plat::SoundChannels::kMusicChannels;

  d.playSound(effect, 0, true);
  d.playSound(effect, 0, true);
  d.playSound(track, 0, true);
  d.playSound(grouped, 0, true);
  EXPECT_EQ(d.log, (std::vector<std::string>{"take 0", "start " + std::to_string(e0) + " 0",
                                             "start " + std::to_string(e0 + 1) + " 0", "take 4", "start 0 4", "take 1",
                                             "start " + std::to_string(e0 + 2) + " 1"}))
      << "rendered and handed over once, then played on the channel the rule picks";
  EXPECT_EQ(d.channelsPlaying(effect), 2);

  // A sound the device refuses is not offered again; one it cannot start
  // leaves the channel to the next sound.
  d.log.clear();
  d.playSound(refused, 0, false);
  d.playSound(refused, 0, false);
  d.playSound(unstartable, 0, false);
  d.stopSound(unstartable);  // it holds no channel: nothing to halt
  d.playSound(effect, 0, false);
  EXPECT_EQ(d.log, (std::vector<std::string>{"take 2", "take 3", "start " + std::to_string(e0 + 3) + " 3",
                                             "start " + std::to_string(e0 + 3) + " 0"}));
  EXPECT_EQ(d.channelsPlaying(unstartable), 0);

  // Stopping halts the channels that hold the sound, the group, or all.
  struct Stop {
    const char* what;
    void (*stop)(FakeDevice&, eng::SoundId effect, eng::SoundId track);
    std::vector<int> halted;  // channels
  };
  const Stop stops[] = {
      {"a sound", [](FakeDevice& f, eng::SoundId s, eng::SoundId) { f.stopSound(s); }, {e0, e0 + 1, e0 + 3}},
      {"a track", [](FakeDevice& f, eng::SoundId, eng::SoundId t) { f.stopSound(t); }, {0}},
      {"group 1", [](FakeDevice& f, eng::SoundId, eng::SoundId) { f.stopAudioGroup(1); }, {e0 + 2}},
  };
  for (const Stop& s : stops) {
    d.log.clear();
    s.stop(d, effect, track);
    std::vector<std::string> expected;
    for (int ch : s.halted) expected.push_back("halt " + std::to_string(ch));
    EXPECT_EQ(d.log, expected) << s.what;
  }
  d.log.clear();
  d.stopAllSounds();
  EXPECT_EQ(d.log.size(),
            static_cast<std::size_t>(plat::SoundChannels::kMusicChannels + plat::SoundChannels::kEffectChannels));

  // A device that is not there is asked nothing.
  FakeDevice closed(a);
  closed.open = false;
  closed.loadAll();
  closed.playSound(effect, 0, true);
  closed.stopAllSounds();
  closed.stopAudioGroup(0);
  EXPECT_TRUE(closed.log.empty());
  EXPECT_EQ(closed.channelsPlaying(effect), 0);
}

}  // namespace
