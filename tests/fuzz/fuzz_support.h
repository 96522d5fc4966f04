// What every reader fuzzed here promises about a bad file: it says so in one
// line "FILE:LINE: problem", with a line number the file has (or the line
// after its end), and with no control character that could break the line
// or a terminal. A broken promise aborts, so libFuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void broken(const char* promise, std::string_view detail) {
  // Standard output too: the runs close standard error (-close_fd_mask=2) to keep the readers' warnings out.
  for (std::FILE* f : {stderr, stdout}) {
    std::fprintf(f, "broken promise: %s: [%.*s]\n", promise, static_cast<int>(detail.size()), detail.data());
    std::fflush(f);
  }
  std::abort();
}

inline void expect(bool ok, const char* promise, std::string_view detail = {}) {
  if (!ok) broken(promise, detail);
}

inline std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The number of lines a reader may name: every line, and the one after a
// final line break.
inline long long linesOf(std::string_view t) { return 1 + std::count(t.begin(), t.end(), '\n'); }

inline bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// "FILE:LINE: problem" about the file `file` whose text was `source`.
inline void expectErrorLine(const std::string& error, const std::string& file, std::string_view source) {
  expect(!error.empty(), "a failure says why");
  expect(!hasControl(error), "an error line has no control characters", error);
  expect(error.compare(0, file.size() + 1, file + ":") == 0, "an error line starts with the file name", error);
  const std::size_t start = file.size() + 1;
  std::size_t end = start;
  while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
  expect(end > start && end - start < 12, "an error line names a line number", error);
  expect(error.compare(end, 2, ": ") == 0 && error.size() > end + 2, "the line number is followed by the problem",
         error);
  const long long line = std::atoll(error.substr(start, end - start).c_str());
  expect(line >= 1 && line <= linesOf(source), "the line named is one of the file's", error);
}

}  // namespace fuzz
