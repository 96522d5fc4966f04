// The chiptune synthesizer. A source is parsed into tones (the voices of an
// effect, the instruments of a track) and, for a track, a flat list of note
// events; rendering then strikes each tone into a float buffer, normalises the
// mix and converts it to 16-bit samples.
#include "engine/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>

#include "engine/asset_loader.h"
#include "engine/printable.h"

namespace eng {
namespace {

using text::toInt;
using text::toReal;

constexpr double kPeak = 0.9;       // loudest sample of a volume-1 sound, of full scale
constexpr double kMinEdge = 0.001;  // shortest attack and release: no clicks
constexpr double kMaxEffectSeconds = 10;
constexpr double kMaxTrackBeats = 2048;  // about 17 minutes at 120 beats a minute
constexpr std::size_t kMaxEvents = 200000;
constexpr std::size_t kMaxSteps = 200000;
constexpr std::size_t kMaxNesting = 16;  // patterns in patterns, brackets in brackets

enum class Wave { Square, Triangle, Saw, Sine, Noise };

// One voice of an effect or one instrument of a track.
struct Tone {
  Wave wave = Wave::Square;
  double duty = 0.5;  // square: share of the cycle spent high
  double pwmRate = 0, pwmDepth = 0;
  double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.05;  // seconds, level 0..1
  double hold = 0;                                                    // effects: seconds at the sustain level
  double delay = 0;                                                   // effects: seconds before the voice starts
  double gain = 1;
  double vibRate = 0, vibDepth = 0, vibDelay = 0;  // Hz, semitones, seconds
  double arpStep = 0;                              // seconds per arpeggio step, 0: none
  std::vector<double> arp;                         // semitone offsets
  bool arpLoop = false;
  double slideSemis = 0, slideTime = 0;  // starts this far off pitch, glides to it
  double freqStart = 0, freqEnd = 0;     // Hz; for an instrument 0 means "the note's pitch"
  double gate = 0.9;                     // instruments: share of a note's length before release
};

// One note of a track, in beats from the loop start.
struct Event {
  double start = 0;
  double beats = 0;
  int midi = -1;  // -1: a hit at the instrument's own pitch
  int instrument = 0;
};

struct Parsed {
  SoundHeader header;
  bool music = false;
  std::vector<Tone> tones;  // effect voices or track instruments
  double tempo = 0;         // beats per minute
  double beats = 0;         // loop length
  std::vector<Event> events;

  double seconds() const {
    if (music) return tempo > 0 ? beats * 60.0 / tempo : 0;
    double end = 0;
    for (const Tone& t : tones) end = std::max(end, t.delay + t.attack + t.decay + t.hold + t.release);
    return end;
  }
};

// ---------------------------------------------------------------------------
// Parsing

// Note bodies are tokenised when read: durations are resolved here, because a
// note without a length takes the length of the note before it, as written.
struct Item {
  enum Type { Note, Hit, Rest, Tie, Open, Close, Ref, Instrument } type = Note;
  int line = 0;
  int midi = 0;
  double beats = 1;
  int count = 0;            // Close: how many times the group plays
  std::size_t partner = 0;  // Open/Close: the index of the matching bracket
  int transpose = 0;        // Ref
  std::string name;         // Ref, Instrument
};

struct Body {
  std::vector<Item> items;
  std::vector<std::size_t> openBrackets;  // unmatched so far
  double lastBeats = 1;                   // a quarter note until a length is given
  int line = 0;                           // where it was declared
};

class Parser {
 public:
  Parser(const std::string& fileName, std::string* error) : file_(fileName), error_(error) {}

  bool parse(std::string_view source, bool music, Parsed& out) {
    out = Parsed{};
    out.music = music;
    int lastLine = 1;
    for (const text::Line& raw : text::lines(source)) {
      lastLine = raw.number;
      std::string_view line = text::stripComment(raw.text);
      if (line.empty()) continue;
      auto w = text::words(line);
      bool ok = music ? trackLine(raw.number, w, out) : effectLine(raw.number, w, out);
      if (!ok) return false;
    }
    return music ? finishTrack(lastLine, out) : finishEffect(lastLine, out);
  }

