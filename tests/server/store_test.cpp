// The account store: values kept byte for byte, per player, across restarts.
#include "server/storage.h"
#include "tests/support/game_server_fixture.h"

namespace moxa::test {
namespace {

using nlohmann::json;

// Checks the account store from the outside: tests write rows with SetDataEx, read them with
// GetDataEx, list them with GetKeysList and compare the answers with what was sent. The helpers
// turn C++ lists into the JSON text those requests carry in a single field. Later tests stop the
// server, and two of them also rewrite its SQLite files by hand into an earlier layout before
// starting it again. Those tests let go of the server before they open a database themselves.
class StoreTest : public ServerTest {
 protected:
  // Each pair becomes a row of four strings: the operation "2", the key, the value and an empty
  // last column. The pair {"a", "1"} is sent as [["2","a","1",""]]. Rows keep the order of the
  // pairs, which matters when a key occurs twice.
  Answer Set(const TestPlayer& p, const std::vector<std::pair<std::string, std::string>>& pairs,
             bool multipart = true) {
    json rows = json::array();
    for (auto& [k, v] : pairs) rows.push_back({"2", k, v, ""});
    return As(p, "accountapi/SetDataEx", {{"Data", rows.dump()}}, multipart);
  }
  Answer Get(const TestPlayer& p, const std::vector<std::string>& keys) {
    return As(p, "accountapi/GetDataEx", {{"Keys", json(keys).dump()}}, true);
  }
  // The first column of each listed row is the key. Callers compare the whole vector, so they
  // check the order of the list as well as its contents. A failed request is reported but doesn't
  // stop the helper.
  std::vector<std::string> Keys(const TestPlayer& p) {
    auto a = As(p, "accountapi/GetKeysList");
    EXPECT_EQ(a.code(), 0);
    std::vector<std::string> keys;
    for (auto& row : a.body["Data"]) keys.push_back(row[0].get<std::string>());
    return keys;
  }
};

TEST_F(StoreTest, ValuesComeBackByteForByte) {
  TestPlayer p = NewPlayer();
  std::string envelope = Cipher(p.ikey).Encrypt(R"({"Type":"MOXA.Trait","Identifier":"Wallet"})", false);
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // only "a".
  std::string nul("a\0b", 3);
  struct Case {
    const char* what;
    std::string value;
    bool multipart;
  } cases[] = {
      {"an envelope", envelope, false},
      {"an envelope, multipart", envelope, true},
      {"unicode", "錢包 ✓ 😀", true},
      {"a NUL byte", nul, true},
      {"quotes and backslashes", R"(a"b\c'd\\"e)", false},
      {"SQL", "'); DROP TABLE store; --", false},
      {"line ends and tabs", "a\r\nb\n\tc ", true},
      {"spaces only", "   ", false},
      {"JSON text", R"({"k":[1,2,{"x":null}]})", true},
      {"a megabyte", std::string(1 << 20, 'x'), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A key of its own for each case keeps the earlier values in place, so key-0 still holds the
    // envelope when it is read and decrypted after the loop.
    std::string key = "key-" + std::to_string(n++);
    ASSERT_EQ(Set(p, {{key, c.value}}, c.multipart).code(), 0) << c.what;
    auto got = Get(p, {key});
    ASSERT_EQ(got.code(), 0) << c.what;
    ASSERT_EQ(got.body["Values"].size(), 1u);
    EXPECT_EQ(got.body["Values"][0][0], 0) << c.what;
    EXPECT_EQ(got.body["Values"][0][1].get<std::string>(), c.value) << c.what;
  }
  auto read = Get(p, {"key-0"});
  EXPECT_EQ(Cipher(p.ikey).Decrypt(read.body["Values"][0][1].get<std::string>(), false),
            R"({"Type":"MOXA.Trait","Identifier":"Wallet"})");
}

TEST_F(StoreTest, EmptyValueDeletesAndRowsFollowTheRequestOrder) {
  TestPlayer p = NewPlayer();
  ASSERT_EQ(Set(p, {{"b", "2"}, {"a", "1"}, {"c", "3"}}).code(), 0);
  // The empty value removes b, written just above, while c appears twice in one request and must
  // end as "last".
  ASSERT_EQ(Set(p, {{"b", ""}, {"c", "first"}, {"c", "last"}}).code(), 0);  // later rows win
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"a", "c"}));

  // The request mixes a key never stored, one deleted and one asked for twice. The answer has a
  // row for each of the five, in the same places, with nothing merged or left out.
  auto got = Get(p, {"c", "missing", "a", "b", "c"});
  ASSERT_EQ(got.code(), 0);
  auto& rows = got.body["Values"];
  ASSERT_EQ(rows.size(), 5u);
  // Status 0 comes with the stored value. Status 10 with an empty value means there is no such
  // key, and a deleted key answers just like one that never existed.
  struct Row {
    int status;
    std::string value;
  } want[] = {{0, "last"}, {10, ""}, {0, "1"}, {10, ""}, {0, "last"}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i][0], want[i].status) << i;
    EXPECT_EQ(rows[i][1], want[i].value) << i;
  }
  EXPECT_EQ(Get(p, {}).body["Values"], json::array());
  // Deleting a key that isn't there succeeds, so a client can repeat a delete.
  EXPECT_EQ(Set(p, {{"never-there", ""}}).code(), 0);
}

