/*
 * Turns play and stop requests into work on a device's channels. Playing first passes through
 * load(), which renders a sound once and remembers the outcome, then picks a channel, starts it
 * and records what it holds. The stop calls search that record for the channels to halt.
 */
#include "platform/common/channel_audio.h"

#include <cstdio>
#include <string>

#include "engine/synth.h"

namespace plat {

std::string soundSource(const eng::Sound& s) { return s.file.empty() ? "(built in)" : s.file; }

ChannelAudio::ChannelAudio(const eng::Assets& sounds) : sounds_(sounds) {}

bool ChannelAudio::load(eng::SoundId s) {
  const eng::Sound* sound = sounds_.sound(s);
  if (!sound) return false;
  const auto i = static_cast<std::size_t>(s);
  if (i >= loads_.size()) loads_.resize(i + 1, Load::NotYet);
  if (loads_[i] != Load::NotYet) return loads_[i] == Load::Ready;
  // Marked failed before the attempt, so either early return below leaves it so, and a bad sound
  // is neither rendered nor warned about again on later plays.
  loads_[i] = Load::Failed;
  const std::vector<std::int16_t> samples = eng::renderSound(*sound, sampleRate());
  if (samples.empty()) {
    std::fprintf(stderr, "warning: %s: sound %s renders no samples; it stays silent\n", soundSource(*sound).c_str(),
                 sound->name.c_str());
    return false;
  }
  if (!take(s, *sound, samples)) return false;
  loads_[i] = Load::Ready;
  return true;
}

void ChannelAudio::loadAll() {
  if (!available()) return;
  const auto count = static_cast<eng::SoundId>(sounds_.sounds().size());
  for (eng::SoundId s = 0; s < count; ++s) load(s);
}

int ChannelAudio::channelsPlaying(eng::SoundId s) const {
  if (!available()) return 0;
  int n = 0;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    // The record can still name a sound that has ended, so busy() has the last word.
    if (channels_[ch].sound == s && busy(ch)) ++n;
  }
  return n;
}

void ChannelAudio::playSound(eng::SoundId s, int priority, bool loop) {
  if (!available() || !load(s)) return;
  // load() has returned true, so the lookup cannot be null here.
  const int ch = channels_.pick(sounds_.sound(s)->music, priority, [this](int channel) { return busy(channel); });
  if (ch < 0) return;  // every channel holds something at least as important
  // A failed start leaves the channel record as it was.
  if (!start(ch, s, loop)) return;
  channels_.started(ch, s, priority);
}

void ChannelAudio::stopSound(eng::SoundId s) {
  if (!available()) return;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    if (channels_[ch].sound == s) halt(ch);
  }
}

void ChannelAudio::stopAllSounds() {
  if (!available()) return;
  for (int ch = 0; ch < channels_.size(); ++ch) halt(ch);
}

void ChannelAudio::stopAudioGroup(int group) {
  if (!available()) return;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    const eng::Sound* sound = sounds_.sound(channels_[ch].sound);
    // A channel whose id names no sound is passed over.
    if (sound && sound->group == group) halt(ch);
  }
}

}  // namespace plat