 private:
  const std::string& file_;
  std::string* error_;
  bool headerClosed_ = false;

  // Track state while reading.
  enum class Block { None, Instrument, Pattern, Channel } block_ = Block::None;
  std::map<std::string, int, std::less<>> instrumentIndex_;
  std::map<std::string, Body, std::less<>> patterns_;
  struct Channel {
    std::string instrument;
    Body body;
  };
  std::vector<Channel> channels_;
  Body* body_ = nullptr;
  int tempoLine_ = 0;

  bool fail(int line, const std::string& problem) {
    if (error_) *error_ = text::at(file_, line, problem);
    return false;
  }

  bool number(int line, std::string_view word, std::string_view what, double lo, double hi, double& out) {
    double v = 0;
    if (!toReal(word, v)) return fail(line, "bad number " + inQuotes(word) + " for " + std::string(what));
    if (v < lo || v > hi) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s must be between %g and %g, got %g", std::string(what).c_str(), lo, hi, v);
      return fail(line, buf);
    }
    out = v;
    return true;
  }

  bool argCount(int line, const std::vector<std::string_view>& w, std::size_t lo, std::size_t hi) {
    std::size_t n = w.size() - 1;
    if (n >= lo && n <= hi) return true;
    std::string want = lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    return fail(line, inQuotes(w[0]) + " takes " + want + (hi == 1 && lo == 1 ? " value" : " values") + ", got " +
                          std::to_string(n));
  }

  // group / volume: only before the first voice or instrument.
  std::optional<bool> headerLine(int line, const std::vector<std::string_view>& w, SoundHeader& h) {
    if (w[0] != "group" && w[0] != "volume") return std::nullopt;
    if (headerClosed_)
      return fail(line, inQuotes(w[0]) + " belongs in the header, before the first voice or instrument");
    if (!argCount(line, w, 1, 1)) return false;
    if (w[0] == "group") {
      double g = 0;
      if (!number(line, w[1], "group", 0, 99, g)) return false;
      if (g != std::floor(g)) return fail(line, "group must be a whole number, got " + std::string(w[1]));
      h.group = static_cast<int>(g);
      return true;
    }
    return number(line, w[1], "volume", 0, 1, h.volume);
  }

