// A file the player named for the game to write as it runs (a recording, a
// dump, a screenshot). It keeps the first failure of any write, so that a full
// disk or a device that refuses bytes is told once, naming the file, rather
// than leaving a cut file behind in silence.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace eng {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates or empties the file. False, with "FILE: cannot be written (why)".
  bool open(const std::string& path, std::string* error);
  // Nothing more is written once a write has failed.
  void write(std::string_view bytes);
  // Flushes and closes. False, with "FILE: cannot be written (why)", when
  // this or any earlier write failed.
  bool close(std::string* error);
  bool isOpen() const { return file_ != nullptr; }
  bool failed() const { return failure_ != 0; }

 private:
  std::string why() const;

  std::FILE* file_ = nullptr;
  std::string path_;
  int failure_ = 0;  // the errno of the first failed write
};

// Writes bytes as a whole file through an OutputFile.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace eng
