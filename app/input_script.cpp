/*
 * Reads input scripts and recordings into an InputScript, and writes recordings in the same line
 * format. parseInputScript cuts the text into lines, Line cuts a line into words, and a reader
 * found in a table checks them and stores the result; Reader carries the target, line number and
 * message between them. Recorder goes the other way: open writes the headers, record and
 * recordMessage append lines, and close adds the frame count and checksum. Both sides share one
 * hash and one quoting scheme, so a change to either side must be matched in the other.
 */
#include "app/input_script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/file_read.h"
#include "engine/printable.h"

namespace app {

namespace {

// With '\r' among the blanks, a file with CRLF line ends reads like any other.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Used for both signs of a cut: a last line without its newline, and a text that ends with no end
// line.
constexpr const char* kNoClosing =
    "the recording has no closing line (end FRAMES CHECKSUM): it was cut short or is not a recording";

// Takes the hash so far, so a text can be hashed in pieces: hashing "ab" equals hashing "a" and
// then "b" from that result. Recorder relies on this to hash line by line.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    // A signed char of 0x80 or more would spread its sign over the upper bits and give another
    // checksum, hence the cast.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

std::string hex16(std::uint64_t v) {
  // Sixteen digits and the closing zero.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The number must fill the whole word: "12px" stops strtod at the p and is refused. strtod also
// takes "inf" and "nan", which isfinite turns away, and "1e999" fails with ERANGE.
bool parseNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  // strtod sets errno only on trouble, so an ERANGE left from an earlier call would refuse a good
  // number.
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

// Accepts a sign, so callers check the range themselves. "7.5" fails because strtoll stops at the
// point.
bool parseWhole(const std::string& word, long long& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(word.c_str(), &end, 10);
  return end && *end == '\0' && errno != ERANGE;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line, read a word at a time: blanks part words, '#' outside quotes
// starts a comment, and a word in double quotes may hold blanks and escapes.
class Line {
 public:
  explicit Line(std::string_view text) : text_(text) {}

  // The next word into word; false at the end of the line, or on a badly
  // quoted word (problem then says why).
  bool next(std::string& word, std::string& problem) {
    // False has two meanings here, the end of the line and a bad quote; only problem tells them
    // apart, so it must be empty before the call.
    skipBlanks();
    if (at_ >= text_.size() || text_[at_] == '#') return false;
    word.clear();
    if (text_[at_] != '"') {
      // The set is kBlanks plus '#', and the two must stay in step. "12#note" gives the word 12
      // and leaves at_ on the '#', so the next call reports the end of the line. min turns "not
      // found" into the line's length. A quote inside an unquoted word is an ordinary character.
      const std::size_t end = std::min(text_.find_first_of(" \t\r\v\f#", at_), text_.size());
      word = text_.substr(at_, end - at_);
      at_ = end;
      return true;
    }
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        // "a"b is refused rather than read as two words, while a comment may follow the closing
        // quote directly.
        if (at_ < text_.size() && kBlanks.find(text_[at_]) == std::string_view::npos && text_[at_] != '#') {
          problem = "a blank must follow a quoted word";
          return false;
        }
        return true;
      }
      if (c != '\\') {
        word += c;
        continue;
      }
      // A backslash as the last character leaves the loop and ends in the message about the
      // missing closing quote.
      if (++at_ >= text_.size()) break;
      switch (const char e = text_[at_]) {
        case '"':
        case '\\':
          word += e;
          break;
        case 't':
          word += '\t';
          break;
        case 'n':
          word += '\n';
          break;
        case 'r':
          word += '\r';
          break;
        case 'v':
          word += '\v';
          break;
        case 'f':
          word += '\f';
          break;
        case 'x': {
          // The bounds check covers both digits, and lo is looked up only when hi was good, so
          // nothing past the line is read. \x41 gives 4 * 16 + 1 = 65, the letter A.
          const int hi = at_ + 2 < text_.size() ? hexDigit(text_[at_ + 1]) : -1;
          const int lo = hi >= 0 ? hexDigit(text_[at_ + 2]) : -1;
          if (lo < 0) {
            problem = "\\x needs two hexadecimal digits";
            return false;
          }
          word += static_cast<char>(hi * 16 + lo);
          // at_ stood on the x and now stands on the second digit; the loop's own step moves past
          // it.
          at_ += 2;
          break;
        }
        default:
          problem = "unknown escape \\" + eng::printable(std::string_view(&text_[at_], 1));
          return false;
      }
    }
    problem = "a quoted word has no closing \"";
    return false;
  }

  // The rest of the line after the words taken, for a kind of line that
  // reads its own text.
  std::string_view rest() {
    // Unlike next, this gives a '#' back as part of the text instead of ending the line there.
    skipBlanks();
    return text_.substr(at_);
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && kBlanks.find(text_[at_]) != std::string_view::npos) ++at_;
  }

