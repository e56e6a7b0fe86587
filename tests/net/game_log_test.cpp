// Game logs: batching per frame, resending after failures, the bounds of the queue, and the
// activated-players counter, against a recording peer and against the real server.
#include "net/game_log.h"
#include "tests/net/live_server_fixture.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

namespace moxa::test {
namespace {

using game::LogQueue;
using nlohmann::ordered_json;

// Follows log records from Send to their destination. Some tests give the queue a client whose
// peer records each post and returns a canned answer, so the exact JSON and the number of requests
// can be compared; others let the real server store the batches and then read its database. Send
// only queues: a later frame posts the batch, and its answer also arrives inside a frame, so tests
// step frames before they look at requests or rows.
class GameLogWireTest : public WireTest {
 protected:
  std::size_t Requests() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }
  // The ordered form keeps the keys as they were sent, so comparing dump() also checks their
  // order. An index not yet received makes at() throw; a request without "Data" gives a null
  // value.
  ordered_json Batch(std::size_t i) {
    std::lock_guard lock(mutex_);
    for (auto& [k, v] : seen_.at(i).fields)
      if (k == "Data") return ParseOrderedJson(v);
    return nullptr;
  }
  // Frames until every batch sent has its answer.
  void Settle(LogQueue& q) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(DriveFrames([&] { return q.InFlight() == 0; }));
  }
  // Frames until the peer has seen n requests and their answers are in.
  void AwaitRequests(LogQueue& q, std::size_t n) {
    // The peer records a request before the client has its answer, so the count alone could be
    // reached while a failed batch is not yet back in the queue.
    ASSERT_TRUE(DriveFrames([&] { return Requests() >= n && q.InFlight() == 0; })) << Requests();
  }
};

TEST_F(GameLogWireTest, RecordsOfOneFrameGoOutTogetherInTheNext) {
  LogQueue q(*api_);
  Frames(5);
  EXPECT_EQ(Requests(), 0u);  // nothing queued, nothing sent

  q.Send("2", {"buy", 5.0, 100.0, "shop"});
  q.Send("1", {12.5, std::int64_t{1203}, 350.0, 9000.0, std::int64_t{5400}});
  q.Send("2", {std::monostate{}, -1.0, 99.0, std::monostate{}});
  EXPECT_EQ(q.Queued(), 3u);
  // InFlight() is still 0 while records only wait in the queue, so Settle needs this frame before
  // it has anything to wait for.
  Frames(1);
  Settle(q);
  Frames(3);
  ASSERT_EQ(Requests(), 1u);
  EXPECT_EQ(Last().path, "/tw/logapi/GameLog3");
  // Groups stand in the order their ids were first sent, "2" before "1". Integers go out as
  // doubles (1203 becomes 1203.0) and an empty value as 0.0.
  EXPECT_EQ(Batch(0).dump(), R"({"2":{"data":[["buy",5.0,100.0,"shop"],[0.0,-1.0,99.0,0.0]],"child_index":0},)"
                             R"("1":{"data":[[12.5,1203.0,350.0,9000.0,5400.0]],"child_index":0}})");
  EXPECT_EQ(q.Queued(), 0u);
}

TEST_F(GameLogWireTest, AFailedBatchGoesAgainAheadOfNewerRecordsAfterAWait) {
  LogQueue q(*api_);
  // The peer still answers with status 200; a body that does not parse is enough to count as a
  // failure.
  Answer("not json");
  q.Send("1", {"first"});
  AwaitRequests(q, 1);
  ASSERT_EQ(Requests(), 1u);
  EXPECT_EQ(q.Queued(), 1u);  // back in the queue

  Answer(R"({"ResultCode":0})");
  q.Send("1", {"second"});
  q.Send("2", {"third"});
  Frames(30);  // within the first wait of a second
  EXPECT_EQ(Requests(), 1u);
  AwaitRequests(q, 2);
  ASSERT_EQ(Requests(), 2u);
  EXPECT_EQ(Batch(1).dump(),
            R"({"1":{"data":[["first"],["second"]],"child_index":0},"2":{"data":[["third"]],"child_index":0}})");

  // Success ended the wait: the next record goes in the next frame.
  q.Send("1", {"fourth"});
  // Were the wait still running, "fourth" would stay queued after this single frame.
  Frames(1);
  EXPECT_EQ(q.Queued(), 0u);
  AwaitRequests(q, 3);
}

TEST_F(GameLogWireTest, WaitsGrowWhileTheServerKeepsFailing) {
  LogQueue q(*api_);
  Answer("not json");
  q.Send("1", {"x"});
  AwaitRequests(q, 1);  // first failure: wait 1 s
  AwaitRequests(q, 2);  // second failure: wait 2 s
  Frames(100);
  EXPECT_EQ(Requests(), 2u);
  AwaitRequests(q, 3);
  // Three failures neither lose the record nor multiply it.
  EXPECT_EQ(q.Queued(), 1u);
}

