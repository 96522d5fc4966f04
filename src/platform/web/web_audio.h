// Sound through the browser's Web Audio: every effect and track is
// synthesised by the engine's renderSound the first time it plays, exactly
// the samples the desktop mixer plays, and handed to the page. The channel a
// sound plays on is picked here by the common channel rule, as on the
// desktop; the page only plays buffer N on channel C (and starts the audio on
// the first tap, as browsers require).
#pragma once

#include <vector>

#include "engine/services.h"
#include "platform/common/sound_channels.h"

namespace plat::web {

class WebAudio final : public eng::AudioBackend {
 public:
  static constexpr int kFrequency = 44100;

  void playSound(eng::SoundId s, int priority, bool loop) override;
  void stopSound(eng::SoundId s) override;
  void stopAllSounds() override;
  void pauseAllSounds() override;
  void resumeAllSounds() override;
  void loadAudioGroup(int group) override;
  void stopAudioGroup(int group) override;
  void holdAll(bool on) override;

 private:
  enum class Load : unsigned char { NotYet, Ready, Failed };
  // How far a channel has played, in seconds of the page's clock: a sound
  // holds its channel until it has played to its end, a loop or a paused
  // sound until it is stopped. (The page cannot start audio before the first
  // tap; the sound still counts as playing, and starts where it would be.)
  struct Playing {
    bool on = false, loop = false, paused = false;
    double startedAt = 0, offset = 0, length = 0;
    bool held = false;  // paused by holdAll, not by the game
  };
  bool load(eng::SoundId s);
  bool busy(int channel) const;
  void halt(int channel);

  std::vector<Load> loads_;
  std::vector<double> lengths_;  // by sound id, in seconds
  SoundChannels channels_;
  std::vector<Playing> playing_ = std::vector<Playing>(static_cast<std::size_t>(channels_.size()));
};

}  // namespace plat::web