  // A tone parameter line. nullopt: the word is not a tone parameter.
  std::optional<bool> toneLine(int line, const std::vector<std::string_view>& w, Tone& t, bool effect) {
    std::string_view key = w[0];
    auto seconds = [&](double& field) { return argCount(line, w, 1, 1) && number(line, w[1], key, 0, 10, field); };
    if (key == "wave") {
      if (!argCount(line, w, 1, 1)) return false;
      static const std::map<std::string_view, Wave> names = {{"square", Wave::Square},
                                                             {"triangle", Wave::Triangle},
                                                             {"saw", Wave::Saw},
                                                             {"sine", Wave::Sine},
                                                             {"noise", Wave::Noise}};
      auto it = names.find(w[1]);
      if (it == names.end())
        return fail(line, "unknown wave " + inQuotes(w[1]) + " (square, triangle, saw, sine or noise)");
      t.wave = it->second;
      return true;
    }
    if (key == "duty") return argCount(line, w, 1, 1) && number(line, w[1], "duty", 0.01, 0.99, t.duty);
    if (key == "pwm")
      return argCount(line, w, 2, 2) && number(line, w[1], "pwm rate", 0, 50, t.pwmRate) &&
             number(line, w[2], "pwm depth", 0, 0.49, t.pwmDepth);
    if (key == "attack") return seconds(t.attack);
    if (key == "decay") return seconds(t.decay);
    if (key == "release") return seconds(t.release);
    if (key == "sustain") return argCount(line, w, 1, 1) && number(line, w[1], "sustain", 0, 1, t.sustain);
    if (key == "gain") return argCount(line, w, 1, 1) && number(line, w[1], "gain", 0, 4, t.gain);
    if (key == "vibrato") {
      if (!argCount(line, w, 2, 3)) return false;
      if (!number(line, w[1], "vibrato rate", 0, 50, t.vibRate)) return false;
      if (!number(line, w[2], "vibrato depth", 0, 12, t.vibDepth)) return false;
      return w.size() < 4 || number(line, w[3], "vibrato delay", 0, 10, t.vibDelay);
    }
    if (key == "arpeggio") {
      if (w.size() < 3) return fail(line, "'arpeggio' takes a step time and at least one semitone offset");
      if (!number(line, w[1], "arpeggio step", 0.001, 10, t.arpStep)) return false;
      t.arp.clear();
      t.arpLoop = false;
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "loop" && i + 1 == w.size() && i > 2) {
          t.arpLoop = true;
          break;
        }
        double semis = 0;
        if (!number(line, w[i], "arpeggio offset", -48, 48, semis)) return false;
        t.arp.push_back(semis);
      }
      return true;
    }
    if (key == "slide")
      return argCount(line, w, 2, 2) && number(line, w[1], "slide semitones", -48, 48, t.slideSemis) &&
             number(line, w[2], "slide time", 0, 10, t.slideTime);
    if (key == "freq") {
      if (!argCount(line, w, 1, 2)) return false;
      if (!number(line, w[1], "freq", 1, 24000, t.freqStart)) return false;
      t.freqEnd = t.freqStart;
      return w.size() < 3 || number(line, w[2], "freq", 1, 24000, t.freqEnd);
    }
    if (key == "hold" || key == "delay") {
      if (!effect)
        return fail(line, inQuotes(key) + " is for sound effects; a note's length decides how long it holds");
      return seconds(key == "hold" ? t.hold : t.delay);
    }
    if (key == "gate") {
      if (effect) return fail(line, "'gate' is for music instruments; an effect voice uses 'hold'");
      return argCount(line, w, 1, 1) && number(line, w[1], "gate", 0.01, 1, t.gate);
    }
    return std::nullopt;
  }

  // ---- effects ----

  bool effectLine(int line, const std::vector<std::string_view>& w, Parsed& out) {
    if (auto header = headerLine(line, w, out.header)) return *header;
    if (w[0] == "voice") {
      if (!argCount(line, w, 0, 0)) return false;
      headerClosed_ = true;
      out.tones.emplace_back();
      return true;
    }
    // Parameters before the first `voice` line start the first voice.
    Tone scratch;
    Tone& t = out.tones.empty() ? scratch : out.tones.back();
    auto r = toneLine(line, w, t, true);
    if (!r) return fail(line, "unknown directive " + inQuotes(w[0]));
    if (*r && out.tones.empty()) out.tones.push_back(scratch);
    headerClosed_ = true;
    return *r;
  }

  bool finishEffect(int lastLine, Parsed& out) {
    if (out.tones.empty()) return fail(lastLine, "no voice: an effect needs at least a wave or a freq");
    for (Tone& t : out.tones) {
      if (t.freqStart <= 0) t.freqStart = t.freqEnd = 440;
      t.attack = std::max(t.attack, kMinEdge);
      t.release = std::max(t.release, kMinEdge);
    }
    if (out.seconds() > kMaxEffectSeconds) return fail(lastLine, "the effect is longer than 10 seconds");
    return true;
  }

  // ---- tracks ----

  bool trackLine(int line, const std::vector<std::string_view>& w, Parsed& out) {
    char first = w[0][0];
    bool directive = first >= 'a' && first <= 'z';
    if (!directive) {
      if (!body_) return fail(line, "notes outside a pattern or channel");
      return bodyLine(line, w, *body_);
    }
    if (auto header = headerLine(line, w, out.header)) return *header;
    std::string_view key = w[0];
    if (key == "tempo") {
      if (tempoLine_) return fail(line, "tempo is already set on line " + std::to_string(tempoLine_));
      tempoLine_ = line;
      return argCount(line, w, 1, 1) && number(line, w[1], "tempo", 20, 400, out.tempo);
    }
    if (key == "instrument" || key == "pattern" || key == "channel") {
      if (!closeBody()) return false;
      headerClosed_ = true;
      if (!argCount(line, w, 1, 1)) return false;
      std::string name(w[1]);
      if (key == "instrument") {
        if (instrumentIndex_.count(name)) return fail(line, "instrument " + inQuotes(name) + " is defined twice");
        instrumentIndex_[name] = static_cast<int>(out.tones.size());
        out.tones.emplace_back();
        block_ = Block::Instrument;
        body_ = nullptr;
      } else if (key == "pattern") {
        if (patterns_.count(name)) return fail(line, "pattern " + inQuotes(name) + " is defined twice");
        body_ = &patterns_[name];
        body_->line = line;
        block_ = Block::Pattern;
      } else {
        channels_.push_back({name, Body{}});
        body_ = &channels_.back().body;
        body_->line = line;
        block_ = Block::Channel;
      }
      return true;
    }
    Tone scratch;
    auto r = toneLine(line, w, block_ == Block::Instrument ? out.tones.back() : scratch, false);
    if (!r) return fail(line, "unknown directive " + inQuotes(key));
    if (*r && block_ != Block::Instrument) return fail(line, inQuotes(key) + " outside an instrument");
    return *r;
  }

  // The body just finished must have closed all its brackets.
  bool closeBody() {
    if (body_ && !body_->openBrackets.empty())
      return fail(body_->items[body_->openBrackets.back()].line, "'[' is never closed");
    return true;
  }

  static std::optional<int> noteNumber(std::string_view w) {
    // C4, C#4, Db4 ... octaves 0 to 9; A4 is MIDI note 69 (440 Hz).
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (w.size() < 2 || w.size() > 3 || w[0] < 'A' || w[0] > 'G') return std::nullopt;
    int semis = kSemitone[w[0] - 'A'];
    std::size_t i = 1;
    if (w.size() == 3) {
      if (w[1] == '#')
        ++semis;
      else if (w[1] == 'b')
        --semis;
      else
        return std::nullopt;
      i = 2;
    }
    if (w[i] < '0' || w[i] > '9') return std::nullopt;
    return 12 * (w[i] - '0' + 1) + semis;
  }

  // A length: N is 4/N beats (4 a quarter note, 8 an eighth), a trailing dot
  // adds half again.
  static std::optional<double> length(std::string_view w) {
    bool dotted = !w.empty() && w.back() == '.';
    if (dotted) w.remove_suffix(1);
    int n = 0;
    if (!toInt(w, n) || n < 1 || n > 64) return std::nullopt;
    return 4.0 / n * (dotted ? 1.5 : 1.0);
  }

  bool bodyLine(int line, const std::vector<std::string_view>& w, Body& body) {
    auto& items = body.items;
    for (std::string_view word : w) {
      Item it;
      it.line = line;
      char c = word[0];
      if (c >= '0' && c <= '9') {
        auto beats = length(word);
        if (!beats) return fail(line, "bad length " + inQuotes(word) + " (1, 2, 4, 8, 16 ..., a dot adds half)");
        bool takesLength = !items.empty() && (items.back().type == Item::Note || items.back().type == Item::Hit ||
                                              items.back().type == Item::Rest || items.back().type == Item::Tie);
        if (!takesLength) return fail(line, "length " + inQuotes(word) + " follows no note, rest or tie");
        items.back().beats = body.lastBeats = *beats;
        continue;
      }
      if (auto midi = noteNumber(word)) {
        it.type = Item::Note;
        it.midi = *midi;
      } else if (word == "*") {
        it.type = Item::Hit;
      } else if (word == "-") {
        it.type = Item::Rest;
      } else if (word == "~") {
        it.type = Item::Tie;
      } else if (word == "[") {
        it.type = Item::Open;
        if (body.openBrackets.size() >= kMaxNesting) return fail(line, "brackets nest too deeply");
        body.openBrackets.push_back(items.size());
      } else if (c == ']') {
        it.type = Item::Close;
        if (!toInt(word.substr(1), it.count) || it.count < 1 || it.count > 256)
          return fail(line, "bad repeat " + inQuotes(word) + ": write ]N with N from 1 to 256");
        if (body.openBrackets.empty()) return fail(line, inQuotes(word) + " closes no '['");
        it.partner = body.openBrackets.back();
        items[it.partner].partner = items.size();
        body.openBrackets.pop_back();
      } else if (c == '@') {
        it.type = Item::Ref;
        std::string_view name = word.substr(1);
        auto sign = name.find_first_of("+-");
        if (sign != std::string_view::npos) {
          if (!toInt(name.substr(sign + (name[sign] == '+' ? 1 : 0)), it.transpose) || it.transpose < -48 ||
              it.transpose > 48)
            return fail(line, "bad transposition in " + inQuotes(word) + ": write @name+N or @name-N");
          name = name.substr(0, sign);
        }
        if (name.empty()) return fail(line, inQuotes(word) + " names no pattern");
        it.name = name;
      } else if (c == '%') {
        it.type = Item::Instrument;
        it.name = word.substr(1);
        if (it.name.empty()) return fail(line, "'%' names no instrument");
      } else {
        return fail(line, "bad note " + inQuotes(word));
      }
      it.beats = body.lastBeats;
      items.push_back(std::move(it));
    }
    return true;
  }

  struct Expansion {
    std::vector<Event> events;
    double beat = 0;
    int instrument = 0;
    std::size_t steps = 0;
  };

  bool expand(const Body& body, std::size_t from, std::size_t to, int transpose, int depth, Expansion& x) {
    for (std::size_t i = from; i < to; ++i) {
      const Item& it = body.items[i];
      // Repeats of things that take no time (instrument changes, empty
      // groups) could run for ever without making the track longer.
      if (++x.steps > kMaxSteps) return fail(it.line, "the track is too long");
      switch (it.type) {
        case Item::Note:
        case Item::Hit: {
          int midi = it.type == Item::Hit ? -1 : it.midi + transpose;
          if (it.type == Item::Note && (midi < 0 || midi > 127))
            return fail(it.line, "a transposed note falls outside the playable range");
          x.events.push_back({x.beat, it.beats, midi, x.instrument});
          x.beat += it.beats;
          break;
        }
        case Item::Rest:
          x.beat += it.beats;
          break;
        case Item::Tie:
          if (x.events.empty() || std::fabs(x.events.back().start + x.events.back().beats - x.beat) > 1e-9)
            return fail(it.line, "'~' follows no note to lengthen");
          x.events.back().beats += it.beats;
          x.beat += it.beats;
          break;
        case Item::Open:
          for (int n = 0; n < body.items[it.partner].count; ++n)
            if (!expand(body, i + 1, it.partner, transpose, depth, x)) return false;
          i = it.partner;
          break;
        case Item::Close:
          break;  // reached only through its Open
        case Item::Ref: {
          auto p = patterns_.find(it.name);
          if (p == patterns_.end()) return fail(it.line, "unknown pattern " + inQuotes(it.name));
          if (static_cast<std::size_t>(depth) >= kMaxNesting)
            return fail(it.line, "patterns nest too deeply (does one play itself?)");
          if (!expand(p->second, 0, p->second.items.size(), transpose + it.transpose, depth + 1, x)) return false;
          break;
        }
        case Item::Instrument: {
          auto ins = instrumentIndex_.find(it.name);
          if (ins == instrumentIndex_.end()) return fail(it.line, "unknown instrument " + inQuotes(it.name));
          x.instrument = ins->second;
          break;
        }
      }
      if (x.events.size() > kMaxEvents || x.beat > kMaxTrackBeats) return fail(it.line, "the track is too long");
    }
    return true;
  }

  bool finishTrack(int lastLine, Parsed& out) {
    if (!closeBody()) return false;
    for (const auto& [name, pattern] : patterns_)
      if (!pattern.openBrackets.empty())
        return fail(pattern.items[pattern.openBrackets.back()].line, "'[' is never closed");
    if (!tempoLine_) return fail(lastLine, "no tempo: a track needs 'tempo BEATS_PER_MINUTE'");
    if (channels_.empty()) return fail(lastLine, "no channel: a track needs at least one 'channel INSTRUMENT'");
    for (Tone& t : out.tones) {
      t.attack = std::max(t.attack, kMinEdge);
      t.release = std::max(t.release, kMinEdge);
    }

    // Expand every channel, then repeat the shorter ones to fill the loop.
    std::vector<Expansion> expanded;
    for (const Channel& ch : channels_) {
      auto ins = instrumentIndex_.find(ch.instrument);
      if (ins == instrumentIndex_.end()) return fail(ch.body.line, "unknown instrument " + inQuotes(ch.instrument));
      Expansion x;
      x.instrument = ins->second;
      if (!expand(ch.body, 0, ch.body.items.size(), 0, 0, x)) return false;
      if (x.beat <= 0) return fail(ch.body.line, "the channel plays nothing");
      expanded.push_back(std::move(x));
    }
    double loop = 0;
    for (const Expansion& x : expanded) loop = std::max(loop, x.beat);
    if (std::fabs(loop - std::round(loop)) > 1e-6) {
      char buf[120];
      std::snprintf(buf, sizeof buf, "the track is %g beats long; a loop must be a whole number of beats", loop);
      return fail(channels_.front().body.line, buf);
    }
    loop = std::round(loop);
    for (std::size_t c = 0; c < expanded.size(); ++c) {
      const Expansion& x = expanded[c];
      double repeats = loop / x.beat;
      if (std::fabs(repeats - std::round(repeats)) > 1e-6) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "the channel is %g beats long, which does not divide the %g-beat loop", x.beat,
                      loop);
        return fail(channels_[c].body.line, buf);
      }
      for (int r = 0; r < static_cast<int>(std::round(repeats)); ++r)
        for (Event e : x.events) {
          e.start += r * x.beat;
          out.events.push_back(e);
        }
      if (out.events.size() > kMaxEvents) return fail(channels_[c].body.line, "the track is too long");
    }
    out.beats = loop;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Rendering

