// The version answer, the static patch and news files, settings and the server's lifecycle.
#include "tests/support/game_server_fixture.h"

#include "engine/files.h"
#include "server/static_files.h"

#include <map>

namespace moxa::test {
namespace {

using nlohmann::json;

class ServiceTest : public ServerTest {};

TEST_F(ServiceTest, VersionAnswerComesFromTheSettings) {
  auto a = Post("accountapi/GetVersion", {{"Platform", "1"}});
  ASSERT_EQ(a.code(), 0);
  EXPECT_EQ(a.body["LastVersion"], "1.0.0");
  EXPECT_EQ(a.body["MinVersion"], "1.0.0");
  EXPECT_EQ(a.body["Extrainfo"]["flag_maintain"], false);
  // Without a patch address in the settings, the server names its own patch folder.
  EXPECT_EQ(a.body["Extrainfo"]["var"]["patch_uri"], server_->url() + "/patch");

  auto s = BaseSettings();
  s.latestVersion = "1.3.0";
  s.minVersion = "1.2.4";
  s.maintenance = true;
  s.patchUri = "https://patch.example.com/v2";
  s.storeUri = "https://store.example.com/moxa";
  // Replaces the running server, so the next answer can only come from the new settings.
  StartServer(s);
  a = Post("accountapi/GetVersion", {{"Platform", "3"}});
  EXPECT_EQ(a.body["LastVersion"], "1.3.0");
  EXPECT_EQ(a.body["MinVersion"], "1.2.4");
  EXPECT_EQ(a.body["Extrainfo"]["flag_maintain"], true);
  EXPECT_EQ(a.body["Extrainfo"]["var"]["patch_uri"], "https://patch.example.com/v2");
  EXPECT_EQ(a.body["Extrainfo"]["var"]["update_uri_googleplay"], "https://store.example.com/moxa");
}

TEST_F(ServiceTest, PatchAndNewsFilesAreServedFromTheirFoldersOnly) {
  std::string archive(300000, '\0');
  // The factor 7 is odd, so the bytes run through all 256 values, zeros included. A body handled
  // as C text or as lines would not compare equal.
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "patch" / "manifest.json", R"({"core.zip":123})"));
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "patch" / "core.zip", archive));
  // The hidden file, the file outside and the folder really exist, so a 404 for them means a
  // refusal and not a mere absence.
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "patch" / ".secret", "s"));
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "news" / "notice.xlsx", "n"));
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "outside.txt", "o"));
  std::filesystem::create_directories(serverDir_ / "content" / "patch" / "sub");

  HttpClient client(server_->port());
  auto manifest = client.Get("/patch/manifest.json");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->status, 200);
  EXPECT_EQ(manifest->body, R"({"core.zip":123})");
  auto zip = client.Get("/patch/core.zip");
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->body, archive);
  // HEAD has to announce the length that a GET would deliver.
  auto head = client.Head("/patch/core.zip");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(archive.size()));
  EXPECT_EQ(client.Get("/news/notice.xlsx")->body, "n");

  // Covers parent folders written plainly and percent-encoded, a hidden file, folders, an absolute
  // path and an encoded zero byte. All of them get the same 404 as a file that isn't there.
  for (const char* path : {"/patch/../outside.txt", "/patch/%2e%2e/outside.txt", "/patch/..%2foutside.txt",
                           "/patch/.secret", "/patch/sub", "/patch/", "/patch/missing.zip", "/news/../patch/core.zip",
                           "/patch//etc/passwd", "/patch/core.zip%00.json", "/outside.txt"}) {
    auto r = client.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_NE(r->body, "o") << path;
  }
  // The name check is also called directly, since an HTTP path can't bring each of these names to
  // it unchanged. A servable name is a single path part, so both kinds of slash are refused.
  for (const char* name : {"..", ".", "a/b", "a\\b", "", "x y"}) EXPECT_FALSE(server::IsServableName(name)) << name;
}