  // A view, not a copy: the script's text must outlive the Line.
  std::string_view text_;
  std::size_t at_ = 0;
};

// What reading a script keeps between lines.
struct Reader {
  InputScript& out;
  std::string file;  // as messages show it
  std::string* error;
  // Counts from 1, with blank and comment lines included, so messages match an editor's line
  // numbers.
  int lineNo = 0;
  // Must be cleared before each line: words takes any text left here as a bad quote.
  std::string problem;

  // The result is false in every case, so a reader can set the message and give up in one return.
  bool fail(const std::string& what) {
    // Words quoted in `what` are cut already; this keeps any other byte from outside off the terminal.
    if (error) *error = file + ":" + std::to_string(lineNo) + ": " + eng::printable(what, 2 * eng::kPrintableLength);
    return false;
  }

  // The rest of the line as words; false (with the message set) on a bad quote.
  bool words(Line& line, std::vector<std::string>& w) {
    w.clear();
    for (std::string word; line.next(word, problem);) w.push_back(word);
    return problem.empty() || fail(problem);
  }
};

// ---- the kinds of line --------------------------------------------------
// A header line starts with its name; an event line starts with a frame
// number and the event's name. A new kind of line is one more entry in one
// of these tables; a line of any other kind is an error.

struct HeaderKind {
  std::string_view name;
  bool (*read)(Reader& r, Line& line);
};

bool readSeed(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  // Seeds use all 64 bits.
  char* end = nullptr;
  errno = 0;
  // strtoull would turn "-1" into 18446744073709551615 without complaint, hence the look at the
  // first character below. With any other number of words end stays null and the test fails before
  // it is followed.
  const unsigned long long v = w.size() == 1 ? std::strtoull(w[0].c_str(), &end, 10) : 0;
  if (w.size() != 1 || w[0].empty() || w[0][0] == '-' || !end || *end != '\0' || errno == ERANGE) {
    return r.fail("seed needs one whole number from 0 to 18446744073709551615");
  }
  r.out.seed = v;
  return true;
}

bool readFrames(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  long long v = 0;
  if (w.size() != 1 || !parseWhole(w[0], v) || v < 0) return r.fail("frames needs one whole number");
  // A second frames line replaces the first, and readClosing compares with the value that stands
  // last.
  r.out.frames = v;
  return true;
}

bool readRoom(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  if (w.size() != 1) return r.fail("room needs one name");
  r.out.room = w[0];
  r.out.roomLine = r.lineNo;
  return true;
}

bool readSignedIn(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  if (w.size() != 1) return r.fail("signedin needs one player name (in double quotes if it has blanks)");
  r.out.signedIn = w[0];
  return true;
}

bool readSave(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  if (w.size() == 1 && w[0] == "none") {
    // Sets the outer optional with nothing inside: "there was no save file". Assigning
    // std::nullopt would clear the outer one, which means the recording doesn't say.
    r.out.save = std::optional<std::string>();
  } else if (w.size() == 2 && w[0] == "text") {
    // The text may be empty: save text "" is an empty save file, not a missing one.
    r.out.save = w[1];
  } else {
    return r.fail("save needs none, or text and the save file's text as one word");
  }
  return true;
}

bool readServices(Reader& r, Line& line) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  if (w.size() != 1 || w[0] != "online") return r.fail("services needs the word online");
  r.out.onlineServices = true;
  return true;
}

constexpr HeaderKind kHeaderKinds[] = {
    {"seed", readSeed},     {"room", readRoom}, {"signedin", readSignedIn},
    {"frames", readFrames}, {"save", readSave}, {"services", readServices},
};

struct EventKind {
  std::string_view name;
  // The name is passed in because one reader serves several events and puts it in its messages.
  bool (*read)(Reader& r, std::string_view name, const std::vector<std::string>& args, eng::InputEvent& e);
};

template <eng::InputEvent::Type T>
bool readPoint(Reader& r, std::string_view name, const std::vector<std::string>& args, eng::InputEvent& e) {
  const std::string n(name);
  if (args.size() != 2) return r.fail(n + " needs X Y");
  // x may already be written when y turns out bad; parseInputScript drops the whole event then.
  if (!parseNumber(args[0], e.x) || !parseNumber(args[1], e.y)) {
    return r.fail(n + " needs two numbers, got '" + eng::printable(args[0], eng::kPrintableWord) + " " +
                  eng::printable(args[1], eng::kPrintableWord) + "'");
  }
  e.type = T;
  return true;
}

