// Sound through SDL2_mixer. Every sound and music track is synthesised from
// its source the first time it plays (or all at once by loadAll()) and kept
// as a mixer chunk. Effects share a pool of channels by priority; music has
// channels of its own, so effects never cut it off.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

#include "engine/services.h"
#include "engine/types.h"

namespace plat {

class SdlAudio final : public eng::AudioBackend {
 public:
  static constexpr int kFrequency = 44100;
  static constexpr int kMusicChannels = 2;    // channels 0 and 1
  static constexpr int kEffectChannels = 16;  // the rest

  // Opens the audio device. When it cannot be opened, one warning line goes
  // to stderr and every call does nothing from then on.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool isOpen() const { return open_; }
  // Renders every sound of the registry now rather than on first play.
  void loadAll();
  // How many channels are playing (or paused on) the sound.
  int channelsPlaying(eng::SoundId s) const;
  // Silences the mixer's output, effects and music alike, or brings it back;
  // what plays goes on playing.
  void setMuted(bool muted);
  bool muted() const { return muted_; }

  void playSound(eng::SoundId s, int priority, bool loop) override;
  void stopSound(eng::SoundId s) override;
  void stopAllSounds() override;
  void pauseAllSounds() override;
  void resumeAllSounds() override;
  void loadAudioGroup(int group) override;
  void stopAudioGroup(int group) override;
  void holdAll(bool on) override;

 private:
  struct Channel {
    eng::SoundId sound = eng::kNone;
    int priority = 0;
    std::uint64_t started = 0;  // play order, to pick the oldest
  };
  enum class Load : std::uint8_t { NotYet, Ready, Failed };

  Mix_Chunk* chunk(eng::SoundId s);
  int pickMusicChannel() const;
  int pickEffectChannel(int priority) const;
  bool busy(int channel) const;

  bool open_ = false;
  std::vector<int> held_;  // the channels holdAll(true) paused
  bool muted_ = false;
  bool ownSubsystem_ = false;
  int frequency_ = kFrequency;
  std::vector<Mix_Chunk*> chunks_;  // by sound id
  std::vector<Load> loads_;
  std::vector<Channel> channels_;
  std::uint64_t plays_ = 0;
};

}  // namespace plat
