// The moxa-server program: settings file and command line, and a clean stop on a signal.
#include "tests/support/game_server_fixture.h"

#include "engine/files.h"
#include "tests/support/paths.h"
#include "tests/support/json_text.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace moxa::test {
namespace {

using nlohmann::json;

struct Child {
  pid_t pid = -1;
  int out = -1;
};

// Starts the program with its standard output on a pipe.
Child Spawn(const std::vector<std::string>& args) {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// The first line of output, "moxa-server: serving http://127.0.0.1:PORT".
std::string FirstLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TEST(ServerProgram, ServesWithItsSettingsAndStopsCleanlyOnASignal) {
  std::string program = (BinaryDir() / "app" / "moxa-server").string();
  auto dir = MakeTempDir("moxa-program");
  ASSERT_TRUE(engine::files::WriteAtomic(dir / "settings.json",
                                         R"({"port": 1, "database": "game.db", "version": {"minimum": "1.4.0"}})"));
  for (int signal : {SIGTERM, SIGINT}) {
    // The command line wins over the file: port 0 instead of 1.
    Child child = Spawn({program, "--settings", (dir / "settings.json").string(), "--port", "0", "--log-level", "off"});
    ASSERT_GT(child.pid, 0);
    std::string line = FirstLine(child.out);
    auto at = line.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    int port = std::stoi(line.substr(at + 17));

    HttpClient client(port);
    auto version = client.Post("/tw/accountapi/GetVersion", "Platform=3", "application/x-www-form-urlencoded");
    ASSERT_TRUE(version);
    EXPECT_EQ(ParseJson(version->body)["MinVersion"], "1.4.0");
    auto created = client.Post("/tw/Loginapi/CreateUID", "Platform=3&DeviceID=d", "application/x-www-form-urlencoded");
    ASSERT_TRUE(created);
    std::string uid = ParseJson(created->body)["UID"];

    kill(child.pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    close(child.out);

    // What it stored is there for the next start.
    server::Settings s;
    s.database = dir / "game.db";
    s.contentDir = dir;
    server::EmbeddedServer again(s);
    HttpClient next(again.port());
    auto valid = next.Post("/tw/Loginapi/ValidateUID", "UID=" + uid, "application/x-www-form-urlencoded");
    ASSERT_TRUE(valid);
    EXPECT_EQ(ParseJson(valid->body)["ResultCode"], 0);
  }

  // A settings file it can't use stops it at once.
  ASSERT_TRUE(engine::files::WriteAtomic(dir / "bad.json", R"({"prot": 80})"));
  Child bad = Spawn({program, "--settings", (dir / "bad.json").string(), "--log-level", "off"});
  ASSERT_GT(bad.pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(bad.pid, &status, 0), bad.pid);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  close(bad.out);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::test
