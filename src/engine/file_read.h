// Reading a file that anything could stand at: the player's data folder or
// the game's own folder may hold a FIFO, a link to a device or a huge file
// where a small text was meant. Only a regular file is read, opening never
// waits on the other end of a pipe, and no more than the caller's limit is
// taken in.
#pragma once

#include <cstddef>
#include <string>

namespace eng {

struct FileText {
  enum class Status {
    ok,       // text holds the whole file
    missing,  // nothing at the name (or a folder on the way is missing)
    refused,  // something is there but was not read: reason says why
  };
  Status status = Status::missing;
  std::string text;
  // One line for a message after the file's name: "is not a regular file",
  // "is larger than 1 MiB", "cannot be opened (Permission denied)", ...
  std::string reason;
  bool ok() const { return status == Status::ok; }
  bool missing() const { return status == Status::missing; }
  bool refused() const { return status == Status::refused; }
};

// Reads the file at path whole, if it is a regular file of at most limit
// bytes. A link is followed: what counts is the file it leads to.
FileText readRegularFile(const std::string& path, std::size_t limit);

// "1 MiB", "64 KiB", "300 bytes": a limit as the messages name it.
std::string sizeInWords(std::size_t bytes);

}  // namespace eng
