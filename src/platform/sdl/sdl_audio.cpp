/*
 * Plays the game's sounds through SDL_mixer. The constructor opens the device and hands the
 * mixer's channels to the ChannelAudio base; when either step fails it warns, leaves open_ false
 * and the game goes on silent. Each sound's samples are wrapped as an in-memory WAV and loaded as
 * a chunk stored under its sound id, which is what start() plays.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace plat {

namespace {

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is written as 34 12.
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
  // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44: 100 samples make 200 data
  // bytes, a size of 236 and a file of 244.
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

}  // namespace

SdlAudio::SdlAudio(const eng::Assets& sounds) : ChannelAudio(sounds) {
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
    // Cleared so that the destructor does not quit the subsystem a second time.
    ownSubsystem_ = false;
    return;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // The device may open at another rate than asked; take() labels its samples with the rate kept
  // here.
  if (Mix_QuerySpec(&frequency, &format, &channels) != 0 && frequency > 0) frequency_ = frequency;
  const int total = Mix_AllocateChannels(SoundChannels::kMusicChannels + SoundChannels::kEffectChannels);
  Mix_ReserveChannels(SoundChannels::kMusicChannels);  // Mix_PlayChannel(-1, ...) never picks a music channel
  useChannels(total);
  open_ = true;
}

SdlAudio::~SdlAudio() {
  if (open_) {
    // Channels stop before their chunks are freed, and chunks go before the mixer closes.
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_) {
      if (c) Mix_FreeChunk(c);
    }
    Mix_CloseAudio();
  }
  if (ownSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::take(eng::SoundId s, const eng::Sound& sound, const std::vector<std::int16_t>& samples) {
  const std::vector<Uint8> wav = wavFile(samples, frequency_);
  // The mixer converts into a buffer of its own, so wav may end with this call; the 1 makes it
  // close the stream too.
  Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!c) {
    std::fprintf(stderr, "warning: %s: the mixer refuses sound %s: %s\n", soundSource(sound).c_str(),
                 sound.name.c_str(), Mix_GetError());
    return false;
  }
  const auto i = static_cast<std::size_t>(s);
  // Ids skipped over stay null, which the destructor passes by.
  if (i >= chunks_.size()) chunks_.resize(i + 1, nullptr);
  chunks_[i] = c;
  return true;
}

void SdlAudio::setMuted(bool muted) {
  muted_ = muted;
  if (open_) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

bool SdlAudio::busy(int channel) const { return Mix_Playing(channel) != 0; }  // paused counts as busy

bool SdlAudio::start(int channel, eng::SoundId s, bool loop) {
  Mix_HaltChannel(channel);
  // -1 repeats without end, 0 plays once.
  return Mix_PlayChannel(channel, chunks_[static_cast<std::size_t>(s)], loop ? -1 : 0) >= 0;
}

void SdlAudio::halt(int channel) { Mix_HaltChannel(channel); }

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
      // Channels already paused are left out, so release does not wake them: with 0 paused and 1
      // playing, only 1 is held and later resumed. A repeated hold adds nothing.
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

}  // namespace plat
