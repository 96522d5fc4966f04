#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "engine/assets.h"
#include "engine/synth.h"

// The page's side of the sound: web/app.js, Module.sbHost.audio.
EM_JS(void, sbjs_audio_load, (int id, const std::int16_t* samples, int count, int rate),
      { Module.sbHost.audio.load(id, HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate); });
EM_JS(void, sbjs_audio_play, (int id, int priority, int loop, int music, int group),
      { Module.sbHost.audio.play(id, priority, !!loop, !!music, group); });
EM_JS(void, sbjs_audio_stop, (int id), { Module.sbHost.audio.stop(id); });
EM_JS(void, sbjs_audio_stop_all, (), { Module.sbHost.audio.stopAll(); });
EM_JS(void, sbjs_audio_pause_all, (), { Module.sbHost.audio.pauseAll(); });
EM_JS(void, sbjs_audio_resume_all, (), { Module.sbHost.audio.resumeAll(); });
EM_JS(void, sbjs_audio_stop_group, (int group), { Module.sbHost.audio.stopGroup(group); });
EM_JS(void, sbjs_audio_hold, (int on), { Module.sbHost.audio.hold(!!on); });

namespace plat::web {

bool WebAudio::load(eng::SoundId s) {
  const eng::Sound* sound = eng::assets().sound(s);
  if (!sound || s < 0) return false;
  const auto i = static_cast<std::size_t>(s);
  if (i >= loads_.size()) loads_.resize(i + 1, Load::NotYet);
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
  loads_[i] = Load::Ready;
  return true;
}

void WebAudio::playSound(eng::SoundId s, int priority, bool loop) {
  if (!load(s)) return;
  const eng::Sound* sound = eng::assets().sound(s);
  sbjs_audio_play(s, priority, loop ? 1 : 0, sound->music ? 1 : 0, sound->group);
}

void WebAudio::stopSound(eng::SoundId s) { sbjs_audio_stop(s); }
void WebAudio::stopAllSounds() { sbjs_audio_stop_all(); }
void WebAudio::pauseAllSounds() { sbjs_audio_pause_all(); }
void WebAudio::resumeAllSounds() { sbjs_audio_resume_all(); }
// Sounds are rendered on first play, so there is nothing to load ahead.
void WebAudio::loadAudioGroup(int) {}
void WebAudio::stopAudioGroup(int group) { sbjs_audio_stop_group(group); }
void WebAudio::holdAll(bool on) { sbjs_audio_hold(on ? 1 : 0); }

}  // namespace plat::web