struct SineTable {
  static constexpr int kSize = 2048;
  std::array<float, kSize> v{};
  SineTable() {
    for (int i = 0; i < kSize; ++i) v[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / kSize));
  }
  float operator()(double phase) const { return v[static_cast<int>(phase * kSize) & (kSize - 1)]; }
};

const SineTable& sineTable() {
  static const SineTable table;
  return table;
}

// Fast repeatable noise (xorshift32), values in [-1, 1].
struct Noise {
  std::uint32_t state;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967295.0f) - 1.0f;
  }
};

// One sounding of a tone: from `first` for `gate` seconds at its envelope,
// then `release` seconds fading to zero.
struct Strike {
  std::size_t first = 0;
  double gate = 0;
  double release = 0;
  double f0 = 440, f1 = 440;  // base pitch at the start and the end of the sounding (a sweep)
  std::uint32_t seed = 1;
};

// The envelope before the release: attack up to 1, decay to the sustain level.
double envelope(const Tone& t, double time) {
  if (time < t.attack) return time / t.attack;
  double u = (time - t.attack) / std::max(t.decay, 1e-9);
  if (u >= 1) return t.sustain;
  return t.sustain + (1 - t.sustain) * (1 - u) * (1 - u);
}

// The correction that rounds off a waveform's jump at phase 0 over one
// sample either side (polyBLEP), so squares and saws do not alias into a
// hiss of false high tones.
double blep(double phase, double inc) {
  if (phase < inc) {
    double t = phase / inc;
    return t + t - t * t - 1;
  }
  if (phase > 1 - inc) {
    double t = (phase - 1) / inc;
    return t * t + t + t + 1;
  }
  return 0;
}