TEST_F(StoreTest, APlayerReachesOnlyTheirOwnStore) {
  // Stores are kept in a few files by player: a neighbour in another file and one in the same.
  std::vector<TestPlayer> players;
  // The <= makes one player more than there are files, so at least two must share one. With 4
  // files that gives 5 players, the last of them 4 places after the first.
  for (int i = 0; i <= server::StoreShards::kCount; ++i) players.push_back(NewPlayer());
  // The reference points into the vector, so no player may be added from here on.
  const TestPlayer& alice = players.front();
  ASSERT_EQ(Set(alice, {{"Wallet", "alice's"}}).code(), 0);

  for (const TestPlayer* other : {&players[1], &players.back()}) {
    // The other asks for the same key, and names Alice in every field they can think of.
    auto got = As(*other, "accountapi/GetDataEx",
                  {{"Keys", R"(["Wallet"])"}, {"PID", alice.pid}, {"UID", alice.uid}, {"pid", alice.pid}});
    // The request itself succeeds; the missing key shows only in the status of its row.
    ASSERT_EQ(got.code(), 0);
    EXPECT_EQ(got.body["Values"][0][0], 10);
    EXPECT_TRUE(Keys(*other).empty());

    // The write is accepted but lands in the sender's own store, whatever PID says. Alice's value
    // and key list are checked after it.
    ASSERT_EQ(
        As(*other, "accountapi/SetDataEx", {{"Data", R"([["2","Wallet","other's",""]])"}, {"PID", alice.pid}}).code(),
        0);
    ASSERT_EQ(Set(*other, {{"Wallet", ""}}).code(), 0);  // deletes their own, not Alice's
    EXPECT_EQ(Get(alice, {"Wallet"}).body["Values"][0][1], "alice's");
    EXPECT_EQ(Keys(alice), std::vector<std::string>{"Wallet"});
  }
}

TEST_F(StoreTest, ABadRowStoresNothing) {
  TestPlayer p = NewPlayer();
  ASSERT_EQ(Set(p, {{"kept", "old"}}).code(), 0);
  // One byte over the configured limit, the smallest value that must be refused for its size.
  std::string big(server_->settings().limits.valueBytes + 1, 'x');
  // Where a later row is the bad one, the first row is a valid change of "kept" to "new". A server
  // that stored rows as it read them would be caught by that. Malformed data answers 3, a value
  // over the limit 21.
  struct Case {
    const char* what;
    std::string data;
    int code;
  } cases[] = {
      {"not JSON", "[[\"2\",\"kept\",\"new\",\"\"],", 3},
      {"not an array", R"({"kept":"new"})", 3},
      {"a row of two", R"([["2","kept","new",""],["2","x"]])", 3},
      {"unknown operation", R"([["2","kept","new",""],["9","x","y",""]])", 3},
      {"a number as value", R"([["2","kept","new",""],["2","x",5,""]])", 3},
      {"an empty key", R"([["2","kept","new",""],["2","","y",""]])", 3},
      {"a value too large",
       json::array({json::array({"2", "kept", "new", ""}), json::array({"2", "x", big, ""})}).dump(), 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(As(p, "accountapi/SetDataEx", {{"Data", c.data}}, true).code(), c.code) << c.what;
    EXPECT_EQ(Get(p, {"kept"}).body["Values"][0][1], "old") << c.what;
    // The key list shows that the refused row's own key, such as x, wasn't added either.
    EXPECT_EQ(Keys(p), std::vector<std::string>{"kept"}) << c.what;
  }
  // A missing field and a key that isn't a string are refused with the same code as malformed
  // rows.
  EXPECT_EQ(As(p, "accountapi/SetDataEx", {}).code(), 3);
  EXPECT_EQ(As(p, "accountapi/GetDataEx", {{"Keys", R"(["a",1])"}}).code(), 3);
}

TEST_F(StoreTest, ARestartKeepsEverything) {
  TestPlayer p = NewPlayer();
  ASSERT_EQ(Set(p, {{"Profile", "p1"}, {"Wallet", "w1"}}).code(), 0);
  ASSERT_EQ(
      As(p, "accountapi/SetProfile", {{"SubSrvID", "1"}, {"NickName", "Ann"}, {"Money", "0"}, {"Stage", "101"}}).code(),
      0);
  ASSERT_EQ(As(p, "accountapi/UpdateGlobalKeyValue", {{"Key", "ActivatedPlayers"}, {"Value", "1"}}).code(), 0);
  Restart();
  // The session outlives the restart too.
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"Profile", "Wallet"}));
  EXPECT_EQ(Get(p, {"Wallet"}).body["Values"][0][1], "w1");
  // The request adds to the stored number, so sending 0 reads it: 1 + 0 gives 1, where a lost
  // value would give 0.
  EXPECT_EQ(As(p, "accountapi/UpdateGlobalKeyValue", {{"Key", "ActivatedPlayers"}, {"Value", "0"}}).body["Value"], 1);
  auto profile = Post("accountapi/GetMultiProfile", {{"PID", "[\"" + p.pid + "\"]"}, {"Flags", "[ 2 ]"}});
  EXPECT_EQ(profile.body["Data"][0][0], "Ann");
  // Logging in on a copy leaves p with the identity from before the restart to compare against.
  TestPlayer again = p;
  ASSERT_EQ(Login(again).code(), 0);
  EXPECT_EQ(again.pid, p.pid);
  EXPECT_EQ(again.ikey, p.ikey);
}

// A database of the server from before the stores had files of their own (one "store" table
// in the main database) is taken over whole at its first start.
TEST_F(StoreTest, AnOlderDatabaseKeepsEveryStore) {
  std::vector<TestPlayer> players;
  for (int i = 0; i <= server::StoreShards::kCount; ++i) players.push_back(NewPlayer());
  // The 15 bytes are 3 for "nul", 1 for the NUL, 7 for "inside " and 4 for the emoji.
  const std::string binary("nul\0inside \xF0\x9F\x98\x80", 15);
  for (std::size_t i = 0; i < players.size(); ++i) {
    ASSERT_EQ(Set(players[i], {{"Wallet", "w" + std::to_string(i)}, {"Hero [1]", binary}}).code(), 0);
    // Wallet is now at revision 2 and "Hero [1]" still at 1, so the checks below can tell kept
    // revisions from ones counted afresh.
    ASSERT_EQ(Set(players[i], {{"Wallet", "w" + std::to_string(i) + "'"}}).code(), 0);  // rev 2
  }
  server_.reset();

  // Put the layout back as the older server wrote it.
  const auto main = BaseSettings().database;
  {
    // The block ends this connection before the server opens the same database again.
    server::Connection c(main, false);
    c.Execute(
        "CREATE TABLE store(pid INTEGER NOT NULL REFERENCES players(pid), key TEXT NOT NULL, "
        "value TEXT NOT NULL, rev INTEGER NOT NULL, UNIQUE(pid, key))");
    for (int i = 0; i < server::StoreShards::kCount; ++i) {
      auto shard = server::StoreShards::FilePath(main, i);
      c.Prepare("ATTACH ?1 AS shard").Bind(1, shard.string()).Exec();
      // The plain name store means the table in the main database, which SQLite looks in before
      // attached ones. SELECT * relies on both tables having their columns in the same order.
      c.Execute("INSERT INTO store SELECT * FROM shard.store");
      c.Execute("DETACH shard");
      // SQLite's write-ahead log and shared-memory files go with their database. A suffix that has
      // no file is no error for remove.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(shard.string() + suffix);
    }
    c.Execute("PRAGMA user_version=1");
  }

  // The first start moves the rows and the second finds them already moved. Both must give the
  // same values and revisions, so nothing is lost or applied twice.
  for (int start = 0; start < 2; ++start) {
    Restart();
    for (std::size_t i = 0; i < players.size(); ++i) {
      EXPECT_EQ(Keys(players[i]), (std::vector<std::string>{"Hero [1]", "Wallet"}));
      auto got = Get(players[i], {"Wallet", "Hero [1]"});
      ASSERT_EQ(got.code(), 0);
      // A row holds status, value and revision: for player 0 that is 0, "w0'" and 2.
      EXPECT_EQ(got.body["Values"][0], json::array({0, "w" + std::to_string(i) + "'", 2}));
      EXPECT_EQ(got.body["Values"][1], json::array({0, binary, 1}));
    }
  }
  server_.reset();
  server::Connection c(main, false);
  // A count of 0 means the old table is gone from the main database, not just emptied.
  auto st = c.Prepare("SELECT count(*) FROM sqlite_schema WHERE name = 'store'");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int(0), 0);
}

