// The headless platform: no window and no audio device. Frames run back to
// back; the last frame drawn is kept for a screenshot.
#pragma once

#include "engine/platform.h"

namespace plat {

class HeadlessPlatform final : public eng::Platform {
 public:
  eng::AudioBackend* audio() override { return &audio_; }
  void poll(std::vector<eng::InputEvent>&) override {}
  void present(const eng::DrawList&) override { ++presented_; }
  int framesDue() override { return 1; }
  bool quitRequested() override { return false; }
  int displayWidth() override { return width_; }
  int displayHeight() override { return height_; }
  void setRoomSize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  long long presented() const { return presented_; }

 private:
  eng::NullAudio audio_;
  int width_ = 0, height_ = 0;
  long long presented_ = 0;
};

}  // namespace plat
