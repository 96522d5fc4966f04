// skyballoon-server [--listen ADDR:PORT] [--data-dir DIR] [--db URL] [--verify-threads N] [--http-threads N]
//                    [--db-connections N] [--page DIR]
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "server/game_server.h"

namespace {

// A variable that is set but empty counts as unset. With neither usable, the result is a relative
// path, so the data lands under the folder the server was started in.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/skyballoon-server";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/skyballoon-server";
  return "skyballoon-server-data";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"skyballoon-server: the online game of Sky Balloon: its leaderboards, runs proven by replay, the page"};
  std::string listen = "127.0.0.1:8080";
  srv::ServerConfig config;
  // Defaults go in before parsing, which writes a field only when its option is given.
  config.dataDir = defaultDataDir();
  config.pageDir = SKYBALLOON_PAGE_DIR;
  cli.add_option("--listen", listen, "Address and port to listen on (default 127.0.0.1:8080; port 0: any free one)");
  cli.add_option("--data-dir", config.dataDir, "Folder for the SQLite database and the replays' scratch folders");
  cli.add_option("--db", config.dbUrl, "postgresql://USER@HOST/DB (or a libpq connection string); default: SQLite");
  cli.add_option("--verify-threads", config.verifyThreads, "Replays at once (default: one per core)")
      ->check(CLI::Range(1, 1024));
  cli.add_option("--http-threads", config.httpThreads, "Connections served at once (default 64)")
      ->check(CLI::Range(1, 4096));
  cli.add_option("--db-connections", config.dbConnections, "PostgreSQL connections at most (default 16)")
      ->check(CLI::Range(1, 1000));
  cli.add_option("--page", config.pageDir, "Folder of the page to serve at / (default: build/web of the source tree)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Success is itself a ParseError, so it is caught first; otherwise --help would be reported as
    // an error and exit with 2.
    return cli.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    std::cerr << "skyballoon-server: " << e.what() << " (see --help)\n";
    return 2;
  }
  // The last colon splits, so [::1]:8080 gives the host [::1], unwrapped below, and the port 8080.
  // Without a colon both stay empty and are refused.
  const std::size_t colon = listen.rfind(':');
  std::string host = colon == std::string::npos ? "" : listen.substr(0, colon);
  const std::string portText = colon == std::string::npos ? "" : listen.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The tests run left to right, so stoi sees only one to five digits and cannot throw: 99999 gets
  // that far and fails the range test.
  if (host.empty() || portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos || std::stoi(portText) > 65535) {
    std::cerr << "skyballoon-server: --listen: needs ADDR:PORT, such as 127.0.0.1:8080, got '" << listen << "'\n";
    return 2;
  }

  // SIGINT and SIGTERM are waited for on a thread of their own, which stops
  // the server cleanly; every other thread leaves them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so it is set before the server is constructed and the waiter
  // starts. sigwait() also needs the signals blocked, or their default action could end the
  // process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<srv::GameServer> server;
  try {
    server = std::make_unique<srv::GameServer>(config);
  } catch (const std::exception& e) {
    std::cerr << "skyballoon-server: " << e.what() << "\n";
    return 1;
  }
  const int port = server->bind(host, std::stoi(portText));
  if (port < 0) {
    std::cerr << "skyballoon-server: cannot listen on " << listen << "\n";
    return 1;
  }
  const bool v6 = host.find(':') != std::string::npos;
  std::printf("skyballoon-server: serving http://%s%s%s:%d/ (%s database, %d verification threads)\n", v6 ? "[" : "",
              host.c_str(), v6 ? "]" : "", port, server->store().db().kind().c_str(), server->verifyThreads());
  // Into a pipe or file stdout is fully buffered, and serve() blocks: unflushed, the line with the
  // port could stay unseen while the server runs.
  std::fflush(stdout);
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
  });
  const bool ok = server->serve();
  if (waiter.joinable()) {
    // Served to the end without a signal (a failure): wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The waiter may still be inside stop() and uses locals of main by reference, so it must
    // finish before they are destroyed.
    waiter.join();
  }
  return ok ? 0 : 1;
}
