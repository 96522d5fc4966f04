// Helpers for the run-core and balloon tests: stand-ins for kinds that other
// families add, a level room cleared down to the balloon, and readers for the
// draw list and the recorded calls.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "test_support.h"

namespace coretest {

// The kinds these tests once stood in for, while other families were still
// to come, are the game's own now (start-up checks that every named kind is
// registered), and the game's catalogue is not for a test to add to: this
// only checks that the game has the kind. Returns whether a stand-in was made:
// never.
inline bool standIn(const char* name) {
  EXPECT_NE(sbtest::game().kinds.id(name), eng::kNone) << "the game has no kind " << name;
  return false;
}

// Removes every entity but the controller and the balloon (and, when asked,
// the pause button), so a level's own hazards and pickups cannot interfere.
// The start gate goes too: the run stands unpaused with the scroll at 0.
inline void isolate(eng::World& w, bool keepPauseButton = false) {
  sb::gameState(w).levelSpeed = 0;
  if (keepPauseButton) {
    sbtest::clearLevel(w, {sb::k::oPauseButton});
  } else {
    sbtest::clearLevel(w);
  }
}

using sbtest::centreOn;
using sbtest::readFile;
using sbtest::writeFile;

struct Text {
  eng::Real x, y;
  std::string text;
  const eng::DrawCommand* command;
};

// Every text of the last drawn frame.
inline std::vector<Text> texts(const eng::World& w) {
  std::vector<Text> out;
  const eng::DrawList& list = w.drawList();
  for (const eng::DrawCommand& c : list.commands) {
    if (c.type == eng::DrawCommand::Type::Text) out.push_back({c.x, c.y, std::string(list.text(c)), &c});
  }
  return out;
}

inline const Text* findText(const std::vector<Text>& all, const std::string& text) {
  for (const Text& t : all) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

// The sprite commands of the last drawn frame that show sprite `s`.
inline std::vector<eng::DrawCommand> spriteDraws(const eng::World& w, eng::SpriteId s) {
  std::vector<eng::DrawCommand> out;
  for (const eng::DrawCommand& c : w.drawList().commands) {
    if (c.type == eng::DrawCommand::Type::Sprite && c.sprite == s) out.push_back(c);
  }
  return out;
}

// The names of the recorded calls, in order.
inline std::vector<std::string> callNames(const std::vector<eng::Call>& calls) {
  std::vector<std::string> out;
  for (const eng::Call& c : calls) out.push_back(c.name);
  return out;
}

inline int countCalls(const std::vector<eng::Call>& calls, const std::string& name) {
  int n = 0;
  for (const eng::Call& c : calls) n += c.name == name ? 1 : 0;
  return n;
}

inline const eng::Call* findCall(const std::vector<eng::Call>& calls, const std::string& name) {
  for (const eng::Call& c : calls) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace coretest
