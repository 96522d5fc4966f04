// The embedded ad network: what a desktop build shows where a phone shows
// Google Mobile Ads. It serves house ads for the game's own levels: a banner
// drawn over the game where the game asks for it, and a rewarded "video" that
// plays as a full-screen overlay with a countdown and a close button.
//
// Time is counted in frames, not on a clock: pump() is called once between
// every two frames and is the only thing that moves loads and playback on, so
// a headless run, a test and a replay see the same messages at the same
// frames. Messages carry "id" 9817 and a "type", in the order a phone's ad
// client sends them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"
#include "platform/common/letterbox.h"

namespace plat {

struct LocalAdsOptions {
  bool fill = true;           // false: no request is ever filled (no banner, no video)
  int bannerLoadFrames = 30;  // from addBannerAt to "banner_load"
  int videoLoadFrames = 90;   // from loadRewardedVideo to "rewardedvideo_adloaded"
  int videoFrames = 300;      // the video's length; watched to here pays the reward
  int endCardFrames = 120;    // the "reward earned" card closes itself after this
};

class LocalAds final : public eng::AdsClient {
 public:
  static constexpr double kMessageId = 9817;

  explicit LocalAds(LocalAdsOptions options = {});

  // ---- the ad client ----
  void init(const std::string& bannerUnitId, const std::string& adAppId) override;
  void useTestAds(bool on, const std::string& deviceId) override;
  // Size code 1 is the standard banner, 320 x 50; a banner added while one is
  // shown or loading replaces it, so banners never pile up.
  void addBannerAt(const std::string& unitId, int sizeCode, eng::Real x, eng::Real y) override;
  void removeBanner() override;
  void moveBanner(eng::Real x, eng::Real y) override;
  // The loaded banner's size in display pixels; 0 while none has loaded.
  eng::Real bannerWidth() override;
  eng::Real bannerHeight() override;
  // Starts loading a video. Every request is answered, as a phone's client
  // answers it: one made while a video loads is answered by that load's
  // "rewardedvideo_adloaded", one made while a video waits loaded by a fresh
  // "rewardedvideo_adloaded" at the next pump (unless it has been shown by then).
  void loadRewardedVideo(const std::string& unitId) override;
  // Plays the loaded video; nothing when none is loaded.
  void showRewardedVideo() override;
  // "Ready" while a loaded video waits, "Loading" while one loads, "Not Ready" otherwise.
  std::string rewardedVideoStatus() override;
  // One frame on: due messages go to the sink.
  void pump(eng::ServiceSink& sink) override;

  // ---- the screen ----
  // The display and room sizes; banner sizes and positions are in display
  // pixels, drawn into the room-sized overlay the way the window letterboxes it.
  void setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight,
                 Scaling scaling = Scaling::WholeMultiples);
  // While the video plays it takes the frame's pointer and key-press input:
  // a tap on the close button (or Escape) closes it; once it has run to its
  // end a tap anywhere does. Key releases, tilt and quit pass on. Otherwise
  // a shown banner takes the taps on it and the presses that start on it.
  void takeInput(std::vector<eng::InputEvent>& input);
  // Appends the banner and the video to the frame, over what the game drew.
  void draw(eng::DrawList& frame) const;

  // ---- what a test or a screenshot may ask ----
  bool testAds() const { return !testDevices_.empty(); }
  bool bannerShown() const { return banner_ && banner_->loaded; }
  bool bannerPending() const { return banner_ && !banner_->loaded && banner_->loadIn > 0; }
  bool videoPlaying() const { return playback_.has_value(); }
  int loadsStarted() const { return loadsStarted_; }
  // Where the close button of the video sits, in room pixels.
  struct Box {
    eng::Real left, top, right, bottom;
    bool contains(eng::Real x, eng::Real y) const { return x >= left && x < right && y >= top && y < bottom; }
  };
  Box closeButton() const;
  // The banner's rectangle in room pixels.
  Box bannerBox() const;

 private:
  struct Banner {
    std::string unitId;
    int width = 320, height = 50;  // density-independent pixels
    // In room pixels: a banner is placed in display pixels, but it stays
    // where that put it on the room whatever the window does after (full
    // screen, a resize, a turned phone), as the game placed it there.
    eng::Real x = 0, y = 0;
    int loadIn = 0;  // frames until the request settles
    bool loaded = false;
    int houseAd = 0;
    int shownFrames = 0;
  };
  enum class VideoSlot { Empty, Loading, Loaded };
  struct Playback {
    int houseAd = 0;
    int frames = 0;  // frames played
    bool opened = false;
    bool watched = false;
    int endCard = 0;  // frames on the end card
  };

  void post(eng::ServiceSink& sink, const char* type, std::optional<eng::Real> loaded = std::nullopt);
  // Places the banner at a display position, through the window's letterbox now.
  void placeBanner(Banner& b, eng::Real displayX, eng::Real displayY) const;
  // Where the window shows the room.
  Letterbox letterbox() const;
  void takeBannerInput(std::vector<eng::InputEvent>& input);
  void drawBanner(eng::DrawList& frame) const;
  void drawVideo(eng::DrawList& frame) const;

  LocalAdsOptions options_;
  bool initialised_ = false;
  std::vector<std::string> testDevices_;

  std::optional<Banner> banner_;
  int nextHouseAd_ = 0;

  VideoSlot slot_ = VideoSlot::Empty;
  int slotLoadIn_ = 0;
  int loadsStarted_ = 0;
  int loadedAnswersDue_ = 0;  // requests made while a video waited loaded
  std::optional<Playback> playback_;
  bool closeRequested_ = false;
  bool bannerPress_ = false;  // the pointer went down on the banner

  int displayW_ = 568, displayH_ = 320, roomW_ = 568, roomH_ = 320;
  Scaling scaling_ = Scaling::WholeMultiples;
};

}  // namespace plat
