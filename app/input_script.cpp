#include "app/input_script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "engine/storage.h"

namespace app {

namespace {

bool parseNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

bool parseWhole(const std::string& word, long long& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(word.c_str(), &end, 10);
  return end && *end == '\0' && errno != ERANGE;
}

// The rest of the line after its first `words` words, without the blanks around it.
std::string restOf(const std::string& line, int words) {
  std::size_t at = 0;
  for (int i = 0; i < words; ++i) {
    at = line.find_first_not_of(" \t\r", at);
    at = at == std::string::npos ? line.size() : line.find_first_of(" \t\r", at);
    if (at == std::string::npos) at = line.size();
  }
  const std::size_t begin = line.find_first_not_of(" \t\r", at);
  if (begin == std::string::npos) return "";
  const std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(begin, end + 1 - begin);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string quoteText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7f || c == '#') {
          static const char* hex = "0123456789abcdef";
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

bool unquoteText(std::string_view q, std::string& out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i + 1 < q.size(); ++i) {
    const char c = q[i];
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= q.size()) return false;
    switch (q[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 3 >= q.size()) return false;
        const int hi = hexDigit(q[i + 1]), lo = hexDigit(q[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string formatMessage(const eng::ServiceEvent& e) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& field : e.fields) {
    std::visit([&](const auto& v) { j[field.first] = v; }, field.second);
  }
  // ASCII only, so the line is one line whatever the texts hold; a '#' would
  // start a comment.
  std::string text = j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '#')
      out += "\\u0023";
    else
      out += c;
  }
  return out;
}

bool parseMessage(std::string_view text, eng::ServiceEvent& out) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  out.fields.clear();
  for (const auto& [key, value] : j.items()) {
    if (value.is_boolean())
      out.fields[key] = value.get<bool>();
    else if (value.is_number())
      out.fields[key] = value.get<eng::Real>();
    else if (value.is_string())
      out.fields[key] = value.get<std::string>();
    else
      return false;
  }
  return true;
}

bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](std::string what) {
    // A word quoted from the line may hold control characters: '?' keeps the message one readable line.
    for (char& c : what) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "seed") {
      // Seeds use all 64 bits.
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = w.size() == 2 ? std::strtoull(w[1].c_str(), &end, 10) : 0;
      if (w.size() != 2 || w[1][0] == '-' || !end || *end != '\0' || errno == ERANGE) {
        return fail("seed needs one whole number from 0 to 18446744073709551615");
      }
      out.seed = v;
      continue;
    }
    if (w[0] == "frames") {
      long long v = 0;
      if (w.size() != 2 || !parseWhole(w[1], v) || v < 0) return fail("frames needs one whole number");
      out.frames = v;
      continue;
    }
    if (w[0] == "room") {
      if (w.size() != 2) return fail("room needs one name");
      out.room = w[1];
      continue;
    }
    if (w[0] == "save") {
      const std::string rest = restOf(line, 1);
      if (rest == "none") {
        out.save = std::optional<std::string>();
        continue;
      }
      std::string text;
      if (!unquoteText(rest, text)) return fail("save needs none or the save file's text in quotes");
      out.save = text;
      continue;
    }
    if (w[0] == "services") {
      if (w.size() != 2 || w[1] != "online") return fail("services needs the word online");
      out.onlineServices = true;
      continue;
    }
    if (w[0] == "signedin") {
      if (w.size() != 2) return fail("signedin needs one player name");
      out.signedIn = w[1];
      continue;
    }
    long long frame = 0;
    if (!parseWhole(w[0], frame) || frame < 1)
      return fail("a line starts with a frame number from 1 up, not '" + w[0] + "'");
    if (w.size() < 2) return fail("frame " + w[0] + " has no event");
    const std::string& name = w[1];
    if (name == "service") {
      eng::ServiceEvent message;
      if (!parseMessage(restOf(line, 2), message) || !message.has("type"))
        return fail("service needs a JSON object with a \"type\" and plain values");
      out.messages[frame].push_back(std::move(message));
      continue;
    }
    eng::InputEvent e;
    auto point = [&](eng::InputEvent::Type t) {
      if (w.size() != 4) return fail(name + " needs X Y");
      if (!parseNumber(w[2], e.x) || !parseNumber(w[3], e.y))
        return fail(name + " needs two numbers, got '" + w[2] + " " + w[3] + "'");
      e.type = t;
      return true;
    };
    bool ok = true;
    if (name == "press")
      ok = point(eng::InputEvent::Type::Press);
    else if (name == "release")
      ok = point(eng::InputEvent::Type::Release);
    else if (name == "move")
      ok = point(eng::InputEvent::Type::Move);
    else if (name == "tap")
      ok = point(eng::InputEvent::Type::Tap);
    else if (name == "rrelease")
      ok = point(eng::InputEvent::Type::RightRelease);
    else if (name == "tilt")
      ok = point(eng::InputEvent::Type::Tilt);
    else if (name == "keydown" || name == "keyup") {
      if (w.size() != 3) return fail(name + " needs one KEY");
      auto key = eng::keyFromName(w[2]);
      if (!key) return fail("unknown key '" + w[2] + "'");
      e.type = name == "keydown" ? eng::InputEvent::Type::KeyDown : eng::InputEvent::Type::KeyUp;
      e.key = *key;
    } else if (name == "orientation") {
      if (w.size() != 3) return fail("orientation needs landscape, landscape-flipped, portrait or portrait-flipped");
      auto o = eng::orientationFromName(w[2]);
      if (!o) return fail("unknown orientation '" + w[2] + "'");
      e.type = eng::InputEvent::Type::Orientation;
      e.orientation = *o;
    } else if (name == "quit") {
      if (w.size() != 2) return fail("quit takes no arguments");
      e.type = eng::InputEvent::Type::Quit;
    } else if (name == "focuslost") {
      if (w.size() != 2) return fail("focuslost takes no arguments");
      e.type = eng::InputEvent::Type::FocusLost;
    } else {
      return fail("unknown event '" + name + "'");
    }
    if (!ok) return false;
    out.events[frame].push_back(e);
  }
  return true;
}

