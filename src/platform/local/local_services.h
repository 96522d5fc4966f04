// The embedded ad network and game services together, as the application
// loop and the tests drive them: before every frame the open overlay takes
// the input meant for it and both clients deliver their due messages; after
// it, the overlays are drawn over the game's frame.
#pragma once

#include <vector>

#include "engine/draw.h"
#include "engine/input.h"
#include "engine/services.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_game_services.h"

namespace plat {

class LocalServices {
 public:
  LocalServices(LocalAdsOptions ads, LocalGameServicesOptions gameServices)
      : ads_(ads), gameServices_(std::move(gameServices)) {}

  LocalAds& ads() { return ads_; }
  LocalGameServices& gameServices() { return gameServices_; }

  // Call once before every frame, with that frame's input (which it may
  // shorten) and the screen the frame is shown on.
  void beforeFrame(eng::ServiceSink& sink, std::vector<eng::InputEvent>& input, int displayWidth, int displayHeight,
                   int roomWidth, int roomHeight, Scaling scaling = Scaling::WholeMultiples) {
    ads_.setScreen(displayWidth, displayHeight, roomWidth, roomHeight, scaling);
    gameServices_.setScreen(roomWidth, roomHeight);
    ads_.takeInput(input);
    gameServices_.takeInput(input);
    ads_.pump(sink);
    gameServices_.pump(sink);
  }

  // The frame as the screen shows it: the game's drawing with the overlays on top.
  const eng::DrawList& compose(const eng::DrawList& game) {
    shown_ = game;
    ads_.draw(shown_);
    gameServices_.draw(shown_);
    return shown_;
  }

 private:
  LocalAds ads_;
  LocalGameServices gameServices_;
  eng::DrawList shown_;
};

}  // namespace plat
