#pragma once
// A thin SQLite layer for the game server: connections with cached prepared statements,
// bound parameters only, and a pool in which writers take turns.
//
//   Database db(path, MainSchema(), {.durableCommits = false});
//   db.Run(Access::Write, [&](Connection& c) {
//     auto st = c.Prepare("INSERT INTO counters(key, value) VALUES (?1, ?2)");
//     st.Bind(1, key).Bind(2, std::int64_t{1}).Exec();
//   });
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace moxa::server {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from its connection's cache; reset when it goes out of scope.
class Statement {
 public:
  // `inUse` is the cache's flag (cleared on destruction); without it the statement is owned
  // and finalized.
  Statement(sqlite3_stmt* st, bool* inUse) : st_(st), inUse_(inUse) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept : st_(o.st_), inUse_(o.inUse_) { o.st_ = nullptr; }
  ~Statement();

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  Statement& Bind(int index, double value);
  // Texts are bound with their length, so embedded NUL bytes survive.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Statement& BindBlob(int index, std::string_view bytes);
  Statement& BindNull(int index);
  // Binds ?1, ?2, ... in order.
  template <typename... T>
  Statement& Args(const T&... values) {
    int index = 0;
    (Bind(++index, values), ...);
    return *this;
  }

  // True while a row is available.
  bool Step();
  // Runs to completion (no rows expected).
  void Exec();

  std::int64_t Int(int column) const { return sqlite3_column_int64(st_, column); }
  double Double(int column) const { return sqlite3_column_double(st_, column); }
  std::string Text(int column) const;
  bool IsNull(int column) const { return sqlite3_column_type(st_, column) == SQLITE_NULL; }

 private:
  void Check(int rc) const;
  sqlite3_stmt* st_;
  bool* inUse_;
};

class Connection {
 public:
  // Without `checkpointOnClose` the last connection to close leaves the log as it is, for the
  // next open to read: no flush to disk at close, and no log to make anew at open.
  Connection(const std::filesystem::path& path, bool durableCommits, bool checkpointOnClose = true);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements are prepared once per connection and reused.
  Statement Prepare(std::string_view sql);
  // For statements without parameters or results (schema, pragmas); parsed on every call.
  void Execute(const char* sql);
  // One statement without parameters or results, prepared once (transaction control).
  void Run(std::string_view sql) { Prepare(sql).Exec(); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int Changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() const { return db_; }

 private:
  struct Cached {
    sqlite3_stmt* st = nullptr;
    bool inUse = false;
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Cached> cache_;
};

enum class Access { Read, Write };

// The tables of one database file. `version` is kept in the file; a file of a newer version
// is refused, one of an older version is brought up to date by `upgrade` (in the same
// transaction, before `sql` runs) or refused when there is none.
struct Schema {
  const char* sql;
  int version;
  std::function<void(Connection&, int fromVersion)> upgrade;
};

struct DatabaseOptions {
  // Wait for the disk at every commit (synchronous=FULL); otherwise only at checkpoints,
  // which keeps every commit across a crash of the server but not of the machine.
  bool durableCommits = false;
  // Log pages after which the checkpointer copies what it can back into the database file.
  int checkpointPages = 1000;
  // Log pages after which it waits for a moment when no reader needs the log, so that the log
  // starts again from its beginning: readers always at work would otherwise keep it growing.
  int restartPages = 8000;
  // Copy the log into the database file when the last connection closes (with flushes to disk),
  // or leave it for the next open. Either keeps every commit; not checkpointing makes closing
  // and opening again quick.
  bool checkpointOnClose = true;
};

// Readers each take a pooled connection and one read transaction. Writers take turns on the
// one write connection: each request's work is its own savepoint, all of it kept or none, and
// requests that queue up behind each other share one commit (a request is answered only once
// the commit holding it is done; a failed commit fails every request in it). This keeps the
// cost of a commit, which is mostly system calls, from limiting the writes per second.
// Checkpoints (copying the log back into the database file, with a flush to disk) run on a
// thread of their own, so no writer waits for them.
class Database {
  // Writers sharing one commit, at most kMaxBatch of them.
  struct Batch {
    int members = 0;
    bool committed = false;
    std::string error;
    // Set once the batch is committed or lost; waiters sleep on it without a lock.
    std::atomic<bool> done{false};
  };
  static constexpr int kMaxBatch = 64;

 public:
  Database(std::filesystem::path path, Schema schema, DatabaseOptions options = {});
  ~Database();

  // One request's transaction: committed by Commit (which throws DbError when it could not be
  // kept), rolled back when it goes out of scope otherwise.
  class Lease {
   public:
    Lease(Database& db, Access access);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    void Commit();
    Connection* connection = nullptr;

   private:
    void EndTurn(bool keep);
    void Finish(const std::shared_ptr<Batch>& batch, bool committed, const std::string& error);
    Database& db_;
    bool write_;
    std::unique_lock<std::mutex> writeLock_;
    std::shared_ptr<Batch> batch_;
    bool open_ = false;
  };

  const std::filesystem::path& path() const { return path_; }

 private:
  std::unique_ptr<Connection> Acquire();
  void Release(std::unique_ptr<Connection> c);
  void CreateSchema(Connection& c, const Schema& schema);
  static int OnWalCommit(void* self, sqlite3*, const char*, int frames);
  void CheckpointLoop();
  // Takes the writers' turn between two commits and checkpoints the whole log, so that the next
  // commit writes it from its start; false when readers left it no moment for that.
  bool RestartLog();

  std::filesystem::path path_;
  DatabaseOptions options_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> idle_;

  std::unique_ptr<Connection> writer_;
  std::mutex writeMutex_;  // held by the writer whose turn it is
  std::atomic<int> writersWaiting_{0};
  std::atomic<bool> restartWanted_{false};  // writers commit at the end of their turn meanwhile
  std::shared_ptr<Batch> batch_;            // the open transaction, under writeMutex_

  std::mutex checkpointMutex_;
  std::condition_variable checkpointWanted_;
  int checkpointDue_ = 0;  // log pages at the commit that asked for it; 0 when none is due
  bool stopping_ = false;
  int restartAt_ = 0;  // log pages; the checkpointer's own
  std::thread checkpointer_;
};

}  // namespace moxa::server
