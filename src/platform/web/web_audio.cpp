/*
 * Plays sounds through the page while timing every channel here, so busy() answers from the clock
 * without asking the page's player. take() hands over a sound's samples and notes their length;
 * start() reads that length, so a sound has to be taken before it is started. Pausing and holding
 * add the time played so far to offset, and resuming sets startedAt to the present moment.
 */
#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>

// The page's side of the sound: web/app.js, Module.sbHost.audio.
EM_JS(void, sbjs_audio_load, (int id, const std::int16_t* samples, int count, int rate),
      { Module.sbHost.audio.load(id, HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate); });
EM_JS(void, sbjs_audio_play, (int channel, int id, int loop), { Module.sbHost.audio.play(channel, id, !!loop); });
EM_JS(void, sbjs_audio_halt, (int channel), { Module.sbHost.audio.halt(channel); });
EM_JS(void, sbjs_audio_pause_all, (), { Module.sbHost.audio.pauseAll(); });
EM_JS(void, sbjs_audio_resume_all, (), { Module.sbHost.audio.resumeAll(); });
EM_JS(void, sbjs_audio_hold, (int on), { Module.sbHost.audio.hold(!!on); });

namespace plat::web {

namespace {
// The page's clock (performance.now()), in seconds.
double now() { return emscripten_get_now() / 1000; }
}  // namespace

WebAudio::WebAudio(const eng::Assets& sounds)
    : ChannelAudio(sounds), playing_(static_cast<std::size_t>(channels().size())) {}

bool WebAudio::take(eng::SoundId s, const eng::Sound&, const std::vector<std::int16_t>& samples) {
  sbjs_audio_load(s, samples.data(), static_cast<int>(samples.size()), kFrequency);
  const auto i = static_cast<std::size_t>(s);
  // Ids may arrive in any order; the gaps are filled with length 0 until their sound is taken.
  if (i >= lengths_.size()) lengths_.resize(i + 1, 0);
  // At 44100 samples a second, 22050 samples last 0.5 s.
  lengths_[i] = static_cast<double>(samples.size()) / kFrequency;
  return true;
}

bool WebAudio::busy(int channel) const {
  const Playing& p = playing_[static_cast<std::size_t>(channel)];
  if (!p.on) return false;
  if (p.paused || p.loop) return true;
  // offset is what was played before startedAt. A 3 s sound with offset 1 that resumed at 10 s is
  // busy until 12 s.
  return now() < p.startedAt + p.length - p.offset;
}

bool WebAudio::start(int channel, eng::SoundId s, bool loop) {
  playing_[static_cast<std::size_t>(channel)] =
      Playing{true, loop, false, now(), 0, lengths_[static_cast<std::size_t>(s)], false};
  sbjs_audio_play(channel, s, loop ? 1 : 0);
  return true;
}

// A channel the page is not playing has nothing to halt.
void WebAudio::halt(int channel) {
  Playing& p = playing_[static_cast<std::size_t>(channel)];
  // The flag stays set after a sound runs out by itself, so halting a finished channel still
  // reaches the page.
  if (!p.on) return;
  p.on = false;
  sbjs_audio_halt(channel);
}

void WebAudio::pauseAllSounds() {
  const double t = now();
  for (int ch = 0; ch < channels().size(); ++ch) {
    Playing& p = playing_[static_cast<std::size_t>(ch)];
    // A channel already paused is skipped, or the time it stood still would be added to offset as
    // if played.
    if (!busy(ch) || p.paused) continue;
    p.offset += t - p.startedAt;
    p.paused = true;
  }
  sbjs_audio_pause_all();
}

void WebAudio::resumeAllSounds() {
  const double t = now();
  for (Playing& p : playing_) {
    if (!p.on || !p.paused) continue;
    p.paused = false;
    p.startedAt = t;
  }
  sbjs_audio_resume_all();
}

// The page suspends its sound; the channels' clocks stand still meanwhile.
void WebAudio::holdAll(bool on) {
  const double t = now();
  for (Playing& p : playing_) {
    // The same test as busy(), but with one time reading for all the channels.
    if (on && p.on && !p.paused && (p.loop || t < p.startedAt + p.length - p.offset)) {
      p.offset += t - p.startedAt;
      // held marks the channels stopped here, so letting go leaves those the game had paused
      // itself as they are.
      p.paused = p.held = true;
    } else if (!on && p.held) {
      p.paused = p.held = false;
      p.startedAt = t;
    }
  }
  sbjs_audio_hold(on ? 1 : 0);
}

}  // namespace plat::web