template <eng::InputEvent::Type T>
bool readKey(Reader& r, std::string_view name, const std::vector<std::string>& args, eng::InputEvent& e) {
  if (args.size() != 1) return r.fail(std::string(name) + " needs one KEY");
  const auto key = eng::keyFromName(args[0]);
  if (!key) return r.fail("unknown key " + eng::inQuotes(args[0]));
  e.type = T;
  e.key = *key;
  return true;
}

bool readOrientation(Reader& r, std::string_view, const std::vector<std::string>& args, eng::InputEvent& e) {
  if (args.size() != 1) return r.fail("orientation needs landscape, landscape-flipped, portrait or portrait-flipped");
  const auto o = eng::orientationFromName(args[0]);
  if (!o) return r.fail("unknown orientation " + eng::inQuotes(args[0]));
  e.type = eng::InputEvent::Type::Orientation;
  e.orientation = *o;
  return true;
}

bool readControls(Reader& r, std::string_view, const std::vector<std::string>& args, eng::InputEvent& e) {
  if (args.size() != 1) return r.fail("controls needs touch, keys or gamepad");
  const auto c = eng::controlsFromName(args[0]);
  if (!c) return r.fail("unknown controls " + eng::inQuotes(args[0]) + " (touch, keys or gamepad)");
  e.type = eng::InputEvent::Type::Controls;
  e.controls = *c;
  return true;
}

template <eng::InputEvent::Type T>
bool readBare(Reader& r, std::string_view name, const std::vector<std::string>& args, eng::InputEvent& e) {
  if (!args.empty()) return r.fail(std::string(name) + " takes no arguments");
  e.type = T;
  return true;
}

using T = eng::InputEvent::Type;
// formatEvent writes the names of eng::eventTypeName, so an event that gets recorded needs the
// same name here or its recording can't be read back.
constexpr EventKind kEventKinds[] = {
    {"press", readPoint<T::Press>},
    {"release", readPoint<T::Release>},
    {"move", readPoint<T::Move>},
    {"tap", readPoint<T::Tap>},
    {"rrelease", readPoint<T::RightRelease>},
    {"tilt", readPoint<T::Tilt>},
    {"keydown", readKey<T::KeyDown>},
    {"keyup", readKey<T::KeyUp>},
    {"orientation", readOrientation},
    {"controls", readControls},
    {"quit", readBare<T::Quit>},
    {"focuslost", readBare<T::FocusLost>},
};

// The closing line, `end FRAMES CHECKSUM`: the frames the run lasted (as the
// frames line says) and the checksum of every byte before this line.
bool readClosing(Reader& r, Line& line, std::string_view before) {
  std::vector<std::string> w;
  if (!r.words(line, w)) return false;
  long long frames = 0;
  // The checksum is compared as text, so only the lower-case digits that hex16 writes are let
  // through.
  if (w.size() != 2 || !parseWhole(w[0], frames) || frames < 0 || w[1].size() != 16 ||
      w[1].find_first_not_of("0123456789abcdef") != std::string::npos) {
    return r.fail("end needs the number of frames and a checksum of 16 hexadecimal digits");
  }
  // The text before ends with the newline of the previous line, so comments, blanks and line ends
  // all count towards the checksum.
  if (recordingChecksum(before) != w[1]) {
    return r.fail("the checksum does not match the lines before it: the recording was changed or damaged");
  }
  // The end line isn't covered by its own checksum, so its frame count is held against the frames
  // line, which is.
  if (!r.out.frames || *r.out.frames != frames) {
    return r.fail("the closing line counts " + w[0] + " frames but the recording says " +
                  (r.out.frames ? std::to_string(*r.out.frames) : std::string("none")));
  }
  return true;
}

}  // namespace

std::string recordingChecksum(std::string_view bytes) { return hex16(fnv1a(kFnvStart, bytes)); }

std::string quoteWord(std::string_view text) {
  // An empty text needs its quotes, since bare it would be no word at all. A leading quote would
  // be read as the start of a quoted word; one further in, as in a"b, reads back as it is, and so
  // does a backslash.
  bool plain = !text.empty() && text.front() != '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    plain = plain && u > 0x20 && u < 0x7f && c != '#';
  }
  if (plain) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (u >= 0x20 && u < 0x7f) {
          out += c;
        } else {
          char buf[5];
          // Four characters and the closing zero fill buf. The byte 0xE9 becomes \xe9; passed as a
          // signed char it could print as ffffffe9.
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        }
    }
  }
  return out + "\"";
}

bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error,
                      ScriptKind kind) {
  // Good lines go straight into out, which isn't cleared first: after a failure it still holds
  // what the lines before the bad one gave.
  Reader r{out, eng::printable(fileName), error, 0, {}};
  std::string_view all(text);
  // An editor may start the file with a byte-order mark; the checksum counts from after it.
  if (all.substr(0, kByteOrderMark.size()) == kByteOrderMark) all.remove_prefix(kByteOrderMark.size());
  bool closed = false;
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t newline = all.find('\n', start);
    // A last line without a newline runs to the end of the text; start then lands past it and the
    // loop stops.
    const std::size_t end = newline == std::string_view::npos ? all.size() : newline;
    Line line(all.substr(start, end - start));
    const std::size_t lineStart = start;
    start = end + 1;
    ++r.lineNo;
    std::string first;
    // next and words judge this line by problem alone, so nothing may be left from the one before.
    r.problem.clear();
    if (!line.next(first, r.problem)) {
      if (!r.problem.empty()) return r.fail(r.problem);
      continue;  // blank or a comment
    }
    // Blank lines and comments have already been skipped above, so they may still follow the
    // closing line.
    if (closed) return r.fail("a line after the closing line");
    // The recorder ends every line: a last line without its end is where the file was cut.
    if (kind == ScriptKind::recording && newline == std::string_view::npos && first != "end") return r.fail(kNoClosing);
    // Must come before the frame number check, which would refuse the word end. A hand-written
    // script marks itself closed as well, so further lines after it are refused in both kinds.
    if (first == "end") {
      // A hand-written script may be an edited recording: its closing line is not checked.
      if (kind == ScriptKind::recording && !readClosing(r, line, all.substr(0, lineStart))) return false;
      closed = true;
      continue;
    }
    const HeaderKind* header = nullptr;
    for (const HeaderKind& k : kHeaderKinds) header = k.name == first ? &k : header;
    if (header) {
      if (!header->read(r, line)) return false;
      continue;
    }
    // Header names were tried first, so whatever is left must begin with a frame number; 0 and
    // negative numbers are refused.
    long long frame = 0;
    if (!parseWhole(first, frame) || frame < 1) {
      return r.fail("a line starts with a frame number from 1 up, not " + eng::inQuotes(first));
    }
    std::string name;
    if (!line.next(name, r.problem))
      return r.fail(r.problem.empty() ? "frame " + eng::printable(first, eng::kPrintableWord) + " has no event"
                                      : r.problem);
    // Handled before words splits the line, because JSON is full of quotes that the word rules
    // would refuse. These go to messages, not events, so lastFrame() doesn't see them.
    if (name == "service") {  // the rest of the line is its JSON
      eng::ServiceEvent message;
      if (!parseMessage(line.rest(), message) || !message.has("type"))
        return r.fail("service needs a JSON object with a \"type\" and plain values");
      out.messages[frame].push_back(std::move(message));
      continue;
    }
    if (!r.words(line, args)) return false;
    const EventKind* eventKind = nullptr;
    for (const EventKind& k : kEventKinds) eventKind = k.name == name ? &k : eventKind;
    if (!eventKind) return r.fail("unknown event " + eng::inQuotes(name));
    eng::InputEvent e;
    if (!eventKind->read(r, name, args, e)) return false;
    // Lines needn't come in frame order: the map sorts the frames, and events of one frame keep
    // the order of the file.
    out.events[frame].push_back(e);
  }
  // Catches a recording cut exactly between two lines, where the last line still has its newline
  // and looks whole.
  if (kind == ScriptKind::recording && !closed) {
    return r.fail(kNoClosing);
  }
  return true;
}

bool loadInputScript(const std::string& path, InputScript& out, std::string* error, ScriptKind kind) {
  const eng::FileText file = eng::readRegularFile(path, kScriptSizeLimit);
  if (!file.ok()) {
    if (error)
      *error =
          eng::printable(path) + ": " + (file.missing() ? std::string("cannot be read (no such file)") : file.reason);
    return false;
  }
  return parseInputScript(file.text, path, out, error, kind);
}

