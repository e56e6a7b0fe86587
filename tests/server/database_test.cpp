// The storage layer under concurrent writers: a request's work is kept whole or not at all,
// and a request that was told its work is kept finds it there.
#include "server/sqlite.h"
#include "server/storage.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace moxa::test {
namespace {

using server::Access;
using server::Database;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("moxa-db"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::set<std::int64_t> Ids(Database& db) {
    std::set<std::int64_t> ids;
    Database::Lease lease(db, Access::Read);
    auto st = lease.connection->Prepare("SELECT value FROM counters");
    while (st.Step()) ids.insert(st.Int(0));
    return ids;
  }
  std::filesystem::path dir_;
};

TEST_F(DatabaseTest, WritersAreKeptWholeOrNotAtAllUnderLoad) {
  Database db(dir_ / "t.db", server::MainSchema());
  {
    // A small page budget, so some writes run out of space on the way.
    Database::Lease lease(db, Access::Write);
    lease.connection->Execute("PRAGMA max_page_count=400");
    lease.Commit();
  }
  constexpr int kThreads = 16, kPerThread = 60;
  std::mutex mutex;
  std::set<std::int64_t> kept, refused;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 gen(static_cast<unsigned>(t));
      for (int i = 0; i < kPerThread; ++i) {
        std::int64_t id = t * 1000 + i;
        bool ok = false;
        try {
          Database::Lease lease(db, Access::Write);
          // Two rows per request: both or neither may stay.
          for (const char* suffix : {"a", "b"}) {
            lease.connection->Prepare("INSERT INTO counters(key, value) VALUES (?1, ?2)")
                .Bind(1, std::to_string(id) + suffix)
                .Bind(2, id)
                .Exec();
          }
          int roll = static_cast<int>(gen() % 10);
          if (roll == 0) throw std::runtime_error("the request fails");
          if (roll == 2) {
            // Checked only at commit: fails the whole shared commit, the others in it too.
            lease.connection->Execute("PRAGMA defer_foreign_keys=ON");
            lease.connection->Prepare("INSERT INTO sessions(token_hash, pid, expires_at) VALUES (?1, 424242, 0)")
                .Bind(1, std::to_string(id))
                .Exec();
          }
          if (roll == 1) {
            lease.connection->Prepare("INSERT INTO game_logs(pid, received_at, log_id, row) VALUES (1, 0, 'x', ?1)")
                .Bind(1, std::string(20000, 'x'))
                .Exec();
          }
          lease.Commit();
          ok = true;
        } catch (const std::exception&) {
        }
        std::lock_guard lock(mutex);
        (ok ? kept : refused).insert(id);
      }
    });
  }
  for (auto& th : threads) th.join();

  Database::Lease lease(db, Access::Read);
  std::map<std::int64_t, int> rows;
  auto st = lease.connection->Prepare("SELECT value FROM counters");
  while (st.Step()) ++rows[st.Int(0)];
  for (auto id : kept) EXPECT_EQ(rows[id], 2) << id;
  for (auto id : refused) EXPECT_EQ(rows.count(id), 0u) << id;
  EXPECT_FALSE(kept.empty());
  EXPECT_FALSE(refused.empty());
}

TEST_F(DatabaseTest, ReadersSeeOnlyCommittedWork) {
  Database db(dir_ / "t.db", server::MainSchema());
  Database::Lease writer(db, Access::Write);
  writer.connection->Prepare("INSERT INTO counters(key, value) VALUES ('k', 1)").Exec();
  {
    Database::Lease reader(db, Access::Read);
    auto st = reader.connection->Prepare("SELECT count(*) FROM counters");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 0);
  }
  writer.Commit();
  Database::Lease reader(db, Access::Read);
  auto st = reader.connection->Prepare("SELECT count(*) FROM counters");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int(0), 1);
}

TEST_F(DatabaseTest, TheLogIsCopiedBackAndStartsAgainWhileReadersKeepReading) {
  Database db(dir_ / "t.db", server::MainSchema(), {.checkpointPages = 50, .restartPages = 200});
  auto bytes = [&](const char* suffix) {
    std::error_code ec;
    auto n = std::filesystem::file_size(dir_ / ("t.db" + std::string(suffix)), ec);
    return ec ? std::uintmax_t{0} : n;
  };
  const auto before = bytes("");
  std::atomic<bool> writing{true};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (writing) {
        Database::Lease reader(db, Access::Read);
        auto st = reader.connection->Prepare("SELECT max(rowid) FROM counters");
        EXPECT_TRUE(st.Step());
      }
    });
  }
  // About 12 MB of rows in many commits, with some reader at work at every moment.
  constexpr int kCommits = 600;
  for (int i = 0; i < kCommits; ++i) {
    Database::Lease lease(db, Access::Write);
    for (int j = 0; j < 5; ++j) {
      lease.connection->Prepare("INSERT INTO counters(key, value) VALUES (?1, 0)")
          .Bind(1, std::to_string(i * 5 + j) + std::string(4000, 'x'))
          .Exec();
    }
    lease.Commit();
  }
  // Only checkpoints write the database file itself before it is closed.
  for (int i = 0; i < 500 && bytes("") < before + 6'000'000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  writing = false;
  for (auto& t : readers) t.join();
  EXPECT_GE(bytes(""), before + 6'000'000);
  // The log's file is as large as the log ever was: well under the 12 MB written (without the
  // restarts it held nearly all of it). On a loaded machine the restart finds its moment later.
  EXPECT_LT(bytes("-wal"), 8'000'000u);
}

TEST_F(DatabaseTest, RefusesADatabaseOfANewerSchema) {
  { Database db(dir_ / "t.db", server::MainSchema()); }
  {
    server::Connection c(dir_ / "t.db", false);
    c.Execute("PRAGMA user_version=99");
  }
  EXPECT_THROW(Database(dir_ / "t.db", server::MainSchema()), server::DbError);
  std::filesystem::create_directories(dir_ / "folder.db");
  EXPECT_THROW(Database(dir_ / "folder.db", server::MainSchema()), server::DbError);
}

}  // namespace
}  // namespace moxa::test
