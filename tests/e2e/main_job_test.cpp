// The client's default run as a user starts it: the real program, its embedded server and the
// bundled content, in a fresh data folder and then again in the same one.
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace moxa::test {
namespace {

struct ClientRun {
  int exitCode = -1;
  std::string output;
};

ClientRun RunClient(const std::filesystem::path& dataDir) {
  std::string command = (BinaryDir() / "app" / "moxa-client").string() + " --no-progress --frames 5 --data-dir '" +
                        dataDir.string() + "' 2>&1";
  ClientRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(MainJob, GoesFromStartUpToASignedInGuestAndKeepsTheGuestNextTime) {
  auto dir = std::filesystem::temp_directory_path() / ("moxa-main-job-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);

  ClientRun first = RunClient(dir);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  for (const char* line :
       {"accepted by the server", "archives ready", "rule scripts started", "rule hooks bound",
        "game data ready: language EN", "signed in as a new guest", "account loaded: 0 objects",
        "heroes owned 0, not owned 12", "public profile published", "news: 1 server mails sent, 2 notices",
        "mail \"Welcome, adventurer\" in Mail/Category/General", "mailbox: 1 mails", "run 1 of this player"})
    EXPECT_NE(first.output.find(line), std::string::npos) << "missing '" << line << "' in:\n" << first.output;

  ClientRun second = RunClient(dir);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("signed in as the guest of this data folder"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("account loaded: 2 objects"), std::string::npos) << second.output;
  // The server mail went out once; it stays in the mailbox.
  EXPECT_NE(second.output.find("news: 0 server mails sent, 2 notices"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("mailbox: 1 mails"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("run 2 of this player"), std::string::npos) << second.output;

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::test
