/*
 * Reads a whole regular file into memory under a byte limit and reports what went wrong as a
 * status and a phrase. readRegularFile opens the path first and checks the open descriptor, so the
 * checks and the reads concern the same file even if the name is changed meanwhile. The result
 * starts as missing, turns to refused once something is open, and becomes ok only after the end of
 * the file is reached.
 */
#include "engine/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace eng {

namespace {

// Reads errno, so it has to be called straight after the call that failed.
std::string withErrno(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

// Owns the descriptor and closes it on every return path; a copy would close the same number
// twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string sizeInWords(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
  // Only exact multiples take the larger unit, so nothing is rounded: 65536 gives "64 KiB", 1536
  // gives "1536 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileText readRegularFile(const std::string& path, std::size_t limit) {
  FileText out;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // for ever. It changes nothing for a regular file.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return out;
    out.status = FileText::Status::refused;
    out.reason = withErrno("cannot be opened");
    return out;
  }
  out.status = FileText::Status::refused;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.reason = withErrno("cannot be read");
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.reason = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    return out;
  }
  const std::string tooLarge = "is larger than " + sizeInWords(limit);
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    out.reason = tooLarge;
    return out;
  }
  // The file may grow while it is read: one byte past the limit is enough to know.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  while (true) {
    // The spare byte lets an unchanged file reach its end without growing the buffer. With a limit
    // of 100 and a file of 10 that keeps growing, the sizes are 11, 86 and 101, and a full 101 is
    // refused.
    if (done == text.size()) {
      if (text.size() > limit) {
        out.reason = tooLarge;
        return out;
      }
      text.resize(std::min(limit + 1, text.size() * 2 + 64));
    }
    const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.reason = withErrno("cannot be read");
      return out;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  out.status = FileText::Status::ok;
  out.text = std::move(text);
  return out;
}

}  // namespace eng