TEST(ServerSettings, FileOverDefaultsWithPathsFromItsFolder) {
  auto dir = MakeTempDir("moxa-settings");
  server::Settings s;
  std::string error;
  // Names only some of the members, so that the rest must keep their defaults, inside nested
  // objects too.
  ASSERT_TRUE(engine::files::WriteAtomic(dir / "server.json", R"({
    "port": 9000, "database": "data/game.db", "content_dir": "/srv/moxa", "version": {"minimum": "1.1.0"},
    "maintenance": true, "identity_public_key": "abc", "limits": {"value_bytes": 2048},
    "envelope": {"iv": "ABCDEFGHIJKLMNOP"}, "rank_cycle": {"seconds": 86400}})"));
  ASSERT_TRUE(server::LoadSettingsFile(dir / "server.json", s, error)) << error;
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.bindAddress, "127.0.0.1");
  // A relative path is taken from the folder of the settings file and not from the working
  // directory; the absolute content_dir stays as written.
  EXPECT_EQ(s.database, dir / "data/game.db");
  EXPECT_EQ(s.contentDir, "/srv/moxa");
  EXPECT_EQ(s.PatchFolder(), "/srv/moxa/patch");
  EXPECT_EQ(s.minVersion, "1.1.0");
  // The version object gave only the minimum, so its sibling is still the default.
  EXPECT_EQ(s.latestVersion, "1.0.0");
  EXPECT_TRUE(s.maintenance);
  EXPECT_EQ(s.limits.valueBytes, 2048u);
  EXPECT_EQ(s.envelope.iv, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(s.envelope.plainKey, Crypto::EnvelopeSettings::kDefaultPlainKey);
  EXPECT_EQ(s.rankCycleSeconds, 86400);
  EXPECT_TRUE(server::ValidateSettings(s, error)) << error;

  struct Case {
    const char* what;
    const char* text;
  } refused[] = {
      {"not JSON", "{"},
      {"not an object", "[1]"},
      {"unknown member", R"({"prot": 80})"},
      {"unknown nested member", R"({"limits": {"values": 1}})"},
      {"port as text", R"({"port": "80"})"},
      {"negative size", R"({"limits": {"value_bytes": -1}})"},
      {"flag as number", R"({"maintenance": 1})"},
  };
  for (const auto& c : refused) {
    // Starts from a port that is no default, to see that a refused text leaves the settings as
    // they were.
    server::Settings before;
    before.port = 1234;
    EXPECT_FALSE(server::ApplySettingsJson(c.text, dir, before, error)) << c.what;
    EXPECT_EQ(before.port, 1234) << c.what;  // nothing applied
  }
  // Each change spoils one member of the default settings. The values are of the right type, so it
  // takes ValidateSettings, not the JSON reader, to refuse them.
  struct Invalid {
    const char* what;
    std::function<void(server::Settings&)> change;
  } invalid[] = {
      {"port", [](server::Settings& x) { x.port = 70000; }},
      {"threads", [](server::Settings& x) { x.threads = 0; }},
      {"nonce length", [](server::Settings& x) { x.envelope.iv = "short"; }},
      {"associated data length", [](server::Settings& x) { x.envelope.associatedData = "toolongvalue"; }},
      {"cycle", [](server::Settings& x) { x.rankCycleSeconds = 0; }},
  };
  for (const auto& c : invalid) {
    server::Settings x;
    c.change(x);
    EXPECT_FALSE(server::ValidateSettings(x, error)) << c.what;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ServiceTest, StartsOnceStopsCleanlyAndRefusesABadKey) {
  std::string url = server_->url();
  // A search from the end limited to position 0 is a test for the beginning of the text.
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
  // A second server can't take the port of the first.
  auto s = BaseSettings();
  // Has its own database, so the port is all the two servers compete for.
  s.database = serverDir_ / "other.db";
  s.port = server_->port();
  server::GameServer second(s);
  std::string error;
  EXPECT_FALSE(second.Start(error));
  EXPECT_FALSE(error.empty());

  // Stopping twice is allowed; the second call must do nothing harmful.
  server_->Stop();
  server_->Stop();
  // The port comes from the address saved at the start of the test, before the server was stopped.
  // The request must then fail as a connection and not with an HTTP error.
  HttpClient client(std::stoi(url.substr(url.rfind(':') + 1)));
  EXPECT_FALSE(client.Post("/tw/accountapi/GetVersion", "Platform=1", "application/x-www-form-urlencoded"));

  auto bad = BaseSettings();
  bad.identityPublicKey = "not-a-key";
  // EmbeddedServer reports unusable settings by throwing from its constructor, unlike GameServer,
  // whose Start returns false and sets the error text.
  EXPECT_THROW(server::EmbeddedServer{bad}, std::invalid_argument);
}

TEST_F(ServiceTest, ARestartWithoutRequestsWritesNothing) {
  TestPlayer p = NewPlayer();
  ASSERT_EQ(As(p, "accountapi/SetDataEx", {{"Data", R"([["2","k","v",""]])"}}).code(), 0);
  // Takes the whole content of each database and its write-ahead log. SQLite's shared-memory file
  // is left out, as it is only an index rebuilt from the log.
  auto files = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(serverDir_ / "db")) {
      auto name = entry.path().filename().string();
      if (name.ends_with(".db") || name.ends_with(".db-wal"))
        bytes[name] = engine::files::Read(entry.path()).value_or("");
    }
    return bytes;
  };
  // The server has to be gone before the files are read, or the snapshot could catch it in the
  // middle of a write.
  server_.reset();
  auto before = files();
  EXPECT_EQ(before.size(), 10u);  // five databases, each with its log kept
  Restart();
  server_.reset();
  EXPECT_EQ(files(), before);
  Restart();
  // The value and the session of p have both outlived two restarts.
  EXPECT_EQ(As(p, "accountapi/GetDataEx", {{"Keys", R"(["k"])"}}).body["Values"][0][1], "v");
}

TEST_F(ServiceTest, ConcurrentPlayersKeepTheirOwnValues) {
  constexpr int kPlayers = 8, kRounds = 20;
  std::vector<TestPlayer> players;
  // The players are all made before the first thread starts, so the threads only read the vector.
  for (int i = 0; i < kPlayers; ++i) players.push_back(NewPlayer());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kPlayers; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is shared by
    // reference and outlives the threads through the joins below.
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        json rows = json::array(
            {json::array({"2", "counter", std::to_string(r), ""}), json::array({"2", "owner", players[i].pid, ""})});
        // The test macros are not used inside the threads; failures are counted in an atomic and
        // checked once at the end. A round can count twice, for the save and for the read.
        if (As(players[i], "accountapi/SetDataEx", {{"Data", rows.dump()}}).code() != 0) ++failures;
        // Each player uses the same two key names, so a mix-up between players would show in
        // owner, and a lost or late write in counter.
        auto got = As(players[i], "accountapi/GetDataEx", {{"Keys", R"(["counter","owner"])"}});
        if (got.code() != 0 || got.body["Values"][0][1] != std::to_string(r) ||
            got.body["Values"][1][1] != players[i].pid)
          ++failures;
      }
    });
  }
  // Joining comes before the count is read, and before the thread objects are destroyed, which
  // would end the program if they were still joinable.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace moxa::test
