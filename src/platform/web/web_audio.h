// Sound through the browser's Web Audio: every effect and track is
// synthesised by the engine's renderSound the first time it plays, exactly
// the samples the desktop mixer plays, and handed to the page, which keeps the
// channels (two for music, sixteen for effects shared by priority, as on the
// desktop) and starts the audio on the first tap, as browsers require.
#pragma once

#include <vector>

#include "engine/services.h"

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
  bool load(eng::SoundId s);
  std::vector<Load> loads_;
};

}  // namespace plat::web
