#include "platform/web/core/ini_parse.h"

#include <cctype>
#include <cstring>

namespace plat::web {

namespace {

constexpr int kMaxLine = 200;    // bytes of one read, its end and the terminator included
constexpr int kMaxSection = 50;  // a longer section name is cut to 49 characters
constexpr int kMaxName = 50;     // so is the name a continuation line belongs to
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

void copyCut(char* dest, const char* src, std::size_t size) {
  std::size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
  dest[i] = '\0';
}

// The next piece of the text: up to and including a newline, at most
// kMaxLine - 1 characters.
bool readPiece(const char*& at, std::size_t& left, char* out) {
  if (left == 0) return false;
  int room = kMaxLine;
  char* o = out;
  while (room > 1 && left != 0) {
    const char c = *at++;
    --left;
    *o++ = c;
    if (c == '\n') break;
    --room;
  }
  *o = '\0';
  return true;
}

}  // namespace

int parseIniString(const char* text, IniHandler handler, void* user) {
  if (!text) return 0;
  const char* at = text;
  std::size_t left = std::strlen(text);
  char line[kMaxLine];
  char section[kMaxSection] = "";
  char prevName[kMaxName] = "";
  int lineno = 0;
  int error = 0;

  while (readPiece(at, left, line)) {
    ++lineno;
    char* start = line;
    if (lineno == 1 && static_cast<unsigned char>(start[0]) == 0xEF && static_cast<unsigned char>(start[1]) == 0xBB &&
        static_cast<unsigned char>(start[2]) == 0xBF) {
      start += 3;
    }
    start = lskip(rstrip(start));

    if (std::strchr(kStartComments, *start) && *start) {
      // A comment line.
    } else if (*prevName && *start && start > line) {
      // An indented line goes on with the previous value, as it is: a ';'
      // in it is not taken for a comment.
      rstrip(start);
      if (!handler(user, section, prevName, start) && !error) error = lineno;
    } else if (*start == '[') {
      char* end = findCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        copyCut(section, start + 1, sizeof(section));
        *prevName = '\0';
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
        copyCut(prevName, name, sizeof(prevName));
        if (!handler(user, section, name, value) && !error) error = lineno;
      } else if (!error) {
        error = lineno;  // neither '=' nor ':'
      }
    }
  }
  return error;
}

}  // namespace plat::web
