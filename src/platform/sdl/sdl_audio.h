// Sound through SDL2_mixer. Every sound and music track is synthesised from
// its source the first time it plays (or all at once by loadAll()) and kept
// as a mixer chunk, and played on the mixer channel the common channel rule
// (platform/common/sound_channels.h) picks.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

#include "engine/services.h"
#include "engine/types.h"
#include "platform/common/sound_channels.h"

namespace plat {

class SdlAudio final : public eng::AudioBackend {
 public:
  static constexpr int kFrequency = 44100;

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
  enum class Load : std::uint8_t { NotYet, Ready, Failed };

  Mix_Chunk* chunk(eng::SoundId s);
  bool busy(int channel) const;

  bool open_ = false;
  std::vector<int> held_;  // the channels holdAll(true) paused
  bool muted_ = false;
  bool ownSubsystem_ = false;
  int frequency_ = kFrequency;
  std::vector<Mix_Chunk*> chunks_;  // by sound id
  std::vector<Load> loads_;
  SoundChannels channels_;
};

}  // namespace plat
