#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "engine/assets.h"
#include "engine/synth.h"

namespace plat {

namespace {

void put16(std::vector<Uint8>& out, unsigned v) {
  out.push_back(static_cast<Uint8>(v & 0xff));
  out.push_back(static_cast<Uint8>((v >> 8) & 0xff));
}

void put32(std::vector<Uint8>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A mono 16-bit PCM WAV file in memory, so the mixer converts it to whatever
// format the device ended up with.
std::vector<Uint8> wavFile(const std::vector<std::int16_t>& samples, int rate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<Uint8> out;
  out.reserve(44 + dataBytes);
  for (char c : {'R', 'I', 'F', 'F'}) out.push_back(static_cast<Uint8>(c));
  put32(out, 36 + dataBytes);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back(static_cast<Uint8>(c));
  put32(out, 16);  // fmt chunk size
  put16(out, 1);   // PCM
  put16(out, 1);   // mono
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  put16(out, 2);                                     // bytes per sample frame
  put16(out, 16);                                    // bits per sample
  for (char c : {'d', 'a', 't', 'a'}) out.push_back(static_cast<Uint8>(c));
  put32(out, dataBytes);
  for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

// Where a sound came from, for a warning line.
std::string where(const eng::Sound& s) { return s.file.empty() ? "(built in)" : s.file; }

}  // namespace

SdlAudio::SdlAudio() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "warning: no sound: cannot start SDL audio: %s\n", SDL_GetError());
      return;
    }
    ownSubsystem_ = true;
  }
  if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "warning: no sound: cannot open the audio device: %s\n", Mix_GetError());
    if (ownSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownSubsystem_ = false;
    return;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels) != 0 && frequency > 0) frequency_ = frequency;
  const int total = Mix_AllocateChannels(SoundChannels::kMusicChannels + SoundChannels::kEffectChannels);
  Mix_ReserveChannels(SoundChannels::kMusicChannels);  // Mix_PlayChannel(-1, ...) never picks a music channel
  channels_ = SoundChannels(total);
  open_ = true;
}

SdlAudio::~SdlAudio() {
  if (open_) {
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_) {
      if (c) Mix_FreeChunk(c);
    }
    Mix_CloseAudio();
  }
  if (ownSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(eng::SoundId s) {
  const eng::Sound* sound = eng::assets().sound(s);
  if (!sound) return nullptr;
  const auto i = static_cast<std::size_t>(s);
  if (i >= chunks_.size()) {
    chunks_.resize(i + 1, nullptr);
    loads_.resize(i + 1, Load::NotYet);
  }
  if (loads_[i] != Load::NotYet) return chunks_[i];

  loads_[i] = Load::Failed;
  const std::vector<std::int16_t> samples = eng::renderSound(*sound, frequency_);
  if (samples.empty()) {
    std::fprintf(stderr, "warning: %s: sound %s renders no samples; it stays silent\n", where(*sound).c_str(),
                 sound->name.c_str());
    return nullptr;
  }
  const std::vector<Uint8> wav = wavFile(samples, frequency_);
  Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!c) {
    std::fprintf(stderr, "warning: %s: the mixer refuses sound %s: %s\n", where(*sound).c_str(), sound->name.c_str(),
                 Mix_GetError());
    return nullptr;
  }
  // The synthesiser has already applied the sound's volume: play it as is.
  chunks_[i] = c;
  loads_[i] = Load::Ready;
  return c;
}

void SdlAudio::loadAll() {
  if (!open_) return;
  const auto count = static_cast<eng::SoundId>(eng::assets().sounds().size());
  for (eng::SoundId s = 0; s < count; ++s) chunk(s);
}

void SdlAudio::setMuted(bool muted) {
  muted_ = muted;
  if (open_) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

bool SdlAudio::busy(int channel) const { return Mix_Playing(channel) != 0; }  // paused counts as busy

int SdlAudio::channelsPlaying(eng::SoundId s) const {
  if (!open_) return 0;
  int n = 0;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    if (channels_[ch].sound == s && busy(ch)) ++n;
  }
  return n;
}

void SdlAudio::playSound(eng::SoundId s, int priority, bool loop) {
  if (!open_) return;
  Mix_Chunk* c = chunk(s);
  if (!c) return;
  const eng::Sound* sound = eng::assets().sound(s);
  const int ch = channels_.pick(sound->music, priority, [this](int channel) { return busy(channel); });
  if (ch < 0) return;  // every channel holds something at least as important
  Mix_HaltChannel(ch);
  if (Mix_PlayChannel(ch, c, loop ? -1 : 0) < 0) return;
  channels_.started(ch, s, priority);
}

void SdlAudio::stopSound(eng::SoundId s) {
  if (!open_) return;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    if (channels_[ch].sound == s) Mix_HaltChannel(ch);
  }
}

void SdlAudio::stopAllSounds() {
  if (open_) Mix_HaltChannel(-1);
}

void SdlAudio::pauseAllSounds() {
  if (open_) Mix_Pause(-1);
}

void SdlAudio::resumeAllSounds() {
  if (open_) Mix_Resume(-1);
}

void SdlAudio::holdAll(bool on) {
  if (!open_) return;
  if (on) {
    const int channels = Mix_AllocateChannels(-1);
    for (int ch = 0; ch < channels; ++ch) {
      if (Mix_Playing(ch) && !Mix_Paused(ch)) {
        Mix_Pause(ch);
        held_.push_back(ch);
      }
    }
    return;
  }
  for (int ch : held_) Mix_Resume(ch);
  held_.clear();
}

// Sounds are rendered on first play, so there is nothing to load ahead.
void SdlAudio::loadAudioGroup(int) {}

void SdlAudio::stopAudioGroup(int group) {
  if (!open_) return;
  for (int ch = 0; ch < channels_.size(); ++ch) {
    const eng::Sound* sound = eng::assets().sound(channels_[ch].sound);
    if (sound && sound->group == group) Mix_HaltChannel(ch);
  }
}

}  // namespace plat