// Adds `count` samples of one waveform to out, the level moving linearly
// from `level` by `step` a sample. Returns the phase reached.
template <class Wave>
double oscillate(float* out, std::size_t count, double phase, double inc, float level, float step, Wave wave) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] += level * wave(phase);
    level += step;
    phase += inc;
    if (phase >= 1) phase -= 1;
  }
  return phase;
}

void strike(const Tone& t, const Strike& s, int sampleRate, std::vector<float>& out) {
  const double sr = sampleRate;
  const double total = s.gate + s.release;
  const std::size_t count = static_cast<std::size_t>(std::llround(total * sr));
  if (s.first >= out.size()) return;
  const std::size_t end = std::min(out.size(), s.first + count);
  const double gateLevel = envelope(t, s.gate);
  const double sweep = s.f1 / s.f0;
  const SineTable& sine = sineTable();
  Noise noise{s.seed * 2654435761u + 12345u};
  float held = noise.next();
  double phase = 0;

  // The level at a time into the sounding: the envelope, then the release.
  auto levelAt = [&](double at) {
    if (at < s.gate) return envelope(t, at) * t.gain;
    double u = std::min(1.0, (at - s.gate) / s.release);
    return gateLevel * (1 - u) * (1 - u) * t.gain;
  };

  // Pitch, duty and level are worked out once a block (under a millisecond);
  // within a block the level moves in a straight line and only the waveform
  // is computed per sample.
  constexpr std::size_t kBlock = 32;
  for (std::size_t b = s.first; b < end; b += kBlock) {
    const std::size_t n = std::min(end, b + kBlock) - b;
    const double time = static_cast<double>(b - s.first) / sr;
    double semis = 0;
    if (t.arpStep > 0 && !t.arp.empty()) {
      auto step = static_cast<std::size_t>(time / t.arpStep);
      semis += t.arp[t.arpLoop ? step % t.arp.size() : std::min(step, t.arp.size() - 1)];
    }
    if (t.slideTime > 0 && time < t.slideTime) semis += t.slideSemis * (1 - time / t.slideTime);
    if (t.vibDepth > 0 && time > t.vibDelay) semis += t.vibDepth * sine((time - t.vibDelay) * t.vibRate);
    double freq = sweep == 1 ? s.f0 : s.f0 * std::pow(sweep, total > 0 ? time / total : 0);
    if (semis != 0) freq *= std::exp2(semis / 12);
    const double inc = std::min(freq / sr, 1.0);
    double duty = t.duty;
    if (t.pwmDepth > 0) duty = std::clamp(duty + t.pwmDepth * sine(time * t.pwmRate), 0.02, 0.98);

    // The last block of a sounding ends exactly at zero.
    const double endTime = static_cast<double>(b + n - s.first) / sr;
    const auto level = static_cast<float>(levelAt(time));
    const auto step = static_cast<float>((levelAt(b + n >= end ? total : endTime) - level) / static_cast<double>(n));
    float* dst = out.data() + b;
    switch (t.wave) {
      case Wave::Square:
        phase = oscillate(dst, n, phase, inc, level, step, [duty, inc](double p) {
          double v = p < duty ? 1.0 : -1.0;
          double q = p - duty;
          v += blep(p, inc) - blep(q < 0 ? q + 1 : q, inc);
          return static_cast<float>(v);
        });
        break;
      case Wave::Triangle:
        phase = oscillate(dst, n, phase, inc, level, step,
                          [](double p) { return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p); });
        break;
      case Wave::Saw:
        phase = oscillate(dst, n, phase, inc, level, step,
                          [inc](double p) { return static_cast<float>(2 * p - 1 - blep(p, inc)); });
        break;
      case Wave::Sine:
        phase = oscillate(dst, n, phase, inc, level, step, [&sine](double p) { return sine(p); });
        break;
      case Wave::Noise: {
        // Sample and hold: a fresh random value every cycle of the pitch.
        float lv = level;
        for (std::size_t i = 0; i < n; ++i) {
          dst[i] += lv * held;
          lv += step;
          phase += inc;
          if (phase >= 1) {
            phase -= 1;
            held = noise.next();
          }
        }
        break;
      }
    }
  }
}

