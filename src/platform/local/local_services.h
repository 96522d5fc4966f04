// The ad network and game services together, as the application loop and
// the tests drive them: before every frame the open overlay takes the input
// meant for it and both clients deliver their due messages; after it, the
// overlays are drawn over the game's frame. The ads are always the embedded
// ones; the game services are the embedded ones or another client with a view
// of its own (the online server's).
#pragma once

#include <cassert>
#include <memory>
#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"
#include "engine/world.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_game_services.h"

namespace plat {

class LocalServices {
 public:
  LocalServices(LocalAdsOptions ads, LocalGameServicesOptions gameServices)
      : ads_(ads), services_(std::make_unique<LocalGameServices>(std::move(gameServices))) {
    local_ = static_cast<LocalGameServices*>(services_.get());
  }
  struct Other {};  // the game services are given
  LocalServices(Other, LocalAdsOptions ads, std::unique_ptr<OverlayGameServices> gameServices)
      : ads_(ads), services_(std::move(gameServices)) {}

  LocalAds& ads() { return ads_; }
  // The game services, whichever they are.
  OverlayGameServices& client() { return *services_; }
  // The embedded game services (only when they are the ones in use).
  LocalGameServices& gameServices() {
    assert(local_);
    return *local_;
  }
  bool embedded() const { return local_ != nullptr; }

  // Call once before every frame, with that frame's input (which it may
  // shorten) and the screen the frame is shown on. While the video or the
  // leaderboard view is open the game is suspended (World::setSuspended):
  // decided here from the services' own state, which moves on by these calls
  // alone, so a replay of the same input suspends it at the same frames.
  void beforeFrame(eng::World& world, std::vector<eng::InputEvent>& input, int displayWidth, int displayHeight,
                   int roomWidth, int roomHeight, Scaling scaling = Scaling::WholeMultiples) {
    ads_.setScreen(displayWidth, displayHeight, roomWidth, roomHeight, scaling);
    services_->setScreen(roomWidth, roomHeight);
    ads_.takeInput(input);
    services_->takeInput(input);
    ads_.pump(world);
    services_->pump(world);
    world.setSuspended(viewOpen());
  }

  // A full-screen view covers the game.
  bool viewOpen() const { return ads_.videoPlaying() || services_->overlayOpen(); }

  // The frame as the screen shows it: the game's drawing with the overlays on top.
  const eng::DrawList& compose(const eng::DrawList& game) {
    shown_ = game;
    ads_.draw(shown_);
    services_->draw(shown_);
    return shown_;
  }

 private:
  LocalAds ads_;
  std::unique_ptr<OverlayGameServices> services_;
  LocalGameServices* local_ = nullptr;
  eng::DrawList shown_;
};

}  // namespace plat