bool loadInputScript(const std::string& path, InputScript& out, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {  // a folder opens as a stream that reads nothing
    if (error) *error = path + ": is a folder, not an input script";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parseInputScript(buffer.str(), path, out, error);
}

std::string formatEvent(const eng::InputEvent& e) {
  using T = eng::InputEvent::Type;
  std::string s(eng::eventTypeName(e.type));
  switch (e.type) {
    case T::KeyDown:
    case T::KeyUp:
      return s + " " + std::string(eng::keyName(e.key));
    case T::Orientation:
      return s + " " + std::string(eng::orientationName(e.orientation));
    case T::Quit:
    case T::FocusLost:
      return s;
    default:
      break;
  }
  // Seventeen significant digits: a replay reads back the very same numbers.
  char buf[96];
  std::snprintf(buf, sizeof buf, " %.17g %.17g", e.x, e.y);
  return s + buf;
}

bool Recorder::open(const std::string& path, const RecordingHeader& header, bool keep, std::string* error) {
  if (!path.empty()) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
      if (error) *error = path + ": cannot be written";
      return false;
    }
  }
  keep_ = keep;
  text_.clear();
  line("# Sky Balloon recording: replay with --replay");
  line("seed " + std::to_string(header.seed));
  if (!header.room.empty()) line("room " + header.room);
  // A name with blanks could not be read back as one word.
  if (!header.signedIn.empty() && header.signedIn.find_first_of(" \t\n#") == std::string::npos) {
    line("signedin " + header.signedIn);
  }
  if (header.onlineServices) line("services online");
  if (header.saveRecorded) line(header.save ? "save " + quoteText(*header.save) : std::string("save none"));
  return true;
}

void Recorder::line(const std::string& text) {
  if (file_) {
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
  }
  if (keep_) {
    text_ += text;
    text_ += '\n';
  }
}

void Recorder::record(long long frame, const std::vector<eng::InputEvent>& events) {
  if (!isOpen()) return;
  for (const eng::InputEvent& e : events) line(std::to_string(frame) + " " + formatEvent(e));
}

void Recorder::recordMessage(long long frame, const eng::ServiceEvent& e) {
  if (!isOpen()) return;
  line(std::to_string(frame) + " service " + formatMessage(e));
}

std::string Recorder::textUpTo(long long frames) const { return text_ + "frames " + std::to_string(frames) + "\n"; }

void Recorder::close(long long frames) {
  if (!isOpen()) return;
  line("frames " + std::to_string(frames));
  if (file_) std::fclose(file_);
  file_ = nullptr;
  keep_ = false;
}

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

}  // namespace app
