// Keeps a copy of the game's data folder somewhere that outlives the page.
// The browser build runs the engine's storage on an in-memory file system;
// after every frame this says which files changed, each with its whole new
// content, so the page can put it in the browser's persistent storage in one
// step. A save is written there whole or not at all, never half.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat::web {

class FolderMirror {
 public:
  struct Change {
    std::string name;  // the file's name in the folder
    bool removed = false;
    std::string content;  // the whole new content
  };

  // Takes the folder as it is now (the files restored from the browser's
  // storage) as already mirrored.
  explicit FolderMirror(std::string dir);

  // The files written or removed since the last call. A temporary file that a
  // whole-file write renames into place, and a database's journal, are left
  // out: only finished files are mirrored.
  std::vector<Change> changes();

  // True for a name that is never mirrored.
  static bool transient(const std::string& name);

 private:
  struct Seen {
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::string content;
  };
  std::map<std::string, Seen> scan(bool readAll) const;

  std::string dir_;
  std::map<std::string, Seen> seen_;
};

}  // namespace plat::web
