/*
 * Writes a file through C stdio and keeps the first errno since the last open, so a caller can
 * write many times unchecked and learn the outcome from close().
 */
#include "engine/output_file.h"

#include <cerrno>
#include <cstring>

#include "engine/printable.h"

namespace eng {

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

std::string OutputFile::why() const {
  return printable(path_) + ": cannot be written (" + std::strerror(failure_) + ")";
}

bool OutputFile::open(const std::string& path, std::string* error) {
  if (file_) std::fclose(file_);
  path_ = path;
  failure_ = 0;
  errno = 0;
  file_ = std::fopen(path.c_str(), "wbe");
  if (!file_) {
    // stdio may fail without setting errno; EIO then keeps failure_ nonzero, since zero means no
    // failure.
    failure_ = errno != 0 ? errno : EIO;
    if (error) *error = why();
    return false;
  }
  return true;
}

void OutputFile::write(std::string_view bytes) {
  if (!file_ || failure_ != 0 || bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failure_ = errno != 0 ? errno : EIO;
}

bool OutputFile::close(std::string* error) {
  if (!file_) {
    if (failure_ != 0 && error) *error = why();
    return failure_ == 0;
  }
  errno = 0;
  // Buffered bytes may reach the disk only here, so a write that seemed to succeed can still fail
  // now. An earlier failure is not replaced.
  if (std::fflush(file_) != 0 && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(file_) != 0 && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (failure_ != 0 && error) *error = why();
  return failure_ == 0;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error) {
  OutputFile file;
  if (!file.open(path, error)) return false;
  file.write(bytes);
  return file.close(error);
}

}  // namespace eng
