#include "platform/local/local_ads.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/assets.h"
#include "platform/local/overlay_painter.h"

namespace plat {

namespace {

// The house ads: the game advertising its own levels.
struct HouseAd {
  const char* title;
  const char* line;
  eng::Rgba sky;
};
constexpr HouseAd kHouseAds[] = {
    {"SKY BALLOON", "Eight skies. One balloon. Hold to rise!", rgba(0x3a, 0x8c, 0xd8)},
    {"LEVEL 3", "Ride the updraft past the spikes", rgba(0x2f, 0x9e, 0x8a)},
    {"LEVEL 6", "Ghost spike balls haunt the night", rgba(0x3b, 0x2a, 0x6e)},
    {"SHARD BANK", "Every shard you bank opens new skies", rgba(0xc8, 0x7a, 0x1e)},
    {"LEVEL 8", "Can you reach the last sky?", rgba(0x8a, 0x2a, 0x3a)},
};
constexpr int kHouseAdCount = static_cast<int>(sizeof kHouseAds / sizeof kHouseAds[0]);
constexpr int kBannerRefreshFrames = 1800;  // a new house ad every 30 seconds

const eng::FontRef kFont{"fnt_coders_crux"};
const eng::SpriteRef kBalloon{"sBalloon"};
const eng::SpriteRef kGoldBalloon{"sGoldBalloon"};

constexpr eng::Rgba kWhite = rgba(255, 255, 255);
constexpr eng::Rgba kInk = rgba(16, 24, 32);
constexpr eng::Rgba kAdTag = rgba(250, 200, 40);

// Banner sizes by size code, in density-independent pixels.
void bannerSize(int code, int& w, int& h) {
  switch (code) {
    case 2:  // large banner
      w = 320, h = 100;
      break;
    case 3:  // medium rectangle
      w = 300, h = 250;
      break;
    default:  // 1, the standard banner, and anything unknown
      w = 320, h = 50;
      break;
  }
}

}  // namespace

LocalAds::LocalAds(LocalAdsOptions options) : options_(options) {
  options_.bannerLoadFrames = std::max(1, options_.bannerLoadFrames);
  options_.videoLoadFrames = std::max(1, options_.videoLoadFrames);
  options_.videoFrames = std::max(1, options_.videoFrames);
  options_.endCardFrames = std::max(1, options_.endCardFrames);
}

// ---- the ad client ----

// The ids name a phone's ad account; the house ads are the same for any.
void LocalAds::init(const std::string&, const std::string&) { initialised_ = true; }

void LocalAds::useTestAds(bool on, const std::string& deviceId) {
  auto it = std::find(testDevices_.begin(), testDevices_.end(), deviceId);
  if (on && it == testDevices_.end()) testDevices_.push_back(deviceId);
  if (!on && it != testDevices_.end()) testDevices_.erase(it);
}

void LocalAds::addBannerAt(const std::string& unitId, int sizeCode, eng::Real x, eng::Real y) {
  if (!initialised_) return;  // an ad client that was never started serves nothing
  Banner b;
  b.unitId = unitId;
  bannerSize(sizeCode, b.width, b.height);
  placeBanner(b, x, y);
  b.loadIn = options_.bannerLoadFrames;
  b.houseAd = nextHouseAd_;
  nextHouseAd_ = (nextHouseAd_ + 1) % kHouseAdCount;
  banner_ = b;  // replaces any banner shown or loading
}

void LocalAds::removeBanner() { banner_.reset(); }

void LocalAds::moveBanner(eng::Real x, eng::Real y) {
  if (banner_) placeBanner(*banner_, x, y);
}

void LocalAds::placeBanner(Banner& b, eng::Real displayX, eng::Real displayY) const {
  const Letterbox lb = letterbox();
  b.x = lb.roomX(displayX);
  b.y = lb.roomY(displayY);
}

eng::Real LocalAds::bannerWidth() { return bannerShown() ? banner_->width * letterbox().scale : 0; }
eng::Real LocalAds::bannerHeight() { return bannerShown() ? banner_->height * letterbox().scale : 0; }

void LocalAds::loadRewardedVideo(const std::string&) {
  if (!initialised_) return;
  if (slot_ == VideoSlot::Loaded) ++loadedAnswersDue_;
  if (slot_ != VideoSlot::Empty) return;  // one load at a time
  slot_ = VideoSlot::Loading;
  slotLoadIn_ = options_.videoLoadFrames;
  ++loadsStarted_;
}

void LocalAds::showRewardedVideo() {
  if (slot_ != VideoSlot::Loaded || playback_) return;
  slot_ = VideoSlot::Empty;
  Playback p;
  p.houseAd = nextHouseAd_;
  nextHouseAd_ = (nextHouseAd_ + 1) % kHouseAdCount;
  playback_ = p;
  closeRequested_ = false;
}

std::string LocalAds::rewardedVideoStatus() {
  switch (slot_) {
    case VideoSlot::Loaded:
      return "Ready";
    case VideoSlot::Loading:
      return "Loading";
    default:
      return "Not Ready";
  }
}

void LocalAds::post(eng::ServiceSink& sink, const char* type, std::optional<eng::Real> loaded) {
  eng::ServiceEvent e;
  e.fields["id"] = kMessageId;
  e.fields["type"] = std::string(type);
  if (loaded) e.fields["loaded"] = *loaded;
  sink.post(std::move(e));
}

void LocalAds::pump(eng::ServiceSink& sink) {
  // The banner request settles.
  if (banner_ && !banner_->loaded) {
    if (--banner_->loadIn <= 0) {
      if (options_.fill) {
        banner_->loaded = true;
        post(sink, "banner_load", 1);
      } else {
        banner_.reset();
        post(sink, "banner_load", 0);
      }
    }
  } else if (banner_ && ++banner_->shownFrames % kBannerRefreshFrames == 0) {
    banner_->houseAd = (banner_->houseAd + 1) % kHouseAdCount;
  }

  // Requests made while a video waited loaded: it is still there.
  for (; loadedAnswersDue_ > 0; --loadedAnswersDue_) {
    if (slot_ == VideoSlot::Loaded) post(sink, "rewardedvideo_adloaded");
  }

  // The video request settles.
  if (slot_ == VideoSlot::Loading && --slotLoadIn_ <= 0) {
    if (options_.fill) {
      slot_ = VideoSlot::Loaded;
      post(sink, "rewardedvideo_adloaded");
    } else {
      slot_ = VideoSlot::Empty;
      post(sink, "rewardedvideo_loadfailed");
    }
  }

  // Playback.
  if (!playback_) return;
  Playback& p = *playback_;
  if (!p.opened) {
    p.opened = true;
    post(sink, "rewardedvideo_adopened");
    post(sink, "rewardedvideo_videostarted");
    return;
  }
  if (closeRequested_) {
    playback_.reset();  // closed before its end: no "watched"
    post(sink, "rewardedvideo_adclosed");
    return;
  }
  if (!p.watched) {
    if (++p.frames >= options_.videoFrames) {
      p.watched = true;
      post(sink, "rewardedvideo_watched");
    }
    return;
  }
  if (++p.endCard >= options_.endCardFrames) {
    playback_.reset();
    post(sink, "rewardedvideo_adclosed");
  }
}

// ---- the screen ----

void LocalAds::setScreen(int displayWidth, int displayHeight, int roomWidth, int roomHeight, Scaling scaling) {
  scaling_ = scaling;
  if (roomWidth > 0 && roomHeight > 0) {
    roomW_ = roomWidth;
    roomH_ = roomHeight;
  }
  displayW_ = displayWidth > 0 ? displayWidth : roomW_;
  displayH_ = displayHeight > 0 ? displayHeight : roomH_;
}

Letterbox LocalAds::letterbox() const { return fitRoom(displayW_, displayH_, roomW_, roomH_, scaling_); }

LocalAds::Box LocalAds::closeButton() const {
  const eng::Real r = roomW_ - 6;
  return Box{r - 20, 6, r, 26};
}

LocalAds::Box LocalAds::bannerBox() const {
  if (!banner_) return Box{0, 0, 0, 0};
  const eng::Real w = banner_->width, h = banner_->height;
  // A banner asked for beyond the picture is kept on it, as a phone keeps it
  // on its screen.
  eng::Real x = banner_->x, y = banner_->y;
  x = std::clamp<eng::Real>(x, 0, std::max<eng::Real>(0, roomW_ - w));
  y = std::clamp<eng::Real>(y, 0, std::max<eng::Real>(0, roomH_ - h));
  return Box{std::round(x), std::round(y), std::round(x) + w, std::round(y) + h};
}

void LocalAds::takeInput(std::vector<eng::InputEvent>& input) {
  if (!playback_) return takeBannerInput(input);
  const Box close = closeButton();
  const bool anywhere = playback_->watched;
  auto taken = [&](const eng::InputEvent& e) {
    using T = eng::InputEvent::Type;
    switch (e.type) {
      case T::Tap:
      case T::Release:
        if (anywhere || close.contains(e.x, e.y)) closeRequested_ = true;
        return true;
      case T::Press:
      case T::Move:
      case T::RightRelease:
        return true;
      case T::KeyDown:
        if (e.key == eng::Key::Escape) closeRequested_ = true;
        return true;
      default:  // key releases, tilt, orientation and quit go on to the game
        return false;
    }
  };
  input.erase(std::remove_if(input.begin(), input.end(), taken), input.end());
}

// A banner is a view of its own, as on a phone: a press that lands on it is
// the banner's, with the moves and the release that follow, and so is a tap
// on it. The game below never hears them.
void LocalAds::takeBannerInput(std::vector<eng::InputEvent>& input) {
  if (!bannerShown()) {
    bannerPress_ = false;
    return;
  }
  const Box b = bannerBox();
  auto taken = [&](const eng::InputEvent& e) {
    using T = eng::InputEvent::Type;
    switch (e.type) {
      case T::Press:
        bannerPress_ = b.contains(e.x, e.y);
        return bannerPress_;
      case T::Move:
        return bannerPress_;
      case T::Release: {
        const bool mine = bannerPress_;
        bannerPress_ = false;
        return mine;
      }
      case T::Tap:
      case T::RightRelease:
        return b.contains(e.x, e.y);
      default:
        return false;
    }
  };
  input.erase(std::remove_if(input.begin(), input.end(), taken), input.end());
}

// ---- drawing ----

void LocalAds::draw(eng::DrawList& frame) const {
  if (bannerShown()) drawBanner(frame);
  if (playback_) drawVideo(frame);
}

void LocalAds::drawBanner(eng::DrawList& frame) const {
  OverlayPainter p(frame);
  p.setFont(kFont);
  const Box b = bannerBox();
  const HouseAd& ad = kHouseAds[banner_->houseAd];
  p.rect(b.left, b.top, b.right - 1, b.bottom - 1, ad.sky);
  p.rect(b.left, b.top, b.right - 1, b.bottom - 1, kInk, true);
  p.rect(b.left + 1, b.top + 1, b.right - 2, b.top + 1, rgba(255, 255, 255, 90));
  // The balloon icon on the left, the pitch beside it.
  p.sprite(kBalloon, 0, b.left + 18, b.top + 9);
  p.text(b.left + 52, b.top + 10, ad.title, kWhite);
  p.text(b.left + 52, b.top + 26, ad.line, rgba(230, 240, 255));
  // The "Ad" tag every banner carries, and the test-ad label.
  p.rect(b.right - 22, b.top + 3, b.right - 5, b.top + 13, kAdTag);
  p.text(b.right - 13, b.top + 4, "Ad", kInk, eng::HAlign::Center);
  if (testAds()) p.text(b.right - 5, b.bottom - 12, "TEST AD", rgba(255, 255, 255, 170), eng::HAlign::Right);
}

void LocalAds::drawVideo(eng::DrawList& frame) const {
  OverlayPainter p(frame);
  p.setFont(kFont);
  const Playback& v = *playback_;
  const HouseAd& ad = kHouseAds[v.houseAd];
  const eng::Real w = roomW_, h = roomH_;
  p.rect(0, 0, w - 1, h - 1, kInk);
  // The "film": a sky panel with the balloon drifting across it.
  const eng::Real px1 = 40, py1 = 40, px2 = w - 41, py2 = h - 61;
  p.rect(px1, py1, px2, py2, ad.sky);
  const double t = v.frames;
  for (int i = 0; i < 4; ++i) {  // clouds sliding left
    const double cx = px1 + std::fmod(600 - t * (0.6 + 0.2 * i) + i * 137, px2 - px1 - 60);
    const double cy = py1 + 20 + i * 38;
    p.rect(cx, cy, cx + 44, cy + 10, rgba(255, 255, 255, 200));
    p.rect(cx + 8, cy - 6, cx + 30, cy, rgba(255, 255, 255, 200));
  }
  const double bx = px1 + 30 + std::fmod(t * 1.1, px2 - px1 - 90);
  const double by = (py1 + py2) / 2 - 16 + 18 * std::sin(t / 24);
  p.sprite(v.watched ? eng::SpriteId(kGoldBalloon) : eng::SpriteId(kBalloon), 0, bx, by, 2);
  p.text(w / 2, py1 + 8, ad.title, kWhite, eng::HAlign::Center);
  p.text(w / 2, py2 - 18, ad.line, kWhite, eng::HAlign::Center);

  // The countdown, the progress bar and the close button.
  const int left = std::max(0, options_.videoFrames - v.frames);
  const int seconds = (left + 59) / 60;
  p.text(12, 12, v.watched ? "Reward earned!" : "Reward in " + std::to_string(seconds), kAdTag);
  const eng::Real barW = px2 - px1;
  p.rect(px1, h - 48, px2, h - 44, rgba(60, 70, 90));
  p.rect(px1, h - 48, px1 + barW * std::min(1.0, t / options_.videoFrames), h - 44, kAdTag);
  p.text(w / 2, h - 34, v.watched ? "Tap anywhere to close" : "Close early and the reward is lost", rgba(200, 210, 225),
         eng::HAlign::Center);
  const Box c = closeButton();
  p.rect(c.left, c.top, c.right - 1, c.bottom - 1, rgba(40, 48, 64));
  p.rect(c.left, c.top, c.right - 1, c.bottom - 1, kWhite, true);
  p.text((c.left + c.right) / 2, (c.top + c.bottom) / 2, "X", kWhite, eng::HAlign::Center, eng::VAlign::Middle);
  if (testAds()) p.text(w - 34, 12, "TEST AD", rgba(255, 255, 255, 170), eng::HAlign::Right);
}

}  // namespace plat