void renderEffect(const Parsed& p, int sampleRate, std::vector<float>& mix) {
  mix.assign(static_cast<std::size_t>(std::ceil(p.seconds() * sampleRate)) + 1, 0.0f);
  std::uint32_t seed = 1;
  for (const Tone& t : p.tones) {
    Strike s;
    s.first = static_cast<std::size_t>(std::llround(t.delay * sampleRate));
    s.gate = t.attack + t.decay + t.hold;
    s.release = t.release;
    s.f0 = t.freqStart;
    s.f1 = t.freqEnd;
    s.seed = seed++;
    strike(t, s, sampleRate, mix);
  }
}

void renderTrack(const Parsed& p, int sampleRate, std::vector<float>& mix) {
  const double secondsPerBeat = 60.0 / p.tempo;
  const auto loopSamples = static_cast<std::size_t>(std::llround(p.beats * secondsPerBeat * sampleRate));
  mix.assign(loopSamples, 0.0f);
  std::uint32_t seed = 1;
  for (const Event& e : p.events) {
    const Tone& t = p.tones[static_cast<std::size_t>(e.instrument)];
    Strike s;
    s.first = static_cast<std::size_t>(std::llround(e.start * secondsPerBeat * sampleRate));
    if (s.first >= loopSamples) continue;
    s.gate = e.beats * secondsPerBeat * t.gate;
    s.release = t.release;
    // A note must have faded out by the loop's end, so the loop restarts from
    // silence: the last notes give up first their hold, then their tail.
    const double left = static_cast<double>(loopSamples - s.first) / sampleRate;
    if (s.gate + s.release > left) {
      s.release = std::min(s.release, left);
      s.gate = std::max(0.0, left - s.release);
    }
    if (t.freqStart > 0) {
      s.f0 = t.freqStart;
      s.f1 = t.freqEnd;
    } else {
      double f = e.midi < 0 ? 440.0 : 440.0 * std::exp2((e.midi - 69) / 12.0);
      s.f0 = s.f1 = f;
    }
    s.seed = seed++;
    strike(t, s, sampleRate, mix);
  }
}

