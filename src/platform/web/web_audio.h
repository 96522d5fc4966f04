// Sound through the browser's Web Audio: the common channel backend
// (platform/common/channel_audio.h), so every effect and track is exactly the
// samples the desktop mixer plays, on the channel the desktop would pick. The
// page only keeps buffer N and plays it on channel C (and starts the audio
// on the first tap, as browsers require).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "platform/common/channel_audio.h"

namespace plat::web {

class WebAudio final : public ChannelAudio {
 public:
  static constexpr int kFrequency = 44100;

  explicit WebAudio(const eng::Assets& sounds);

  void pauseAllSounds() override;
  void resumeAllSounds() override;
  void holdAll(bool on) override;

 private:
  // How far a channel has played, in seconds of the page's clock: a sound
  // holds its channel until it has played to its end, a loop or a paused
  // sound until it is stopped. (The page cannot start audio before the first
  // tap; the sound still counts as playing, and starts where it would be.)
  struct Playing {
    bool on = false, loop = false, paused = false;
    double startedAt = 0, offset = 0, length = 0;
    bool held = false;  // paused by holdAll, not by the game
  };
  int sampleRate() const override { return kFrequency; }
  bool take(eng::SoundId s, const eng::Sound& sound, const std::vector<std::int16_t>& samples) override;
  bool busy(int channel) const override;
  bool start(int channel, eng::SoundId s, bool loop) override;
  void halt(int channel) override;

  std::vector<double> lengths_;  // by sound id, in seconds
  std::vector<Playing> playing_;
};

}  // namespace plat::web
