// Sound through SDL2_mixer: the common channel backend
// (platform/common/channel_audio.h) over the mixer's channels, every sound
// kept as a mixer chunk once it is rendered.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "platform/common/channel_audio.h"

namespace plat {

class SdlAudio final : public ChannelAudio {
 public:
  static constexpr int kFrequency = 44100;

  // Opens the audio device. When it cannot be opened, one warning line goes
  // to stderr and every call does nothing from then on.
  explicit SdlAudio(const eng::Assets& sounds);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool isOpen() const { return open_; }
  // Silences the mixer's output, effects and music alike, or brings it back;
  // what plays goes on playing.
  void setMuted(bool muted);
  bool muted() const { return muted_; }

  void pauseAllSounds() override;
  void resumeAllSounds() override;
  void holdAll(bool on) override;

 private:
  bool available() const override { return open_; }
  int sampleRate() const override { return frequency_; }
  bool take(eng::SoundId s, const eng::Sound& sound, const std::vector<std::int16_t>& samples) override;
  bool busy(int channel) const override;
  bool start(int channel, eng::SoundId s, bool loop) override;
  void halt(int channel) override;

  bool open_ = false;
  std::vector<int> held_;  // the channels holdAll(true) paused
  bool muted_ = false;
  bool ownSubsystem_ = false;
  int frequency_ = kFrequency;
  std::vector<Mix_Chunk*> chunks_;  // by sound id
};

}  // namespace plat
