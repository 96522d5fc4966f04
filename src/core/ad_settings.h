// The ad network's settings: the application id, the two ad unit ids and the
// two test devices. The controller copies them into its own fields at launch.
#pragma once

#include <array>
#include <string>

namespace sb {

struct AdSettings {
  std::string adAppId;
  std::string bannerUnitId;
  std::string rewardedUnitId;
  std::array<std::string, 2> testDeviceIds{};
};

}  // namespace sb