std::string formatEvent(const eng::InputEvent& e) {
  // The types with a payload of their own are listed below; the others fall to the default and are
  // written with x and y.
  std::string s(eng::eventTypeName(e.type));
  switch (e.type) {
    case T::KeyDown:
    case T::KeyUp:
      return s + " " + std::string(eng::keyName(e.key));
    case T::Orientation:
      return s + " " + std::string(eng::orientationName(e.orientation));
    case T::Controls:
      return s + " " + std::string(eng::controlsName(e.controls));
    case T::Quit:
    case T::FocusLost:
      return s;
    default:
      break;
  }
  // Seventeen significant digits: a replay reads back the very same numbers.
  char buf[96];
  // 0.1 is written as 0.10000000000000001, which strtod turns back into the same double. A number
  // takes at most 24 characters this way, so two with their blanks fit the buffer.
  std::snprintf(buf, sizeof buf, " %.17g %.17g", e.x, e.y);
  return s + buf;
}

// Every line the checksum covers must pass through here, so that hash, file and kept text see the
// same bytes. The end line must not.
void Recorder::put(const std::string& line) {
  hash_ = fnv1a(hash_, line);
  if (file_.isOpen()) file_.write(line);
  if (keep_) text_ += line;
}

std::string formatMessage(const eng::ServiceEvent& e) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& field : e.fields) {
    // Each value keeps its kind, so a boolean, number or text is written as the JSON type that
    // parseMessage looks for.
    std::visit([&](const auto& v) { j[field.first] = v; }, field.second);
  }
  // ASCII only, so the line is one line whatever the texts hold; a '#' would
  // look like a comment to a reader.
  const std::string text = j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '#')
      out += "\\u0023";
    else
      out += c;
  }
  return out;
}

bool parseMessage(std::string_view text, eng::ServiceEvent& out) {
  // With exceptions off, bad JSON yields a discarded value, which is no object and fails the next
  // test like an array or a bare number does.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  // Fields from an earlier use must not mix with the new ones. After a false return out may hold
  // only some of the message's fields. An empty object passes here; parseInputScript itself asks
  // for the "type".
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

bool Recorder::open(const std::string& path, std::uint64_t seed, const std::string& room, const std::string& signedIn,
                    std::string* error, const RecordingExtras& extras, bool keep) {
  // Starts the hash before the first put, so the comment line at the top is part of the checksum,
  // just as readClosing counts it.
  hash_ = kFnvStart;
  if (!path.empty() && !file_.open(path, error)) return false;
  keep_ = keep;
  text_.clear();
  put("# Sky Balloon recording: replay with --replay\n");
  put("seed " + std::to_string(seed) + "\n");
  // An empty room or player gets no line, so the script's optional stays unset on reading.
  if (!room.empty()) put("room " + quoteWord(room) + "\n");
  if (!signedIn.empty()) put("signedin " + quoteWord(signedIn) + "\n");
  if (extras.onlineServices) put("services online\n");
  // Three outcomes: no line when the save wasn't recorded, "save none" when there was no file, and
  // "save text" with the quoted contents, even empty ones.
  if (extras.saveRecorded) put(extras.save ? "save text " + quoteWord(*extras.save) + "\n" : "save none\n");
  return true;
}

void Recorder::recordMessage(long long frame, const eng::ServiceEvent& e) {
  if (isOpen()) put(std::to_string(frame) + " service " + formatMessage(e) + "\n");
}

// Builds the closing lines from a copy of the running hash, so recording can go on afterwards.
// Needs open to have been called with keep, or the text lacks its lines. Nothing is cut from the
// kept text: call it before events of later frames are recorded.
std::string Recorder::textUpTo(long long frames) const {
  const std::string last = "frames " + std::to_string(frames) + "\n";
  return text_ + last + "end " + std::to_string(frames) + " " + hex16(fnv1a(hash_, last)) + "\n";
}

void Recorder::record(long long frame, const std::vector<eng::InputEvent>& events) {
  if (!isOpen()) return;
  // The order within the frame is kept, since a replay takes them in the order of the file.
  for (const eng::InputEvent& e : events) put(std::to_string(frame) + " " + formatEvent(e) + "\n");
}

bool Recorder::close(long long frames, std::string* error) {
  // Turned off first, so that the frames line below goes to the file and not into the kept text.
  // Without a file there is nothing to finish.
  keep_ = false;
  if (!file_.isOpen()) return true;
  put("frames " + std::to_string(frames) + "\n");
  // Written past put: the checksum covers the lines up to the frames line, not the line that
  // carries it.
  file_.write("end " + std::to_string(frames) + " " + hex16(hash_) + "\n");
  return file_.close(error);
}

}  // namespace app
