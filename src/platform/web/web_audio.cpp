#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "engine/assets.h"
#include "engine/synth.h"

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

bool WebAudio::load(eng::SoundId s) {
  const eng::Sound* sound = eng::assets().sound(s);
  if (!sound || s < 0) return false;
  const auto i = static_cast<std::size_t>(s);
  if (i >= loads_.size()) {
    loads_.resize(i + 1, Load::NotYet);
    lengths_.resize(i + 1, 0);
  }
  if (loads_[i] != Load::NotYet) return loads_[i] == Load::Ready;
  loads_[i] = Load::Failed;
  const std::vector<std::int16_t> samples = eng::renderSound(*sound, kFrequency);
  if (samples.empty()) {
    std::fprintf(stderr, "warning: %s: sound %s renders no samples; it stays silent\n", sound->file.c_str(),
                 sound->name.c_str());
    return false;
  }
  // The synthesiser has already applied the sound's volume: play it as is.
  sbjs_audio_load(s, samples.data(), static_cast<int>(samples.size()), kFrequency);
  lengths_[i] = static_cast<double>(samples.size()) / kFrequency;
  loads_[i] = Load::Ready;
  return true;
}

bool WebAudio::busy(int channel) const {
  const Playing& p = playing_[static_cast<std::size_t>(channel)];
  if (!p.on) return false;
  if (p.paused || p.loop) return true;
  return now() < p.startedAt + p.length - p.offset;
}

void WebAudio::halt(int channel) {
  playing_[static_cast<std::size_t>(channel)].on = false;
  sbjs_audio_halt(channel);
}

void WebAudio::playSound(eng::SoundId s, int priority, bool loop) {
  if (!load(s)) return;
  const eng::Sound* sound = eng::assets().sound(s);
  const int ch = channels_.pick(sound->music, priority, [this](int channel) { return busy(channel); });
  if (ch < 0) return;  // every channel holds something at least as important
  channels_.started(ch, s, priority);
  playing_[static_cast<std::size_t>(ch)] =
      Playing{true, loop, false, now(), 0, lengths_[static_cast<std::size_t>(s)], false};
  sbjs_audio_play(ch, s, loop ? 1 : 0);
}

void WebAudio::stopSound(eng::SoundId s) {
  for (int ch = 0; ch < channels_.size(); ++ch) {
    if (playing_[static_cast<std::size_t>(ch)].on && channels_[ch].sound == s) halt(ch);
  }
}

void WebAudio::stopAllSounds() {
  for (int ch = 0; ch < channels_.size(); ++ch) halt(ch);
}

void WebAudio::pauseAllSounds() {
  const double t = now();
  for (int ch = 0; ch < channels_.size(); ++ch) {
    Playing& p = playing_[static_cast<std::size_t>(ch)];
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

// Sounds are rendered on first play, so there is nothing to load ahead.
void WebAudio::loadAudioGroup(int) {}

void WebAudio::stopAudioGroup(int group) {
  for (int ch = 0; ch < channels_.size(); ++ch) {
    const eng::Sound* sound = eng::assets().sound(channels_[ch].sound);
    if (playing_[static_cast<std::size_t>(ch)].on && sound && sound->group == group) halt(ch);
  }
}

// The page suspends its sound; the channels' clocks stand still meanwhile.
void WebAudio::holdAll(bool on) {
  const double t = now();
  for (Playing& p : playing_) {
    if (on && p.on && !p.paused && (p.loop || t < p.startedAt + p.length - p.offset)) {
      p.offset += t - p.startedAt;
      p.paused = p.held = true;
    } else if (!on && p.held) {
      p.paused = p.held = false;
      p.startedAt = t;
    }
  }
  sbjs_audio_hold(on ? 1 : 0);
}

}  // namespace plat::web
