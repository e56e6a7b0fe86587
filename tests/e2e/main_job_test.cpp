// The client's default run as a user starts it: the real program, its embedded server and the
// bundled content, in a fresh data folder and then again in the same one.
#include "server/embedded_server.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace moxa::test {
namespace {

// Runs the built client program as a child process and judges it from outside, by its exit code
// and the text it prints. RunClient builds the command line, drains the output and returns both in
// a ClientRun, which the tests search for expected lines. State passes between runs only through
// the data folder, so a test that checks resuming calls RunClient twice on one folder, while the
// table-driven tests empty it before each case. Folder names carry the process id, which keeps
// test processes running at the same time apart.
struct ClientRun {
  int exitCode = -1;
  std::string output;
};

// The data folder is quoted for the shell, but extra goes in as it is, so it can hold an option
// and its value, as in "--server" followed by a URL. The path must not contain a single quote.
ClientRun RunClient(const std::filesystem::path& dataDir, const std::string& extra = "", int frames = 5) {
  std::string command = (BinaryDir() / "app" / "moxa-client").string() + " --no-progress --frames " +
                        std::to_string(frames) + " --data-dir '" + dataDir.string() + "' " + extra + " 2>&1";
  // If the pipe cannot be opened, the caller gets exit code -1 and empty output, which fails the
  // exit code checks.
  ClientRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  // Output has to be read to its end before this call: pclose waits for the child, and a child
  // with unread output could block on a full pipe or be cut off.
  int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code; an end other than a normal exit becomes -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(MainJob, GoesFromStartUpToASignedInGuestAndKeepsTheGuestNextTime) {
  auto dir = std::filesystem::temp_directory_path() / ("moxa-main-job-" + std::to_string(::getpid()));
  // A failed ASSERT leaves the test before its final cleanup, so a folder from an earlier process
  // with the same id may still be here.
  std::filesystem::remove_all(dir);

  ClientRun first = RunClient(dir);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // Each line is searched for in the whole output, so their order is not checked.
  for (const char* line : {"accepted by the server",
                           "archives ready",
                           "rule scripts started",
                           "rule hooks bound",
                           "item templates loaded",
                           "game data ready: language EN",
                           "scene Login",
                           "signed in as a new guest",
                           "account loaded: 0 objects",
                           "scene Lobby",
                           "header: 100001, Lv 1, DIA 1,000, GLD 1.50A",
                           "heroes owned 2, not owned 10",
                           "tutorial: step 1 of 3",
                           "public profile published",
                           "news: 1 server mails sent, 2 notices",
                           "mail \"Welcome, adventurer\" in Mail/Category/General",
                           "mailbox: 1 mails",
                           "heroes: 2 of 12; slots: hero_101, hero_105, -",
                           "map test loaded: 2 blocks, 32 navigation tiles",
                           "account saved by the frame pump: run 1"})
    EXPECT_NE(first.output.find(line), std::string::npos) << "missing '" << line << "' in:\n" << first.output;

  // The folder is deliberately not cleared: the guest and the saved account from the first run are
  // what this run must find.
  ClientRun second = RunClient(dir);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("signed in as the guest of this data folder"), std::string::npos) << second.output;
  // The starting state was saved, with the team the hero screen made: the second run loads it
  // and grants nothing again.
  EXPECT_NE(second.output.find("account loaded: 25 objects"), std::string::npos) << second.output;
  // Cuts from "header: " up to the line break. Without a break, npos minus the start is still a
  // huge count, which substr limits to the end of the text.
  auto headerOf = [](const std::string& out) {
    auto at = out.find("header: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  // Without this check, two runs that both lack a header would compare equal as empty strings.
  EXPECT_FALSE(headerOf(first.output).empty());
  EXPECT_EQ(headerOf(second.output), headerOf(first.output));
  // The server mail went out once; it stays in the mailbox.
  EXPECT_NE(second.output.find("news: 0 server mails sent, 2 notices"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("mailbox: 1 mails"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("account saved by the frame pump: run 2"), std::string::npos) << second.output;

  std::filesystem::remove_all(dir);
}

TEST(MainJob, AStartUpTheGateStopsEndsWithOneLineAndExitCodeOne) {
  auto dir = std::filesystem::temp_directory_path() / ("moxa-main-job-stop-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::string minVersion;
    bool maintenance, listening;
    const char* line;
  } cases[] = {
      {"obsolete", "9.0.0", false, true, "stopped: this client is older than the server accepts"},
      {"maintenance", "1.0.0", true, true, "stopped: the server is in maintenance"},
      {"no server", "1.0.0", false, false, "stopped: the version request failed"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir);
    server::Settings s;
    s.database = dir / "server" / "server.db";
    s.contentDir = dir / "server";
    s.minVersion = c.minVersion;
    s.latestVersion = c.minVersion;
    s.maintenance = c.maintenance;
    // Lives until the end of the iteration, so it is destroyed before the next pass deletes its
    // database folder.
    server::EmbeddedServer server(s);
    if (!c.listening) server.Stop();
    ClientRun run = RunClient(dir / "client", "--server " + server.url());
    EXPECT_EQ(run.exitCode, 1) << c.what << ":\n" << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << ":\n" << run.output;
    // Exactly one stop line is allowed. Searching again from one past the last hit counts repeats,
    // so a message printed twice gives 2 and fails.
    std::size_t stops = 0;
    for (std::size_t at = run.output.find("moxa-client: stopped:"); at != std::string::npos;
         at = run.output.find("moxa-client: stopped:", at + 1))
      ++stops;
    EXPECT_EQ(stops, 1u) << c.what;
    // The stop must come before the archives are opened.
    EXPECT_EQ(run.output.find("archives ready"), std::string::npos) << c.what;
  }
  std::filesystem::remove_all(dir);
}

// Hostile files in the data folder are damaged files: the client goes on without them (and
// replaces what it can), reads nothing it does not need, and does not crash.
TEST(MainJob, HostileFilesInTheDataFolderCountAsDamaged) {
  auto dir = std::filesystem::temp_directory_path() / ("moxa-hostile-" + std::to_string(::getpid()));
  const auto package = BinaryDir() / "package";
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
    std::vector<const char*> lines;  // in the output of a run that ends well
  };
  // The cache case has to stay last, because the size check after the loop looks at the folder its
  // run leaves behind.
  const std::vector<Case> cases = {
      {"config.json nested 100,000 deep",
       [](const std::filesystem::path& d) {
         std::ofstream(d / "config.json")
             << "{\"uid\": " << std::string(100000, '[') << std::string(100000, ']') << "}";
       },
       {"signed in as a new guest"}},
      {"config.json with text after a NUL",
       [](const std::filesystem::path& d) {
         // The explicit length keeps the text behind the NUL: 18 characters, the NUL and 10 more
         // make 29. Without it the string would end after the first object.
         std::ofstream(d / "config.json") << std::string("{\"uid\": \"someone\"}\0{\"uid\": 1}", 29);
       },
       {"signed in as a new guest"}},
      {"a cache file of 4 GB",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d / "Cache");
         std::ofstream(d / "Cache" / "scripts") << "x";
         // resize_file needs an existing file, hence the one byte written first. The new size is
         // 4,294,967,296 bytes, one more than 32 bits can hold.
         std::filesystem::resize_file(d / "Cache" / "scripts", 4ull << 30);  // sparse: no disk taken
       },
       // Refused for its size: not read.
       {"scripts refused: size mismatch", "archives ready"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    c.plant(dir);
    ClientRun run = RunClient(dir);
    EXPECT_EQ(run.exitCode, 0) << c.what << ":\n" << run.output;
    for (const char* line : c.lines)
      EXPECT_NE(run.output.find(line), std::string::npos) << c.what << ": no '" << line << "' in\n" << run.output;
  }
  // The oversized cache file was replaced by the packaged archive.
  EXPECT_EQ(std::filesystem::file_size(dir / "Cache" / "scripts"), std::filesystem::file_size(package / "scripts"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

TEST(MainJob, TheIdleBattleClimbsBehindTheLobbyAndTheNextRunResumesThere) {
  auto dir = std::filesystem::temp_directory_path() / ("moxa-main-battle-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Ten stages have to be won within these frames, far more than the default of 5 allows for. The
  // space after "1-1" in the expected text keeps "stage 1-10 won" from matching it.
  ClientRun first = RunClient(dir, "", 12000);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  for (const char* line : {"stage 1-1 won: +", "stage 1-10 won: +", "stages won: 10, saved: stage 2-1, GLD "})
    EXPECT_NE(first.output.find(line), std::string::npos) << "missing '" << line << "' in:\n" << first.output;
  ClientRun second = RunClient(dir, "", 3600);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("stage 2-1 won: +"), std::string::npos) << second.output;
  // A win at 2-1 alone would not rule out a restart that climbed up again; the missing 1-1 win
  // does.
  EXPECT_EQ(second.output.find("stage 1-1 won"), std::string::npos) << second.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::test
