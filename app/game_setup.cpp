/*
 * Finds the asset folder, fills a catalogue with assets and kinds, and turns the settings into
 * world state and platform services. setupGame runs buildGame once and hands out the shared
 * catalogue, from which baseConfig then takes its font. The settings from loadSettings feed both
 * prepareWorld and the two makers of services, which share adsOptions. Catalogue problems travel
 * as one string, empty on success.
 */
#include "app/game_setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/register.h"
#include "engine/asset_loader.h"

namespace app {

std::string assetDir() {
  // A variable set to an empty text counts as unset.
  if (const char* dir = std::getenv("SKYBALLOON_ASSETS"); dir && *dir) return dir;
  // An installed game: <prefix>/bin/skyballoon with <prefix>/share/skyballoon/assets.
  std::error_code ec;
  // On Linux this link names the running binary; where it can't be read, ec is set and the source
  // tree's folder is used.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Two steps up from the binary: /usr/bin/skyballoon gives /usr, so
    // /usr/share/skyballoon/assets.
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "skyballoon" / "assets";
    // Looking for rooms inside the folder passes over one that exists without game data. With ec
    // given, a failed check counts as no instead of throwing.
    if (std::filesystem::is_directory(installed / "rooms", ec)) return installed.string();
  }
  return SKYBALLOON_ASSET_DIR;
}

std::string buildGame(eng::Catalogue& into, const std::string& dir) {
  std::string error;
  // The room check below needs the rooms loaded here and the kinds registered next, so it comes
  // last.
  if (!eng::loadAssets(dir, into.assets, &error)) return error;
  error = sb::registerKinds(into);
  if (!error.empty()) return error;
  // Every placed kind must be one the game has.
  for (const eng::Room& room : into.assets.rooms()) {
    for (const eng::Placement& p : room.placements) {
      if (into.kinds.id(p.kind) == eng::kNone) {
        return dir + "/rooms/" + room.name + ".json: places an unknown kind " + p.kind;
      }
    }
  }
  if (into.assets.roomId("TitleScreen") == eng::kNone) {
    return dir + "/rooms/TitleScreen.json: missing: the game starts in the title room";
  }
  return "";
}

const eng::Catalogue* setupGame(const std::string& dir, std::string* error) {
  static eng::Catalogue game;
  // Statics are built once, in this order, so game exists before buildGame fills it. A failure is
  // kept too: a later call with a good folder still returns null and the first message.
  static const std::string firstError = buildGame(game, dir);
  if (error) *error = firstError;
  return firstError.empty() ? &game : nullptr;
}

eng::WorldConfig baseConfig(const eng::Catalogue& game) {
  eng::WorldConfig config;
  config.messageFont = game.assets.fontId("fnt_coders_crux");
  return config;
}

sb::ServiceSettings loadSettings(const std::string& dataDir) {
  std::vector<std::string> warnings;
  // The shipped settings come from assetDir(), whatever folder setupGame was given.
  sb::ServiceSettings settings = sb::loadServiceSettings(assetDir(), dataDir, warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "skyballoon: %s\n", w.c_str());
  return settings;
}

void prepareWorld(eng::World& world, const sb::ServiceSettings& settings) {
  sb::installServiceSettings(world, settings);
}

// Reads the settings anew on each call, and so prints their problems again.
void prepareWorld(eng::World& world) { prepareWorld(world, loadSettings(world.config().dataDir)); }

namespace {

plat::LocalAdsOptions adsOptions(const sb::ServiceSettings& settings) {
  plat::LocalAdsOptions ads;
  ads.fill = settings.adFill;
  ads.bannerLoadFrames = settings.bannerLoadFrames;
  ads.videoLoadFrames = settings.videoLoadFrames;
  ads.videoFrames = settings.videoFrames;
  return ads;
}

}  // namespace

std::map<std::string, std::string> boardTitles(const sb::ServiceSettings& settings) {
  std::map<std::string, std::string> titles;
  const auto& ids = settings.leaderboards.leaderboardIds;
  // The place in the list gives the level: index 0 becomes "Level 1". If an id stands there twice,
  // the later level's title wins.
  for (std::size_t i = 0; i < ids.size(); ++i) titles[ids[i]] = "Level " + std::to_string(i + 1);
  return titles;
}

std::unique_ptr<plat::LocalServices> makeLocalServices(const sb::ServiceSettings& settings, const std::string& dataDir,
                                                       const std::string& signedIn) {
  plat::LocalGameServicesOptions services;
  services.databasePath = dataDir + "/leaderboards.db";
  services.signedIn = signedIn.empty() ? settings.signedIn : signedIn;
  services.titles = boardTitles(settings);
  return std::make_unique<plat::LocalServices>(adsOptions(settings), std::move(services));
}

std::unique_ptr<plat::LocalServices> makeServices(const sb::ServiceSettings& settings,
                                                  std::unique_ptr<plat::OverlayGameServices> gameServices) {
  // The game services passed in are moved on, so the caller's pointer is null afterwards.
  return std::make_unique<plat::LocalServices>(plat::LocalServices::Other{}, adsOptions(settings),
                                               std::move(gameServices));
}

}  // namespace app
