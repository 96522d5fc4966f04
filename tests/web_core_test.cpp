// The browser platform's parts that need no browser: the browser's names of
// keys and orientations, and the data folder's mirror into the browser's
// storage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/storage.h"
#include "platform/web/core/folder_mirror.h"
#include "platform/web/core/web_input.h"
#include "test_support.h"

namespace {

// ---- the screen and input ----

TEST(WebInput, KeysAndOrientations) {
  using K = eng::Key;
  // Letters map to the same key in either case, and two names may share one: "GoBack" must act as
  // Escape. A name with no engine key has to give nullopt rather than a near match, down to the
  // empty string and "é", which is a single character but not a single byte in UTF-8.
  const std::vector<std::pair<std::string, std::optional<K>>> keys = {
      {"a", K::A},
      {"Z", K::Z},
      {"s", K::S},
      {"b", K::B},
      {"7", K::Num7},
      {" ", K::Space},
      {"ArrowLeft", K::Left},
      {"ArrowRight", K::Right},
      {"Escape", K::Escape},
      {"GoBack", K::Escape},
      {"Tab", K::Tab},
      {"Enter", K::Enter},
      {"Backspace", K::Backspace},
      {"Shift", std::nullopt},
      {"F5", std::nullopt},
      {"é", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, want] : keys) EXPECT_EQ(plat::web::keyFromDom(name), want) << "'" << name << "'";

  using O = eng::Orientation;
  EXPECT_EQ(plat::web::orientationFromDom("landscape-primary", 0), O::Landscape);
  EXPECT_EQ(plat::web::orientationFromDom("landscape-secondary", 0), O::LandscapeFlipped);
  // A known name outranks the angle: 90 by itself means Landscape, as the empty name below shows,
  // yet here the result stays Portrait.
  EXPECT_EQ(plat::web::orientationFromDom("portrait-primary", 90), O::Portrait);
  EXPECT_EQ(plat::web::orientationFromDom("portrait-secondary", 0), O::PortraitFlipped);
  // With an empty name the angle decides, and it may be negative.
  EXPECT_EQ(plat::web::orientationFromDom("", 90), O::Landscape);
  EXPECT_EQ(plat::web::orientationFromDom("", -90), O::LandscapeFlipped);
  EXPECT_EQ(plat::web::orientationFromDom("", 180), O::PortraitFlipped);
  // An unknown name is not rescued by a usable angle, and an angle between quarter turns such as
  // 45 gives nothing.
  EXPECT_EQ(plat::web::orientationFromDom("sideways", 90), std::nullopt);
  EXPECT_EQ(plat::web::orientationFromDom("", 45), std::nullopt);
}

// ---- the storage mirror ----

using sbtest::readFile;

TEST(WebStorage, MirrorsWholeFilesAsTheyAreWrittenAndLeavesTemporariesOut) {
  sbtest::TempDir dir;
  { std::ofstream(dir.file("PLX.sav")) << "[Scores]\nLevel 1 Highscore=3\n"; }
  // The save must be on disk before the mirror is built, since the files found then are its
  // starting point and only later differences count as changes.
  plat::web::FolderMirror mirror(dir.str());
  EXPECT_TRUE(mirror.changes().empty()) << "what was restored is not written back";

  eng::Storage storage(dir.str());
  eng::IniFile save;
  save.writeReal("Scores", "Level 1 Highscore", 9);
  ASSERT_TRUE(storage.close("PLX.sav", save));
  auto changes = mirror.changes();
  // ASSERT rather than EXPECT, because changes[0] is read next and an empty list would be indexed
  // out of range.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "PLX.sav");
  EXPECT_FALSE(changes[0].removed);
  EXPECT_EQ(changes[0].content, readFile(dir.file("PLX.sav")));
  EXPECT_NE(changes[0].content.find("Level 1 Highscore=9"), std::string::npos);

  // Asking for the changes also consumes them, so each call reports only what differs since the
  // one before.
  EXPECT_TRUE(mirror.changes().empty()) << "nothing new";
  ASSERT_TRUE(storage.close("PLX.sav", save));
  // The comparison is by content, so a rewrite with equal bytes costs no write to the browser's
  // storage.
  EXPECT_TRUE(mirror.changes().empty()) << "written again with the same content";

  // Half-written and journal files are never mirrored.
  { std::ofstream(dir.file("PLX.sav.tmp-a1B2c3D4")) << "[Scores]\nLevel 1 Hi"; }
  { std::ofstream(dir.file("leaderboards.db-journal")) << "journal"; }
  { std::ofstream(dir.file("leaderboards.db")) << std::string("SQLite format 3\0\x01", 18); }
  // Each stream above closes with its own braces, so the bytes are on disk before the mirror
  // looks.
  changes = mirror.changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "leaderboards.db");
  // 15 characters of text, a zero byte, \x01 and the literal's own terminator make 18; content cut
  // at the first zero byte would have 15.
  EXPECT_EQ(changes[0].content.size(), 18u);

  ASSERT_TRUE(storage.remove("PLX.sav"));
  changes = mirror.changes();
  // The temporary and journal files still lie in the folder, so the removal must be the sole
  // change.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "PLX.sav");
  EXPECT_TRUE(changes[0].removed);

  // These checks go by the name alone; none of the names needs a file behind it.
  EXPECT_TRUE(plat::web::FolderMirror::transient("x.tmp-12345678"));
  EXPECT_TRUE(plat::web::FolderMirror::transient("skyballoon.lock"));
  EXPECT_FALSE(plat::web::FolderMirror::transient("PLX.sav.bak")) << "the backup is progress too";
  EXPECT_TRUE(plat::web::FolderMirror::transient("a.db-wal"));
  EXPECT_TRUE(plat::web::FolderMirror::transient(".hidden"));
  EXPECT_FALSE(plat::web::FolderMirror::transient("settings.ini"));
}

TEST(WebStorage, AMissingFolderHasNothingToMirror) {
  // Neither building the mirror nor asking for changes may throw when the folder does not exist.
  plat::web::FolderMirror mirror("/nonexistent/skyballoon-web-test");
  EXPECT_TRUE(mirror.changes().empty());
}

}  // namespace
