/*
 * Reads the online services' settings from text, checks them and hands the ids to the game world.
 * loadServiceSettings runs the shipped file and then the data folder's through readServiceSettings
 * into one ServiceSettings, so a later valid value wins key by key. Each line goes to a Reader,
 * which splits it, checks the value's form and either stores it or adds a warning.
 * installServiceSettings copies the ids into the world's contexts and has to run before the
 * leaderboard lookups at the end, which read them there.
 */
#include "services/service_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/file_read.h"
#include "engine/printable.h"
#include "engine/storage.h"

namespace sb {

namespace {

// Gives a view into the same text, so that text must outlive it. The casts matter because isspace
// is undefined for a negative char, such as a UTF-8 byte where char is signed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "a, b ,c" -> {"a", "b", "c"}; an empty text gives no items.
std::vector<std::string> splitList(std::string_view s) {
  std::vector<std::string> items;
  // Without this, a blank text would come out as one empty item. Empty items between or after
  // commas are kept: "a,,b" gives three and "a," two, so a stray comma shows in the count or as an
  // empty id.
  if (trim(s).empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    items.emplace_back(trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// Ids: idPrefix + one separator + ten digits, 38 characters in all.
bool isIdEndingIn(std::string_view s, char separator) {
  // The size test comes first, since s[27] and the ranges around it need all 38 characters: 27 of
  // prefix, the separator, ten digits.
  return s.size() == 38 && s[27] == separator && allDigits(s.substr(28)) &&
         std::none_of(s.begin(), s.begin() + 27, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool readWhole(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // All of the text has to be used up: "12x" stops at the x and is refused, as are an empty text
  // and a number too large for int. out changes only on success.
  if (ec != std::errc() || p != end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Keeps the state of one pass over a file: the current line number and the warnings told and
// untold. It writes straight into the caller's settings and warnings, held by reference, so both
// must outlive it. Call line for each line in turn, then finish once.
class Reader {
 public:
  Reader(const std::string& file, ServiceSettings& s, std::vector<std::string>& warnings)
      : file_(eng::printable(file)), s_(s), warnings_(warnings) {}

  void line(int number, std::string_view raw) {
    number_ = number;
    const std::string_view text = trim(raw);
    // A # or ; starts a comment only at the front of a line; after a value it is part of that
    // value.
    if (text.empty() || text.front() == '#' || text.front() == ';') return;
    if (text.front() == '[') {
      if (text.back() != ']') warn("a section heading must end in ]");
      return;
    }
    // Only the first = splits, so a value may hold more of them, as the query of an address can.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      warn("not a key = value line");
      return;
    }
    const std::string key(trim(text.substr(0, eq)));
    const std::string_view value = trim(text.substr(eq + 1));
    setting(key, value);
  }

  // Says how many problems went untold, if any.
  void finish() {
    if (untold_ > 0) {
      warnings_.push_back(file_ + ": " + std::to_string(untold_) + " more bad line" + (untold_ == 1 ? "" : "s") +
                          ", not shown");
    }
  }

 private:
  // A word from the file may hold control characters; they become '?' so the
  // warning stays one readable line. A file of many bad lines is told of in
  // its first few, then counted.
  void warn(const std::string& problem) {
    if (told_ == kMostWarnings) {
      ++untold_;
      return;
    }
    ++told_;
    warnings_.push_back(file_ + ":" + std::to_string(number_) + ": " + eng::printable(problem));
  }

  // Each branch checks the whole value before it stores anything, so a refused line leaves no
  // half-changed list.
  void setting(const std::string& key, std::string_view value) {
    if (key == "adAppId") {
      if (!isAdAppId(value)) return warn(key + ": expected 38 characters ending in ~ and ten digits");
      s_.ads.adAppId = value;
    } else if (key == "bannerUnitId" || key == "rewardedUnitId") {
      if (!isAdUnitId(value)) return warn(key + ": expected 38 characters ending in / and ten digits");
      (key == "bannerUnitId" ? s_.ads.bannerUnitId : s_.ads.rewardedUnitId) = value;
    } else if (key == "testDeviceIds") {
      const std::vector<std::string> ids = splitList(value);
      // The count must equal the array's size before the copy below, which writes one element per
      // id with no bound of its own.
      if (ids.size() != s_.ads.testDeviceIds.size() || !std::all_of(ids.begin(), ids.end(), isTestDeviceIdString)) {
        return warn(key + ": expected two ids of 32 upper-case hexadecimal digits, separated by a comma");
      }
      std::copy(ids.begin(), ids.end(), s_.ads.testDeviceIds.begin());
    } else if (key == "leaderboardIds") {
      const std::vector<std::string> ids = splitList(value);
      const bool forms = ids.size() == s_.leaderboards.leaderboardIds.size() &&
                         std::all_of(ids.begin(), ids.end(), isLeaderboardIdString);
      if (!forms) return warn(key + ": expected seven ids of 18 characters, separated by commas");
      const bool shared = std::all_of(ids.begin(), ids.end(),
                                      [&](const std::string& id) { return id.compare(0, 16, ids[0], 0, 16) == 0; });
      if (!shared) return warn(key + ": the seven ids must share their first 16 characters");
      std::copy(ids.begin(), ids.end(), s_.leaderboards.leaderboardIds.begin());
    } else if (key == "fill") {
      int v = 0;
      if (!readWhole(value, 0, 1, v)) return warn(key + ": expected 0 or 1");
      s_.adFill = v == 1;
    } else if (key == "bannerLoadFrames" || key == "videoLoadFrames" || key == "videoFrames") {
      int v = 0;
      if (!readWhole(value, 1, 36000, v)) return warn(key + ": expected a whole number of frames from 1 to 36000");
      (key == "bannerLoadFrames"  ? s_.bannerLoadFrames
       : key == "videoLoadFrames" ? s_.videoLoadFrames
                                  : s_.videoFrames) = v;
    } else if (key == "signedIn") {
      // No form is checked. An empty value is stored too, so the data folder's file can undo a
      // shipped name.
      s_.signedIn = value;
    } else if (key == "servicesUrl") {
      // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
      // value passes and brings back the embedded services.
      const bool web = value.empty() || value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
      if (!web || value.find_first_of(" \t") != std::string_view::npos)
        return warn(key + ": expected an address starting with http:// or https://, or nothing");
      s_.servicesUrl = value;
    } else {
      warn("unknown setting " + key);
    }
  }

  static bool isTestDeviceIdString(const std::string& s) { return isTestDeviceId(s); }
  static bool isLeaderboardIdString(const std::string& s) { return isLeaderboardId(s); }

  static constexpr int kMostWarnings = 20;

  const std::string file_;
  ServiceSettings& s_;
  std::vector<std::string>& warnings_;
  int number_ = 0;
  int told_ = 0;
  long long untold_ = 0;
};

}  // namespace

bool isAdAppId(std::string_view s) { return isIdEndingIn(s, '~'); }
bool isAdUnitId(std::string_view s) { return isIdEndingIn(s, '/'); }

bool isTestDeviceId(std::string_view s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool isLeaderboardId(std::string_view s) {
  return s.size() == 18 && std::all_of(s.begin(), s.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

void readServiceSettings(std::string_view text, const std::string& fileName, ServiceSettings& into,
                         std::vector<std::string>& warnings) {
  Reader reader(fileName, into, warnings);
  int number = 0;
  std::size_t start = 0;
  // Left in, the mark would join the first line's text, and a key there would be unknown.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // a byte-order mark, as some editors write
  // The <= gives a text that ends in a newline one last empty line, which the reader passes over.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.line(++number, line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  reader.finish();
}

ServiceSettings loadServiceSettings(const std::string& assetDir, const std::string& dataDir,
                                    std::vector<std::string>& warnings) {
  ServiceSettings s;
  // Neither file is opened unless it is a regular file of a sensible size: a
  // pipe or a device at the name would hang or flood the launch.
  const std::string shipped = assetDir + "/" + kSettingsFile;
  const eng::FileText base = eng::readRegularFile(shipped, eng::Storage::kLargestFile);
  if (base.ok()) {
    readServiceSettings(base.text, shipped, s, warnings);
  } else {
    warnings.push_back(eng::printable(shipped) + ": " + (base.missing() ? "is missing" : base.reason) +
                       "; the ad and leaderboard ids are empty");
  }
  if (dataDir.empty()) return s;
  const std::string own = dataDir + "/" + kSettingsFile;
  const eng::FileText mine = eng::readRegularFile(own, eng::Storage::kLargestFile);
  if (mine.ok()) {
    readServiceSettings(mine.text, own, s, warnings);
  } else if (mine.refused()) {
    // A file that is merely missing here gives no warning, unlike the shipped one.
    warnings.push_back(eng::printable(own) + ": " + mine.reason + "; the shipped settings stay");
  }
  return s;
}

void installServiceSettings(eng::World& w, const ServiceSettings& s) {
  w.context<AdSettings>() = s.ads;
  w.context<LeaderboardSettings>() = s.leaderboards;
}

std::string leaderboardOfRoom(eng::World& w, std::string_view room) {
  // "Level3" gives 3 and so index 2. "Level8" is over the limit, "Level12" has the wrong length,
  // and a sixth character that is no digit falls outside 1 to 7.
  if (room.size() != 6 || room.substr(0, 5) != "Level") return "";
  const int level = room[5] - '0';
  if (level < 1 || level > kLeaderboardLevels) return "";
  return w.context<LeaderboardSettings>().leaderboardIds[static_cast<std::size_t>(level - 1)];
}

std::string levelOneLeaderboard(eng::World& w) { return w.context<LeaderboardSettings>().leaderboardIds[0]; }

}  // namespace sb
