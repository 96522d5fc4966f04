// The headless platform: no window and no audio device. Frames run back to
// back; what would be drawn and heard is what the world records. It keeps
// whether it was muted, and whether it was when the first sound came. A host
// may hand it input (a test's taps), which the next poll delivers.
#pragma once

#include <optional>
#include <utility>

#include "engine/platform.h"

namespace plat {

class HeadlessPlatform final : public eng::Platform {
 public:
  eng::AudioBackend* audio() override { return &audio_; }
  void poll(std::vector<eng::InputEvent>& events) override {
    events.insert(events.end(), queued_.begin(), queued_.end());
    queued_.clear();
  }
  void queue(eng::InputEvent e) { queued_.push_back(std::move(e)); }
  void present(const eng::DrawList&) override {}
  int framesDue() override { return 1; }
  bool quitRequested() override { return false; }
  int displayWidth() override { return width_; }
  int displayHeight() override { return height_; }
  void setRoomSize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  void setMuted(bool on) override { audio_.muted = on; }
  bool muted() const override { return audio_.muted; }
  // Whether the sound was muted when the first sound played; nothing before.
  std::optional<bool> mutedAtFirstSound() const { return audio_.mutedAtFirst; }

 private:
  // Plays nothing, and notes whether the first sound came while muted.
  struct Audio final : eng::NullAudio {
    void playSound(eng::SoundId, int, bool) override {
      if (!mutedAtFirst) mutedAtFirst = muted;
    }
    bool muted = false;
    std::optional<bool> mutedAtFirst;
  };
  Audio audio_;
  std::vector<eng::InputEvent> queued_;
  int width_ = 0, height_ = 0;
};

}  // namespace plat