// Stores written before the server kept each player's usage have it counted at the first start.
TEST_F(StoreTest, AStoreFromBeforeItsUsageWasKeptIsCountedAtTheFirstStart) {
  TestPlayer p = NewPlayer();
  ASSERT_EQ(Set(p, {{"a", "1111"}, {"b", "2222"}}).code(), 0);
  server_.reset();
  for (int i = 0; i < server::StoreShards::kCount; ++i) {
    server::Connection c(server::StoreShards::FilePath(BaseSettings().database, i), false);
    // Without the usage table, its triggers and the newer version number, each file looks as it
    // did before usage was kept, while its rows stay.
    c.Execute(
        "DROP TRIGGER store_usage_insert; DROP TRIGGER store_usage_update; DROP TRIGGER store_usage_delete; "
        "DROP TABLE store_usage; PRAGMA user_version=1");
  }
  auto s = BaseSettings();
  // With room for three keys, a and b leave space for c, and d would be the fourth. Had the older
  // two not been counted, d would pass as the second.
  s.limits.storeKeys = 3;
  StartServer(s);
  EXPECT_EQ(Set(p, {{"c", "3"}}).code(), 0);
  EXPECT_EQ(Set(p, {{"d", "4"}}).code(), 21);  // the two older keys count
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace moxa::test
