#include "engine/ini_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace eng {

namespace {

constexpr std::size_t kMaxSection = 50;  // a longer section name is cut to 49 characters
constexpr std::size_t kMaxName = 50;     // so is the name a continuation line belongs to
constexpr char kStartComments[] = ";#";
constexpr char kInlineComments[] = ";";

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char* rstrip(char* s) {
  char* p = s + std::strlen(s);
  while (p > s && space(*--p)) *p = '\0';
  return s;
}

char* lskip(char* s) {
  while (*s && space(*s)) ++s;
  return s;
}

// The first of `chars` (any of them; none: only a comment ends the search)
// or the start of an inline comment, which needs whitespace before it.
char* findCharsOrComment(char* s, const char* chars) {
  bool wasSpace = false;
  while (*s && (!chars || !std::strchr(chars, *s)) && !(wasSpace && std::strchr(kInlineComments, *s))) {
    wasSpace = space(*s);
    ++s;
  }
  return s;
}

}  // namespace

int parseIni(std::string_view text, IniHandler handler, void* user, std::size_t maxLine) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::string piece;
  std::string section;
  std::string prevName;
  int lineno = 0;
  int error = 0;

  for (std::size_t at = 0; at < text.size();) {
    // The next line, its newline included; with a limit, at most maxLine - 1
    // characters of it, the rest being the next "line".
    const std::size_t newline = text.find('\n', at);
    std::size_t length = (newline == std::string_view::npos ? text.size() : newline + 1) - at;
    if (maxLine > 1 && length > maxLine - 1) length = maxLine - 1;
    piece.assign(text.substr(at, length));
    at += length;
    ++lineno;

    char* line = piece.data();
    char* start = line;
    if (lineno == 1 && piece.size() >= 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
        static_cast<unsigned char>(start[1]) == 0xBB && static_cast<unsigned char>(start[2]) == 0xBF) {
      start += 3;
    }
    start = lskip(rstrip(start));

    if (std::strchr(kStartComments, *start) && *start) {
      // A comment line.
    } else if (!prevName.empty() && *start && start > line) {
      // An indented line goes on with the previous value, as it is: a ';'
      // in it is not taken for a comment.
      rstrip(start);
      if (!handler(user, section.c_str(), prevName.c_str(), start) && !error) error = lineno;
    } else if (*start == '[') {
      char* end = findCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        section.assign(start + 1, std::min(std::strlen(start + 1), kMaxSection - 1));
        prevName.clear();
      } else if (!error) {
        error = lineno;  // no closing bracket
      }
    } else if (*start) {
      char* end = findCharsOrComment(start, "=:");
      if (*end == '=' || *end == ':') {
        *end = '\0';
        char* name = rstrip(start);
        char* value = end + 1;
        end = findCharsOrComment(value, nullptr);
        if (*end) *end = '\0';
        value = lskip(value);
        rstrip(value);
        prevName.assign(name, std::min(std::strlen(name), kMaxName - 1));
        if (!handler(user, section.c_str(), name, value) && !error) error = lineno;
      } else if (!error) {
        error = lineno;  // neither '=' nor ':'
      }
    }
  }
  return error;
}

}  // namespace eng
