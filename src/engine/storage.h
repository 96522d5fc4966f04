// INI key/value storage in the game's data folder.
//
// A file is written whole: close() writes a new file of a name no other
// write uses, created exclusively beside the old one, flushes it and renames
// it over the old one, so a file on disk is always the whole old or the
// whole new content and is never missing, even for an instant. Before the
// rename, the old file is kept as NAME.bak (a hard link, or a copy where the
// folder takes no links), and load() falls back on it when NAME is empty or
// cut short.
//
// One copy of the game writes a data folder at a time: the first to load or
// save holds an advisory lock on "skyballoon.lock" there for as long as it
// runs; a second copy plays on without saving. A file that is there but
// cannot be read (no permission, not a regular file, too large) is never
// written over in that run, so progress the game could not see is not lost.
// No write follows a symbolic link out of the folder.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace eng {

class IniFile {
 public:
  // Reads text in INI form; returns false and sets error ("line N: ...") on a
  // line that is not a section, a key=value pair, a comment or blank. Lines
  // read before and after the error are kept. A line may be of any length;
  // "\n", "\r\n" and a lone "\r" all end a line.
  bool parse(std::string_view text, std::string* error = nullptr);
  // A number from section and key: fallback when missing, 0 when the value is
  // not a finite number.
  Real readReal(const std::string& section, const std::string& key, Real fallback) const;
  bool has(const std::string& section, const std::string& key) const;
  const std::string* readText(const std::string& section, const std::string& key) const;
  void writeReal(const std::string& section, const std::string& key, Real value);
  void writeText(const std::string& section, const std::string& key, const std::string& value);
  std::string text() const;  // sections and keys in the order first written
  bool empty() const { return sections_.empty(); }
  void clear() {
    sections_.clear();
    sectionIndex_.clear();
  }

 private:
  struct Section {
    explicit Section(std::string n) : name(std::move(n)) {}
    Section(const Section& other) : name(other.name), keys(other.keys) { reindex(); }
    Section& operator=(const Section& other);
    Section(Section&&) = default;  // a deque's elements stay where they are, and so the index's views
    Section& operator=(Section&&) = default;
    void reindex();
    std::string* find(std::string_view key);
    void set(std::string_view key, std::string_view value);

    std::string name;
    std::deque<std::pair<std::string, std::string>> keys;     // in writing order
    std::unordered_map<std::string_view, std::size_t> index;  // a view of each key -> its place in keys
  };
  Section& section(const std::string& name);
  const Section* findSection(const std::string& name) const;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;
};

// Formats a number as the game writes it: whole numbers as all their digits,
// without a fraction or an exponent.
std::string formatNumber(Real v);

// Writes one file of a folder whole, as Storage::close() does (a new file of
// a name no other write uses, created exclusively without following a link,
// flushed and renamed over the old one), with the permission bits asked for
// (0600: the player's alone). For the files kept beside the save that hold
// no progress (the online services' token and outbox): it takes no part in
// the folder's lock, and may run on another thread while the game claims the
// folder; its temporary is locked while it is written, so the claim's sweep
// of temporaries passes it over. On failure the old file stays and error says why.
bool writeFileWhole(const std::string& dir, const std::string& name, std::string_view text, int mode,
                    std::string* error);

class Storage {
 public:
  // A save or settings file is a few hundred bytes: anything past this is not one.
  static constexpr std::size_t kLargestFile = std::size_t{1} << 20;
  static constexpr const char* kLockName = "skyballoon.lock";

  explicit Storage(std::string dir = ".") : dir_(std::move(dir)) {}
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const std::string& dir() const { return dir_; }
  void setDir(std::string dir);  // lets go of the old folder and all that was learnt of it
  std::string pathOf(const std::string& name) const;

  // The lock file and the temporaries of writes under way (or of a copy
  // killed in mid-save): files of the folder that hold no one's data.
  static bool isScratch(std::string_view name);

  bool exists(const std::string& name) const;
  bool remove(const std::string& name) const;
  // Reads one INI file as it stands: empty when it does not exist or cannot
  // be read. The first line it cannot read, or why the file cannot be read
  // at all, is reported in warning ("PLX.sav:3: ..."); an unreadable line is
  // skipped. Remembers nothing: for tools and checks.
  IniFile open(const std::string& name, std::string* warning = nullptr) const;

  struct Loaded {
    IniFile file;
    bool found = false;                 // progress was read, from the file or its backup
    std::vector<std::string> messages;  // lines to show, each naming its file
  };
  // Loads a file the game will write again: claims the folder, falls back on
  // NAME.bak when NAME is empty or cut short, and turns writing NAME off for
  // this run when NAME is there but cannot be read.
  Loaded load(const std::string& name);

  // Writes the file whole. On failure the old file stays and false comes
  // back. error gets one line to show, or stays empty when there is nothing
  // new to say: each cause of failure is told once per run, and a file whose
  // writing is off (see load) has been told of already. A file loaded with
  // load() keeps its backup; a backup that cannot be made is told (error set
  // with true returned), the save itself being whole either way.
  bool close(const std::string& name, const IniFile& file, std::string* error = nullptr);
  // Whether close() may write name in this run.
  bool writable(const std::string& name) const;

 private:
  enum class Claim { notYet, held, otherCopy, noLock };
  void claimFolder(std::vector<std::string>* messages);
  void removeStaleTemporaries() const;
  bool keepBackup(const std::string& name, std::string* error);
  bool fail(const std::string& cause, const std::string& line, std::string* error);

  std::string dir_;
  int lockFd_ = -1;
  Claim claim_ = Claim::notYet;
  std::set<std::string> keep_;      // there but unreadable: never written over in this run
  std::set<std::string> whole_;     // known to hold a whole file, fit to be the next backup
  std::set<std::string> loaded_;    // loaded with load(): the files that keep a backup
  std::set<std::string> reported_;  // causes of failure already told
};

}  // namespace eng
