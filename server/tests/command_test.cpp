// The skyballoon-server program itself: it listens where it is told, says
// where, refuses a bad address, and stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "server/tests/server_support.h"

namespace srvtest {
namespace {

// Starts the program with `args`; its standard output comes back on `out`.
pid_t startServer(const std::vector<std::string>& args, std::FILE** out) {
  int fds[2];
  // On this failure `out` is left untouched, so callers check the pid before they use the stream.
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only standard output goes into the pipe; the program's error output still goes where the
    // test's own does.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SKYBALLOON_SERVER_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SKYBALLOON_SERVER_BINARY, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output the
    // child copied from the test, and 127 cannot be mistaken for the 0 or 2 the tests expect.
    _exit(127);
  }
  // While the parent held the write end open, fgets would wait for ever on a server that exited
  // without printing.
  close(fds[1]);
  *out = fdopen(fds[0], "r");
  return pid;
}

int exitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal becomes 128 plus its number: a server that SIGTERM (15) simply killed gives
  // 143, not the 0 of a clean stop.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ServerCommand, ListensOnAFreePortOfTheLoopbackAndStopsOnSigterm) {
  sbtest::TempDir dir;
  std::FILE* out = nullptr;
  const pid_t pid = startServer({"--listen", "127.0.0.1:0", "--data-dir", dir.file("data")}, &out);
  ASSERT_GT(pid, 0);
  char line[256] = {};
  // This read also waits until the server has announced its port, which the system picks because
  // the test asked for port 0.
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr) << "the server printed nothing";
  std::fclose(out);
  int port = 0;
  ASSERT_EQ(std::sscanf(line, "skyballoon-server: serving http://127.0.0.1:%d/", &port), 1) << line;
  const std::string answer =
      rawRequest(port, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
  kill(pid, SIGTERM);
  EXPECT_EQ(exitStatus(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("data") + "/skyballoon-server.db"));
}

TEST(ServerCommand, ABadAddressOrOptionStopsWithStatusTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--listen", "localhost"}, {"--listen", "127.0.0.1:99999"}, {"--listen", ":80"}, {"--no-such-option"}}) {
    std::FILE* out = nullptr;
    const pid_t pid = startServer(args, &out);
    ASSERT_GT(pid, 0);
    std::fclose(out);
    EXPECT_EQ(exitStatus(pid), 2) << args.back();
  }
}

}  // namespace
}  // namespace srvtest
