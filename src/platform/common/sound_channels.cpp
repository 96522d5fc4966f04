/*
 * Chooses channels by the play order that started() records; pick() changes nothing, so the caller
 * reports each sound it plays.
 */
#include "platform/common/sound_channels.h"

#include <algorithm>

namespace plat {

// At least one effect channel exists, however few are asked for.
SoundChannels::SoundChannels(int channels)
    : channels_(static_cast<std::size_t>(std::max(channels, kMusicChannels + 1))) {}

int SoundChannels::pick(bool music, int priority, const Busy& busy) const {
  if (music) {
    int oldest = 0;
    for (int ch = 0; ch < kMusicChannels; ++ch) {
      if (!busy(ch)) return ch;
      if ((*this)[ch].started < (*this)[oldest].started) oldest = ch;
    }
    return oldest;
  }
  int victim = -1;
  for (int ch = kMusicChannels; ch < size(); ++ch) {
    if (!busy(ch)) return ch;
    const Channel& c = (*this)[ch];
    // Equals never give way: with all busy at priorities 5 and 3, a new 4 takes a 3's channel, a
    // new 3 gets -1.
    if (c.priority >= priority) continue;
    if (victim < 0) {
      victim = ch;
      continue;
    }
    const Channel& v = (*this)[victim];
    if (c.priority < v.priority || (c.priority == v.priority && c.started < v.started)) victim = ch;
  }
  return victim;
}

void SoundChannels::started(int channel, eng::SoundId sound, int priority) {
  if (channel < 0 || channel >= size()) return;
  // Play order counts from 1, leaving 0 to unused channels.
  channels_[static_cast<std::size_t>(channel)] = Channel{sound, priority, ++plays_};
}

}  // namespace plat
