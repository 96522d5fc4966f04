// The settings of the online services: the ad network's ids, the two test
// devices and the seven leaderboards, plus the knobs of the embedded ad
// network and game services that a desktop build plays with. They come from
// settings.ini shipped with the game, overridden key by key by a settings.ini
// in the data folder.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/ad_settings.h"
#include "engine/world.h"

namespace sb {

inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr int kLeaderboardLevels = 7;  // levels 1 to 7 have a leaderboard

// The leaderboard ids, one per level 1 to 7, as the leaderboard kinds read them.
struct LeaderboardSettings {
  std::array<std::string, kLeaderboardLevels> leaderboardIds{};
};

struct ServiceSettings {
  AdSettings ads;
  LeaderboardSettings leaderboards;
  // The embedded ad network: whether it has ads to serve, and how many frames
  // a banner and a video take to load and a video takes to play.
  bool adFill = true;
  int bannerLoadFrames = 30;
  int videoLoadFrames = 90;
  int videoFrames = 300;
  // The player signed in to the game services; empty: nobody.
  std::string signedIn;
  // The online game server to play against (http://HOST:PORT); empty: the embedded game services.
  std::string servicesUrl;
};

// Reads one settings file over `into`: every line is blank, a comment (# or
// ;), a [section] heading or `key = value`. A value of the wrong form, an
// unknown key or an unreadable line adds one warning naming the file and line
// ("settings.ini:4: adAppId: ...") and leaves the earlier value in place.
void readServiceSettings(std::string_view text, const std::string& fileName, ServiceSettings& into,
                         std::vector<std::string>& warnings);

// The shipped settings (assetDir/settings.ini), then the data folder's
// (dataDir/settings.ini) when there is one. A shipped file that is missing or
// unreadable leaves the built-in defaults, with a warning.
ServiceSettings loadServiceSettings(const std::string& assetDir, const std::string& dataDir,
                                    std::vector<std::string>& warnings);

// Hands the ids to the game: the controller's ad start-up reads AdSettings,
// the leaderboard kinds read LeaderboardSettings.
void installServiceSettings(eng::World& w, const ServiceSettings& s);

// The leaderboard of a room: Level1 to Level7 have one, every other room none ("").
std::string leaderboardOfRoom(eng::World& w, std::string_view room);
// Level 1's leaderboard id.
std::string levelOneLeaderboard(eng::World& w);

// The stated forms of the ids.
bool isAdAppId(std::string_view s);        // 38 characters ending in ~ and ten digits
bool isAdUnitId(std::string_view s);       // 38 characters ending in / and ten digits
bool isTestDeviceId(std::string_view s);   // 32 upper-case hexadecimal digits
bool isLeaderboardId(std::string_view s);  // 18 characters

}  // namespace sb
