// The watch-ad button of the title room: shown while a rewarded video is
// loaded; a tap plays the video. A badge beside it tells that the next video
// watched to its end pays the shard reward.
#pragma once

#include "engine/kind.h"

namespace sb {

class WatchAd : public eng::Behaviour {
 public:
  void onCreate(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;
  void onTap(eng::Entity& self) override;
};

}  // namespace sb
