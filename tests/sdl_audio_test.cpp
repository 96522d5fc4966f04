// The SDL2_mixer backend on SDL's dummy audio device (no sound card needed):
// which channel a sound gets, priorities when every channel is busy, music on
// channels of its own, stopping by sound and by audio group, pause and
// resume, and the quiet fallback when no device opens.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/asset_loader.h"
#include "engine/assets.h"
#include "platform/sdl/sdl_audio.h"

namespace {

// A short blip; played looping it stays on its channel for the whole test.
std::string effectSource(int group) {
  return "group " + std::to_string(group) +
         "\n"
         "volume 0.5\n"
         "voice\n"
         "wave square\n"
         "freq 440 440\n"
         "attack 0.001\n"
         "decay 0.02\n"
         "sustain 0\n"
         "release 0.01\n";
}

// A one-bar loop.
constexpr const char* kTrackSource =
    "tempo 120\n"
    "instrument lead\n"
    "wave triangle\n"
    "channel lead\n"
    "C4 4 E4 G4 C5\n";

// The tests' own sounds, none of the game's.
eng::Assets& sounds() {
  static eng::Assets a;
  return a;
}

eng::SoundId addEffect(const std::string& name, int group = 0) {
  eng::Sound s;
  std::string error;
  EXPECT_TRUE(eng::parseSound(effectSource(group), name + ".sound", s, &error)) << error;
  return sounds().addSound(s);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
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
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SdlAudioTest : public ::testing::Test {
 protected:
  SdlAudioTest() : driver_("SDL_AUDIODRIVER", "dummy") {}
  void SetUp() override {
    audio_ = std::make_unique<plat::SdlAudio>(sounds());
    ASSERT_TRUE(audio_->isOpen()) << "the dummy audio device should always open";
    low_ = addEffect("snd_test_audio_low");
    high_ = addEffect("snd_test_audio_high");
    grouped_ = addEffect("snd_test_audio_grouped", 1);
    eng::Sound track;
    std::string error;
    ASSERT_TRUE(eng::parseSound(kTrackSource, "bgm_test_audio_track.music", track, &error)) << error;
    ASSERT_TRUE(track.music);
    track_ = sounds().addSound(track);
  }
  void TearDown() override { audio_.reset(); }

  // Fills every effect channel with the looping low-priority sound.
  void fillEffects(int priority) {
    for (int i = 0; i < plat::SoundChannels::kEffectChannels; ++i) audio_->playSound(low_, priority, true);
    ASSERT_EQ(audio_->channelsPlaying(low_), plat::SoundChannels::kEffectChannels);
  }

  ScopedEnv driver_;
  std::unique_ptr<plat::SdlAudio> audio_;
  eng::SoundId low_ = eng::kNone, high_ = eng::kNone, grouped_ = eng::kNone, track_ = eng::kNone;
};

TEST_F(SdlAudioTest, APlayedSoundIsRenderedAndPlays) {
  EXPECT_EQ(audio_->channelsPlaying(low_), 0);
  audio_->playSound(low_, 0, true);
  EXPECT_EQ(audio_->channelsPlaying(low_), 1);
  audio_->playSound(low_, 0, true);
  EXPECT_EQ(audio_->channelsPlaying(low_), 2) << "the same sound may play on two channels at once";
}

TEST_F(SdlAudioTest, AOneShotSoundEnds) {
  audio_->playSound(high_, 0, false);
  EXPECT_EQ(audio_->channelsPlaying(high_), 1);
  // The blip lasts about 30 ms; the dummy device mixes in real time.
  for (int i = 0; i < 200 && audio_->channelsPlaying(high_) > 0; ++i) SDL_Delay(10);
  EXPECT_EQ(audio_->channelsPlaying(high_), 0);
}

TEST_F(SdlAudioTest, WhenEveryChannelIsBusyOnlyAHigherPriorityGetsOne) {
  fillEffects(5);
  struct Case {
    int priority;
    bool plays;
  };
  for (const Case& c : {Case{0, false}, Case{4, false}, Case{5, false}, Case{6, true}, Case{100, true}}) {
    const int before = audio_->channelsPlaying(high_);
    audio_->playSound(high_, c.priority, true);
    EXPECT_EQ(audio_->channelsPlaying(high_), before + (c.plays ? 1 : 0)) << "priority " << c.priority;
  }
  EXPECT_EQ(audio_->channelsPlaying(low_), plat::SoundChannels::kEffectChannels - 2);
}

TEST_F(SdlAudioTest, TheLowestPriorityGivesWayFirst) {
  fillEffects(5);
  // One channel now holds a priority-1 sound; a priority-3 sound must take
  // that one rather than one of the priority-5 sounds.
  audio_->stopSound(low_);
  for (int i = 0; i < plat::SoundChannels::kEffectChannels - 1; ++i) audio_->playSound(low_, 5, true);
  audio_->playSound(grouped_, 1, true);
  ASSERT_EQ(audio_->channelsPlaying(grouped_), 1);
  audio_->playSound(high_, 3, true);
  EXPECT_EQ(audio_->channelsPlaying(high_), 1);
  EXPECT_EQ(audio_->channelsPlaying(grouped_), 0);
  EXPECT_EQ(audio_->channelsPlaying(low_), plat::SoundChannels::kEffectChannels - 1);
}

TEST_F(SdlAudioTest, MusicHasChannelsOfItsOwn) {
  fillEffects(1000);
  audio_->playSound(track_, 0, true);
  EXPECT_EQ(audio_->channelsPlaying(track_), 1) << "busy effect channels do not keep the music out";
  EXPECT_EQ(audio_->channelsPlaying(low_), plat::SoundChannels::kEffectChannels) << "nor does music cut an effect off";
  // Music never spreads over more than its own channels.
  for (int i = 0; i < 5; ++i) audio_->playSound(track_, 0, true);
  EXPECT_EQ(audio_->channelsPlaying(track_), plat::SoundChannels::kMusicChannels);
  EXPECT_EQ(audio_->channelsPlaying(low_), plat::SoundChannels::kEffectChannels);
}

TEST_F(SdlAudioTest, StopSoundStopsEveryChannelOfThatSoundOnly) {
  for (int i = 0; i < 3; ++i) audio_->playSound(low_, 0, true);
  audio_->playSound(high_, 0, true);
  audio_->playSound(track_, 0, true);
  audio_->stopSound(low_);
  EXPECT_EQ(audio_->channelsPlaying(low_), 0);
  EXPECT_EQ(audio_->channelsPlaying(high_), 1);
  EXPECT_EQ(audio_->channelsPlaying(track_), 1);
  audio_->stopSound(track_);
  EXPECT_EQ(audio_->channelsPlaying(track_), 0);
  audio_->stopSound(eng::kNone);  // stops nothing, breaks nothing
  EXPECT_EQ(audio_->channelsPlaying(high_), 1);
}

TEST_F(SdlAudioTest, StopAudioGroupStopsThatGroupOnly) {
  audio_->playSound(grouped_, 0, true);
  audio_->playSound(grouped_, 0, true);
  audio_->playSound(low_, 0, true);
  audio_->playSound(track_, 0, true);
  audio_->stopAudioGroup(2);
  EXPECT_EQ(audio_->channelsPlaying(grouped_), 2);
  audio_->stopAudioGroup(1);
  EXPECT_EQ(audio_->channelsPlaying(grouped_), 0);
  EXPECT_EQ(audio_->channelsPlaying(low_), 1);
  EXPECT_EQ(audio_->channelsPlaying(track_), 1);
  audio_->loadAudioGroup(1);  // everything loads lazily: nothing to do, nothing played
  EXPECT_EQ(audio_->channelsPlaying(grouped_), 0);
  audio_->stopAllSounds();
  EXPECT_EQ(audio_->channelsPlaying(low_) + audio_->channelsPlaying(track_), 0);
}

TEST_F(SdlAudioTest, PauseAndResumeAll) {
  audio_->playSound(low_, 0, true);
  audio_->playSound(track_, 0, true);
  audio_->pauseAllSounds();
  EXPECT_EQ(Mix_Paused(-1), 2);
  EXPECT_EQ(audio_->channelsPlaying(low_), 1) << "a paused sound still holds its channel";
  audio_->resumeAllSounds();
  EXPECT_EQ(Mix_Paused(-1), 0);
  EXPECT_EQ(audio_->channelsPlaying(track_), 1);
}

// A full-screen view holds what sounds and lets only that go on: the track
// the game paused itself stays paused after.
TEST_F(SdlAudioTest, HoldAllHoldsWhatSoundsAndReleasesOnlyThat) {
  audio_->playSound(track_, 0, true);
  audio_->pauseAllSounds();          // the game's own pause
  audio_->playSound(low_, 0, true);  // a sound after it, as the pause sound is
  ASSERT_EQ(Mix_Paused(-1), 1);
  audio_->holdAll(true);
  EXPECT_EQ(Mix_Paused(-1), 2) << "everything is silent under the view";
  audio_->holdAll(false);
  EXPECT_EQ(Mix_Paused(-1), 1);
  EXPECT_EQ(audio_->channelsPlaying(low_), 1);
  audio_->resumeAllSounds();
  EXPECT_EQ(Mix_Paused(-1), 0) << "the game's pause is the game's to end";
  audio_->holdAll(false);  // nothing held: nothing happens
  EXPECT_EQ(Mix_Paused(-1), 0);
}

TEST_F(SdlAudioTest, ASoundThatRendersNothingStaysSilent) {
  eng::Sound broken;
  broken.name = "snd_test_audio_broken";
  broken.source = "voice\nwave kazoo\n";
  const eng::SoundId id = sounds().addSound(broken);
  ::testing::internal::CaptureStderr();
  audio_->playSound(id, 0, true);
  audio_->playSound(id, 0, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(audio_->channelsPlaying(id), 0);
  EXPECT_NE(err.find("snd_test_audio_broken"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one warning, not one per play: " << err;
  audio_->playSound(987654, 0, false);  // an id nobody registered
  EXPECT_EQ(audio_->channelsPlaying(987654), 0);
}

TEST_F(SdlAudioTest, LoadAllRendersAheadAndPlaysTheSame) {
  // Any broken sound another test left in the registry warns here; keep it
  // out of the test log.
  ::testing::internal::CaptureStderr();
  audio_->loadAll();
  ::testing::internal::GetCapturedStderr();
  audio_->playSound(high_, 0, true);
  EXPECT_EQ(audio_->channelsPlaying(high_), 1);
}

TEST(SdlAudioFallback, NoDeviceMeansQuietNoOps) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
  const eng::SoundId s = addEffect("snd_test_audio_nodevice");
  ::testing::internal::CaptureStderr();
  plat::SdlAudio audio(sounds());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(audio.isOpen());
  EXPECT_EQ(err.rfind("warning: no sound", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  audio.loadAll();
  audio.playSound(s, 0, true);
  audio.pauseAllSounds();
  audio.resumeAllSounds();
  audio.holdAll(true);
  audio.holdAll(false);
  audio.stopAudioGroup(0);
  audio.stopSound(s);
  audio.stopAllSounds();
  EXPECT_EQ(audio.channelsPlaying(s), 0);
}

}  // namespace
