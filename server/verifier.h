// Run verification: a posted recording is replayed headless from the game's
// launch, through the very setup `skyballoon --replay` uses, and its score
// counts only when the replay posts the same score to the same board.
#pragma once

#include <map>
#include <string>

namespace srv {

// The leaderboards the server keeps, each with the room it belongs to, taken
// from the game's shipped settings (the ones a replay runs with).
struct Boards {
  std::map<std::string, std::string> roomOf;  // board id -> "Level1" ... "Level7"
  bool has(const std::string& board) const { return roomOf.count(board) != 0; }
};
Boards loadBoards();

// The longest recording verified: 5 hours of play at 60 frames a second, an
// evening's session with room to spare; longer ones are refused unplayed.
inline constexpr long long kMaxRecordingFrames = 5LL * 60 * 60 * 60;

struct Verdict {
  bool verified = false;
  long long score = 0;   // what the replay posted (when it posted at all)
  long long frame = 0;   // the frame of that post
  long long frames = 0;  // frames replayed
  std::string reason;    // why it was refused
};

// Replays `recording` in a fresh folder under `scratchRoot` (removed after)
// and checks the last score it posts to `board` against `claimed`.
// Where replays make their scratch folders by default: memory (/dev/shm)
// when the system has it, since the game flushes its save to the disk at
// every pop and a replay's files are thrown away; else `fallback`.
std::string defaultScratchRoot(const std::string& fallback);

Verdict verifyRun(const std::string& recording, const std::string& board, long long claimed, const Boards& boards,
                  const std::string& scratchRoot);

}  // namespace srv
