// Reading the game's assets from their text sources (assets/README.md
// describes every format). A missing or malformed file stops loading with one
// line naming the file, the line and the problem:
//   assets/sprites/sShard.sprite:7: row is 15 pixels wide, expected 16
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/types.h"

namespace eng {

// Clears `into` and loads every sprites/*.sprite, fonts/*.font,
// sounds/*.sound, music/*.music, paths/*.path and rooms/*.json under dir,
// each folder in file-name order so that ids are the same at every start.
// The asset's name is its file name without the extension. Sounds are only
// checked here, never rendered (see synth.h).
bool loadAssets(const std::string& dir, Assets& into, std::string* error);

// Parse one file's text. fileName is used for the asset's name (its stem)
// and in error lines; for parseSound its extension also picks the format:
// ".music" is a looping track, anything else a sound effect.
bool parseSprite(const std::string& text, const std::string& fileName, Sprite& out, std::string* error);
bool parseFont(const std::string& text, const std::string& fileName, Font& out, std::string* error);
bool parseSound(const std::string& text, const std::string& fileName, Sound& out, std::string* error);
bool parsePath(const std::string& text, const std::string& fileName, Path& out, std::string* error);
bool parseRoom(const std::string& text, const std::string& fileName, Room& out, std::string* error);

// Small helpers shared by the text formats.
namespace text {

struct Line {
  int number = 0;         // 1-based
  std::string_view text;  // without the line break
};

// Every line of a text, numbered; "\r\n" endings are accepted.
std::vector<Line> lines(std::string_view text);
// A line without its comment and surrounding blanks. A comment starts at a
// '#' that begins the line or that follows a blank and is followed by a blank
// or the line's end, so colours (#87c8f0) and sharps (C#4) are not comments.
std::string_view stripComment(std::string_view line);
std::string_view trim(std::string_view s);
// The blank-separated words of a line.
std::vector<std::string_view> words(std::string_view line);
// Whole strings only: "12x" is not a number.
bool toInt(std::string_view s, int& out);
bool toReal(std::string_view s, Real& out);
// "file:line: problem"
std::string at(const std::string& fileName, int line, std::string_view problem);
// "name" from "some/dir/name.ext"
std::string stem(const std::string& fileName);

}  // namespace text

}  // namespace eng
