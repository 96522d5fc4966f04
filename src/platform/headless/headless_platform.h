// The headless platform: no window and no audio device. Frames run back to
// back; what would be drawn and heard is what the world records.
#pragma once

#include "engine/platform.h"

namespace plat {

class HeadlessPlatform final : public eng::Platform {
 public:
  eng::AudioBackend* audio() override { return &audio_; }
  void poll(std::vector<eng::InputEvent>&) override {}
  void present(const eng::DrawList&) override {}
  int framesDue() override { return 1; }
  bool quitRequested() override { return false; }
  int displayWidth() override { return width_; }
  int displayHeight() override { return height_; }
  void setRoomSize(int width, int height) override {
    width_ = width;
    height_ = height;
  }

 private:
  eng::NullAudio audio_;
  int width_ = 0, height_ = 0;
};

}  // namespace plat
