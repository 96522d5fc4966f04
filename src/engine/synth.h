// The chiptune synthesizer: turns the text of a .sound (a short effect) or a
// .music (a looping track) into samples. assets/README.md describes both
// formats. Sources are checked when the assets load; audio is rendered only
// when a backend asks for it, so start-up stays quick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/types.h"

namespace eng {

// What the header of a sound source says.
struct SoundHeader {
  int group = 0;    // audio group (`group N`)
  Real volume = 1;  // loudness of the whole sound, 0 to 1 (`volume V`)
};

// Checks a whole source (every directive, note and pattern) and reads its
// header. `music` picks the track format over the effect format. On a fault,
// returns false with one line "fileName:line: problem" in *error.
bool checkSoundSource(std::string_view text, bool music, const std::string& fileName, SoundHeader& header,
                      std::string* error);

// Renders a sound: mono, 16-bit, at sampleRate samples per second. An effect
// runs until its last voice has faded out; a track is exactly one loop, a
// whole number of beats, starting and ending at silence so that it repeats
// without a click. The result is normalised so that its loudest sample is
// 0.9 * volume of full scale: the file's `volume` is already applied and a
// backend plays the samples as they are. An invalid source or a sample rate
// outside 1000..192000 renders nothing (an empty vector).
std::vector<std::int16_t> renderSound(const Sound& s, int sampleRate);

// How long renderSound's result lasts, in seconds, without rendering it
// (for a track: one loop). 0 for an invalid source.
Real soundSeconds(const Sound& s);

}  // namespace eng