TEST(GameLogStats, StageScoresAndTheStatisticsRow) {
  struct Case {
    const char* stage;
    std::int64_t score;
  };
  // The score is the first number times 100 plus the second: "5-10" gives 5 * 100 + 10 = 510. Text
  // that is not two whole numbers around a dash gives 0.
  for (const Case& c : {Case{"1-1", 101}, Case{"12-4", 1204}, Case{"5-10", 510}, Case{"", 0}, Case{"3", 0},
                        Case{"a-1", 0}, Case{"1-", 0}, Case{"1-2x", 0}})
    EXPECT_EQ(game::Log::StageScore(c.stage), c.score) << c.stage;
  auto row = game::Log::AccountStats(12.4, "12-3", 350, 9000, 5400);
  EXPECT_EQ(row, (std::vector<WebAPI::LogValue>{12.4, std::int64_t{1203}, 350.0, 9000.0, std::int64_t{5400}}));
}

class GameLogServerTest : public LiveServerTest {
 protected:
  std::vector<std::string> StoredRows(const std::string& pid) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    auto path = serverDir_ / "db" / "server.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails, and it must be closed too.
      sqlite3_close(db);
      return rows;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT log_id || ':' || row FROM game_logs WHERE pid = ?1 ORDER BY id", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, pid.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // sqlite3_close refuses a connection that still has an unfinalized statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }
};

TEST_F(GameLogServerTest, BatchesReachTheServer) {
  Player& p = NewPlayer();
  LogQueue q(*p);
  q.Send(game::Log::kAccountStatsID, game::Log::AccountStats(3.5, "2-7", 120, 4500, 60));
  q.Send(game::Log::kTransactionID, {"summon", -10.0, 110.0, std::monostate{}});
  // Both counts are needed: InFlight() is 0 before the first frame, and Queued() reaches 0 while
  // the answer is still out.
  ASSERT_TRUE(DriveFrames([&] { return q.Queued() == 0 && q.InFlight() == 0; }));
  EXPECT_EQ(StoredRows(p.pid),
            (std::vector<std::string>{R"(1:[3.5,207.0,120.0,4500.0,60.0])", R"(2:["summon",-10.0,110.0,0.0])"}));
}

TEST_F(GameLogServerTest, TheQueueIsBoundedAndABacklogGoesInBatchesTheServerTakes) {
  Player& p = NewPlayer();
  LogQueue q(*p);
  for (std::size_t i = 0; i < LogQueue::kMaxRecords + 5; ++i) q.Send("1", {static_cast<std::int64_t>(i)});
  EXPECT_EQ(q.Queued(), LogQueue::kMaxRecords);
  EXPECT_EQ(q.Dropped(), 5u);  // the oldest went first

  Frames(1);
  EXPECT_EQ(q.Queued(), LogQueue::kMaxRecords - LogQueue::kMaxBatchRecords);
  // InFlight() counts records, not requests: one frame sent one full batch.
  EXPECT_EQ(q.InFlight(), LogQueue::kMaxBatchRecords);
  ASSERT_TRUE(DriveFrames([&] { return q.Queued() == 0 && q.InFlight() == 0; }));
  // Batches in flight together may arrive in any order: every record arrived once.
  std::set<std::string> rows;
  for (const auto& r : StoredRows(p.pid)) EXPECT_TRUE(rows.insert(r).second) << r;
  std::set<std::string> expected;
  // Values 0 to 4 were dropped, so the first row expected is "1:[5.0]".
  for (std::size_t i = 5; i < LogQueue::kMaxRecords + 5; ++i) expected.insert(fmt::format("1:[{}.0]", i));
  EXPECT_EQ(rows, expected);
}

TEST_F(GameLogServerTest, TheActivatedPlayersCounter) {
  Player& p = NewPlayer();
  // The counter calls take nothing but a callback, so the shared client needs the address and
  // identity first.
  WebAPI& api = WebAPI::Instance();
  ASSERT_TRUE(api.SetDomainURL(server_->url()));
  api.SetIdentity(p.uid, p.pid, p.ikey, p.session);

  auto read = [] { return std::get<0>(Await<double>([](auto cb) { game::Log::GetActivatedPlayers(cb); })); };
  auto activate = [] { return std::get<0>(Await<bool>([](auto cb) { game::Log::ActivatePlayer(cb); })); };
  EXPECT_EQ(read(), 0);
  EXPECT_TRUE(activate());
  EXPECT_TRUE(activate());
  EXPECT_EQ(read(), 1);  // a player counts once

  server_->Stop();
  // Failure still calls back, with -1, which cannot be mistaken for a count of 0.
  EXPECT_EQ(read(), -1);
  EXPECT_FALSE(activate());
}

}  // namespace
}  // namespace moxa::test
