// Reading files that anything could stand at, and quoting outside text in
// messages.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "engine/file_read.h"
#include "engine/printable.h"
#include "test_support.h"

namespace {

using eng::FileText;

// Each row names an entry in the temporary folder and the answer expected when it is read with a
// limit of 64 bytes. Rows that must be refused sit beside near twins that must be read, so neither
// too strict nor too lax a check passes.
TEST(ReadRegularFile, ReadsOnlyARegularFileWithinTheLimitAndNeverWaits) {
  sbtest::TempDir dir;
  sbtest::writeFile(dir.file("small"), "abc\n");
  // 64 bytes is exactly the limit and must still be read, while 65 is the first size refused, so
  // the pair pins the limit as inclusive.
  sbtest::writeFile(dir.file("at-limit"), std::string(64, 'x'));
  sbtest::writeFile(dir.file("over-limit"), std::string(65, 'x'));
  sbtest::writeFile(dir.file("empty"), "");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  // This link leads to a device that never runs out of bytes, the next one to a plain file: what
  // counts is the target, not that the name is a link.
  std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
  std::filesystem::create_symlink(dir.file("small"), dir.file("link-to-small"));
  std::filesystem::create_directory(dir.file("folder"));

  struct Case {
    const char* name;
    FileText::Status status;
    // The text for an ok row, otherwise the reason, which stays empty for a missing file.
    const char* textOrReason;
  } cases[] = {
      {"small", FileText::Status::ok, "abc\n"},
      {"link-to-small", FileText::Status::ok, "abc\n"},
      {"empty", FileText::Status::ok, ""},
      {"at-limit", FileText::Status::ok, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"over-limit", FileText::Status::refused, "is larger than 64 bytes"},
      {"fifo", FileText::Status::refused, "is not a regular file"},
      {"zero", FileText::Status::refused, "is not a regular file"},
      {"folder", FileText::Status::refused, "is a folder, not a file"},
      {"not-there", FileText::Status::missing, ""},
      {"not-there/below", FileText::Status::missing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A FIFO with no writer would block a plain open for ever; the read runs
    // on a thread so that a fault shows as a failure, not a hung test.
    FileText got;
    // Polled by this thread while the reader sets it, hence atomic; got is a plain object and may
    // be looked at only after the join.
    std::atomic<bool> done{false};
    std::thread reader([&] {
      got = eng::readRegularFile(dir.file(c.name), 64);
      done = true;
    });
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
      ADD_FAILURE() << "the read still waits after 2 s";
      // Unblock it: a writer's open lets the reader's open return.
      std::ofstream(dir.file(c.name)) << "";
    }
    // The join must come before got is compared and before the locals the thread refers to go
    // away.
    reader.join();
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(c.status == FileText::Status::ok ? got.text : got.reason, c.textOrReason);
  }
}

TEST(ReadRegularFile, AFileThatCannotBeOpenedIsRefusedWithTheSystemsReason) {
  sbtest::TempDir dir;
  const std::string path = dir.file("secret");
  sbtest::writeFile(path, "kept\n");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Root is not held back by mode 0600, so the read runs as another user. The lambda's 0 or 1
  // comes back as the result, and a negative one skips the test.
  const int result = sbtest::asNobody([&] {
    const FileText got = eng::readRegularFile(path, 1024);
    return got.refused() && got.reason == "cannot be opened (Permission denied)" && got.text.empty() ? 0 : 1;
  });
  if (result < 0) GTEST_SKIP() << "needs root to run a child as the user nobody";
  EXPECT_EQ(result, 0);
}

// The limit counts bytes of text, and the dots come on top: "abcdef" cut at 3 gives six bytes. In
// the last row a limit of 5 falls inside the second three-byte character, so only the first is
// kept.
TEST(Printable, ControlCharactersBecomeQuestionMarksAndLongTextIsCutBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string shown;
  } cases[] = {
      {"PLX.sav", 200, "PLX.sav"},
      {"a\x1b[31mred\r\n\t\x7f", 200, "a?[31mred????"},
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
      // "é" is two bytes: cut after its first, the whole character goes.
      {"ab\xc3\xa9z", 3, "ab..."},
      {"ab\xc3\xa9z", 4, "ab\xc3\xa9..."},
      {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eng::printable(c.text, c.most), c.shown);
  }
  // With no limit given, kPrintableLength applies, plus three for the dots.
  EXPECT_EQ(eng::printable(std::string(10'000'000, '7')).size(), eng::kPrintableLength + 3);
}

}  // namespace