bool parseSource(const Sound& s, Parsed& p) {
  std::string ignored;
  return Parser(s.file.empty() ? s.name : s.file, &ignored).parse(s.source, s.music, p);
}

}  // namespace

bool checkSoundSource(std::string_view source, bool music, const std::string& fileName, SoundHeader& header,
                      std::string* error) {
  Parsed p;
  if (!Parser(fileName, error).parse(source, music, p)) return false;
  header = p.header;
  return true;
}

Real soundSeconds(const Sound& s) {
  Parsed p;
  return parseSource(s, p) ? p.seconds() : 0;
}

std::vector<std::int16_t> renderSound(const Sound& s, int sampleRate) {
  Parsed p;
  if (sampleRate < 1000 || sampleRate > 192000 || !parseSource(s, p)) return {};
  std::vector<float> mix;
  if (p.music)
    renderTrack(p, sampleRate, mix);
  else
    renderEffect(p, sampleRate, mix);

  float peak = 0;
  for (float v : mix) peak = std::max(peak, std::fabs(v));
  const double scale = peak > 0 ? kPeak * p.header.volume / peak : 0;
  std::vector<std::int16_t> samples(mix.size());
  const auto gain = static_cast<float>(scale * 32767);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    float v = std::clamp(mix[i] * gain, -32767.0f, 32767.0f);
    samples[i] = static_cast<std::int16_t>(v < 0 ? v - 0.5f : v + 0.5f);  // rounded to the nearest
  }
  return samples;
}

}  // namespace eng
