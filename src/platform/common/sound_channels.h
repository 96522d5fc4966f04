// Which channel a sound plays on, for every platform alike: music has
// channels of its own (a free one, else the track that started first gives
// way), so effects never cut it off; effects share the rest by priority (a
// free channel first; when every one is busy, the lowest-priority sound, the
// oldest of those, gives way, but only to a higher priority). A platform only
// says whether a channel still sounds and plays buffers where it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/types.h"

namespace plat {

class SoundChannels {
 public:
  static constexpr int kMusicChannels = 2;    // channels 0 and 1
  static constexpr int kEffectChannels = 16;  // the rest

  struct Channel {
    eng::SoundId sound = eng::kNone;  // the last sound started here
    int priority = 0;
    std::uint64_t started = 0;  // play order, to pick the oldest
  };
  // Whether the device's channel still holds its sound (paused counts).
  using Busy = std::function<bool(int channel)>;

  explicit SoundChannels(int channels = kMusicChannels + kEffectChannels);

  // The channel for the sound, or -1 when every channel it may take holds
  // something at least as important.
  int pick(bool music, int priority, const Busy& busy) const;
  // The sound now plays on the channel.
  void started(int channel, eng::SoundId sound, int priority);

  int size() const { return static_cast<int>(channels_.size()); }
  const Channel& operator[](int channel) const { return channels_[static_cast<std::size_t>(channel)]; }

 private:
  std::vector<Channel> channels_;
  std::uint64_t plays_ = 0;
};

}  // namespace plat
