// What every sound backend does alike, over the common channel rule
// (sound_channels.h): each sound is synthesised from its source the first
// time it plays (or all at once by loadAll()) and handed to the device once;
// the rule picks the channel it plays on; stopping a sound, an audio group or
// everything halts the channels that hold them. A device says only how it
// takes a sound's samples, whether a channel still sounds, and how a channel
// starts and halts; pausing and holding stay the device's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/services.h"
#include "engine/types.h"
#include "platform/common/sound_channels.h"

namespace plat {

class ChannelAudio : public eng::AudioBackend {
 public:
  // `sounds` holds what the sound ids name; it must outlive the backend.
  explicit ChannelAudio(const eng::Assets& sounds);

  // Renders every sound of the registry now rather than on first play.
  void loadAll();
  // How many channels are playing (or paused on) the sound.
  int channelsPlaying(eng::SoundId s) const;

  void playSound(eng::SoundId s, int priority, bool loop) override;
  void stopSound(eng::SoundId s) override;
  void stopAllSounds() override;
  // Sounds are rendered on first play, so there is nothing to load ahead.
  void loadAudioGroup(int) override {}
  void stopAudioGroup(int group) override;

 protected:
  // The device's part. Nothing is asked of a device that is not available.
  virtual bool available() const { return true; }
  virtual int sampleRate() const = 0;
  // Takes a sound's samples (mono, at sampleRate(), its volume applied);
  // false, after a warning line of its own, when it cannot play them.
  virtual bool take(eng::SoundId s, const eng::Sound& sound, const std::vector<std::int16_t>& samples) = 0;
  // Whether the channel still holds its sound (paused counts).
  virtual bool busy(int channel) const = 0;
  // Starts a taken sound on the channel, cutting off what it held; false
  // when the device could not.
  virtual bool start(int channel, eng::SoundId s, bool loop) = 0;
  virtual void halt(int channel) = 0;

  // The device's channel count, once it knows it.
  void useChannels(int count) { channels_ = SoundChannels(count); }
  const SoundChannels& channels() const { return channels_; }
  const eng::Assets& sounds() const { return sounds_; }

 private:
  enum class Load : std::uint8_t { NotYet, Ready, Failed };
  bool load(eng::SoundId s);

  const eng::Assets& sounds_;
  std::vector<Load> loads_;  // by sound id
  SoundChannels channels_;
};

// Where a sound came from, for a warning line.
std::string soundSource(const eng::Sound& s);

}  // namespace plat
