// The interfaces the simulation talks to outside itself: sound, the ad
// network and the game services. Platforms implement them; the world records
// every call made through them so a dump or a test can see it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace eng {

// A message from a service client: a key/value map ("id", "type", ...).
struct ServiceEvent {
  std::map<std::string, Value> fields;
  bool has(const std::string& key) const { return fields.count(key) != 0; }
  Real number(const std::string& key, Real fallback = 0) const;
  std::string text(const std::string& key) const;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void playSound(SoundId s, int priority, bool loop) = 0;
  virtual void stopSound(SoundId s) = 0;
  virtual void stopAllSounds() = 0;
  virtual void pauseAllSounds() = 0;
  virtual void resumeAllSounds() = 0;
  virtual void loadAudioGroup(int group) = 0;
  virtual void stopAudioGroup(int group) = 0;
  // Holds everything that is sounding where it is (true), or lets what was
  // held go on (false), as a phone does under a full-screen view. Sounds the
  // game paused itself are not touched: they stay paused after.
  virtual void holdAll(bool on) = 0;
};

class NullAudio : public AudioBackend {
 public:
  void playSound(SoundId, int, bool) override {}
  void stopSound(SoundId) override {}
  void stopAllSounds() override {}
  void pauseAllSounds() override {}
  void resumeAllSounds() override {}
  void loadAudioGroup(int) override {}
  void stopAudioGroup(int) override {}
  void holdAll(bool) override {}
};

// Delivers messages to the simulation between frames.
class ServiceSink {
 public:
  virtual ~ServiceSink() = default;
  virtual void post(ServiceEvent e) = 0;
};

class AdsClient {
 public:
  virtual ~AdsClient() = default;
  virtual void init(const std::string& bannerUnitId, const std::string& adAppId) = 0;
  virtual void useTestAds(bool on, const std::string& deviceId) = 0;
  virtual void addBannerAt(const std::string& unitId, int sizeCode, Real x, Real y) = 0;
  virtual void removeBanner() = 0;
  virtual void moveBanner(Real x, Real y) = 0;
  virtual Real bannerWidth() = 0;
  virtual Real bannerHeight() = 0;
  virtual void loadRewardedVideo(const std::string& unitId) = 0;
  virtual void showRewardedVideo() = 0;
  virtual std::string rewardedVideoStatus() = 0;
  // Called by the platform once per frame, between frames: delivers due messages.
  virtual void pump(ServiceSink&) {}
};

class GameServicesClient {
 public:
  virtual ~GameServicesClient() = default;
  virtual bool isSignedIn() = 0;
  virtual void submitScore(const std::string& leaderboardId, Real score, const std::string& tag) = 0;
  virtual void showLeaderboard(const std::string& leaderboardId) = 0;
  virtual void currentPlayer() = 0;
  virtual std::string getAccount() = 0;
  virtual void pump(ServiceSink&) {}
};

// The null services: every call does nothing, nothing is ever loaded or signed in.
class NullAds final : public AdsClient {
 public:
  void init(const std::string&, const std::string&) override {}
  void useTestAds(bool, const std::string&) override {}
  void addBannerAt(const std::string&, int, Real, Real) override {}
  void removeBanner() override {}
  void moveBanner(Real, Real) override {}
  Real bannerWidth() override { return 0; }
  Real bannerHeight() override { return 0; }
  void loadRewardedVideo(const std::string&) override {}
  void showRewardedVideo() override {}
  std::string rewardedVideoStatus() override { return "None"; }
};

class NullGameServices final : public GameServicesClient {
 public:
  bool isSignedIn() override { return false; }
  void submitScore(const std::string&, Real, const std::string&) override {}
  void showLeaderboard(const std::string&) override {}
  void currentPlayer() override {}
  std::string getAccount() override { return ""; }
};

}  // namespace eng
