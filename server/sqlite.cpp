#include "server/sqlite.h"

#include "engine/log.h"

#include <chrono>

namespace moxa::server {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// While a log restart holds the writers off it looks for its moment every 0.1 ms, for at most
// about 0.2 s: SQLite's usual busy wait sleeps longer and longer between looks, and readers
// always at work would keep it waiting to its end.
int PollForRestart(void*, int attempts) {
  if (attempts >= 2000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

}  // namespace

Statement::~Statement() {
  if (!st_) return;
  if (inUse_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    *inUse_ = false;
  } else {
    sqlite3_finalize(st_);
  }
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(sqlite3_db_handle(st_)));
}

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(st_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  Check(sqlite3_bind_double(st_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text64(st_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  Check(sqlite3_bind_blob64(st_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(sqlite3_bind_null(st_, index));
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(sqlite3_errmsg(sqlite3_db_handle(st_)));
}

void Statement::Exec() {
  while (Step()) {
  }
}

std::string Statement::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, column)));
}

namespace {

// SQLite's allocation statistics sit behind one process-wide mutex that every malloc and free
// takes; with many request threads that mutex was where they spent their time. The statistics
// are unused here. Has to run before SQLite initialises; later it is refused and changes nothing.
void TuneSqliteOnce() {
  static const bool done = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)done;
}

}  // namespace

Connection::Connection(const std::filesystem::path& path, bool durableCommits, bool checkpointOnClose) {
  TuneSqliteOnce();
  int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("can't open " + path.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  if (!checkpointOnClose) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    Execute("PRAGMA journal_mode=WAL");
    Execute(durableCommits ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    Execute("PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Connection::~Connection() {
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.st);
  sqlite3_close(db_);
}

Statement Connection::Prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Statement(it->second.st, &it->second.inUse);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
      SQLITE_OK) {
    throw DbError(sqlite3_errmsg(db_));
  }
  if (it != cache_.end()) return Statement(st, nullptr);  // the cached one is borrowed already
  auto& cached = cache_[std::string(sql)];
  cached.st = st;
  cached.inUse = true;
  return Statement(st, &cached.inUse);
}

void Connection::Execute(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DbError(msg);
  }
}

Database::Database(std::filesystem::path path, Schema schema, DatabaseOptions options)
    : path_(std::move(path)), options_(options) {
  writer_ = std::make_unique<Connection>(path_, options_.durableCommits, options_.checkpointOnClose);
  CreateSchema(*writer_, schema);
  // Replaces SQLite's automatic checkpoint, which would run inside a writer's commit.
  sqlite3_wal_hook(writer_->handle(), &Database::OnWalCommit, this);
  restartAt_ = options_.restartPages;
  checkpointer_ = std::thread([this] { CheckpointLoop(); });
}

Database::~Database() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWanted_.notify_one();
  checkpointer_.join();
}

int Database::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
  auto* db = static_cast<Database*>(self);
  if (frames < db->options_.checkpointPages) return SQLITE_OK;
  {
    std::lock_guard lock(db->checkpointMutex_);
    db->checkpointDue_ = frames;
  }
  db->checkpointWanted_.notify_one();
  return SQLITE_OK;
}

void Database::CheckpointLoop() {
  std::unique_ptr<Connection> c;
  std::unique_lock lock(checkpointMutex_);
  for (;;) {
    checkpointWanted_.wait(lock, [this] { return checkpointDue_ > 0 || stopping_; });
    if (stopping_) return;
    const int frames = checkpointDue_;
    checkpointDue_ = 0;
    lock.unlock();
    try {
      // Readers at work at every moment keep even a checkpointed log from starting again.
      if (frames >= restartAt_) {
        // After a restart that found no moment, the log is left to grow a while before the next.
        restartAt_ = RestartLog() ? options_.restartPages : frames + options_.restartPages;
        lock.lock();
        continue;
      }
      if (!c) c = std::make_unique<Connection>(path_, options_.durableCommits, options_.checkpointOnClose);
      // Passive: copies what no reader still needs and never blocks a reader or the writer.
      int rc = sqlite3_wal_checkpoint_v2(c->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        engine::Log::Errorf("<Database.Checkpoint> {}", sqlite3_errmsg(c->handle()));
    } catch (const DbError& e) {
      engine::Log::Errorf("<Database.Checkpoint> {}", e.what());
    }
    lock.lock();
  }
}

bool Database::RestartLog() {
  restartWanted_ = true;
  std::unique_lock turn(writeMutex_);
  // A writer that looked before the flag was up may have left its transaction to the next one.
  while (batch_) {
    turn.unlock();
    std::this_thread::yield();
    turn.lock();
  }
  // No writer can begin now; this waits only for readers of older commits to finish.
  sqlite3* handle = writer_->handle();
  sqlite3_busy_handler(handle, &PollForRestart, nullptr);
  int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  restartWanted_ = false;
  restartWanted_.notify_all();
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) engine::Log::Errorf("<Database.Checkpoint> {}", sqlite3_errmsg(handle));
  return rc == SQLITE_OK;
}

void Database::CreateSchema(Connection& c, const Schema& schema) {
  auto storedVersion = [&] {
    auto st = c.Prepare("PRAGMA user_version");
    return st.Step() ? st.Int(0) : 0;
  };
  // A database of this schema is only read: opening writes nothing.
  if (storedVersion() == schema.version) return;
  std::lock_guard lock(writeMutex_);
  c.Execute("BEGIN IMMEDIATE");
  try {
    std::int64_t version = storedVersion();
    if (version > schema.version) {
      throw DbError(path_.string() + " was written by a newer server (schema " + std::to_string(version) + ")");
    }
    if (version > 0 && version < schema.version) {
      if (!schema.upgrade) throw DbError(path_.string() + " has an older schema (" + std::to_string(version) + ")");
      schema.upgrade(c, static_cast<int>(version));
    }
    c.Execute(schema.sql);
    c.Execute(("PRAGMA user_version=" + std::to_string(schema.version)).c_str());
    c.Execute("COMMIT");
  } catch (...) {
    c.Execute("ROLLBACK");
    throw;
  }
}

std::unique_ptr<Connection> Database::Acquire() {
  {
    std::lock_guard lock(poolMutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
  }
  return std::make_unique<Connection>(path_, options_.durableCommits, options_.checkpointOnClose);
}

void Database::Release(std::unique_ptr<Connection> c) {
  std::lock_guard lock(poolMutex_);
  idle_.push_back(std::move(c));
}

Database::Lease::Lease(Database& db, Access access) : db_(db), write_(access == Access::Write) {
  if (!write_) {
    auto c = db.Acquire();
    c->Run("BEGIN");
    connection = c.release();
    open_ = true;
    return;
  }
  // A log restart waiting for its turn goes first: a writer taking turn after turn would
  // otherwise keep it out.
  while (db.restartWanted_.load()) db.restartWanted_.wait(true);
  ++db.writersWaiting_;
  writeLock_ = std::unique_lock(db.writeMutex_);
  --db.writersWaiting_;
  connection = db.writer_.get();
  if (!db.batch_) {
    try {
      connection->Run("BEGIN IMMEDIATE");
    } catch (...) {
      writeLock_.unlock();
      throw;
    }
    db.batch_ = std::make_shared<Batch>();
  }
  batch_ = db.batch_;
  ++batch_->members;
  try {
    connection->Run("SAVEPOINT request");
  } catch (...) {
    EndTurn(false);
    throw;
  }
  open_ = true;
}

void Database::Lease::Commit() {
  if (!open_) return;
  if (!write_) {
    connection->Run("COMMIT");
    open_ = false;
    return;
  }
  connection->Run("RELEASE request");
  open_ = false;
  EndTurn(true);
}

Database::Lease::~Lease() {
  if (!write_) {
    if (open_) {
      try {
        connection->Run("ROLLBACK");
      } catch (const DbError& e) {
        engine::Log::Errorf("<Database.Rollback> {}", e.what());
      }
    }
    db_.Release(std::unique_ptr<Connection>(connection));
    return;
  }
  if (!writeLock_.owns_lock()) return;  // the turn ended in Commit
  if (open_) {
    try {
      connection->Run("ROLLBACK TO request");
      connection->Run("RELEASE request");
    } catch (const DbError& e) {
      engine::Log::Errorf("<Database.Rollback> {}", e.what());
    }
  }
  try {
    EndTurn(false);
  } catch (const DbError&) {
    // Nothing of this request was kept; the others of its batch hear of the failure themselves.
  }
}

// Hands the open transaction to the next writer when one is waiting, or commits it. A writer
// whose work is to be kept returns only once the transaction holding it is committed, and
// throws when that commit failed.
void Database::Lease::EndTurn(bool keep) {
  Database& db = db_;
  auto batch = batch_;
  // SQLite rolls a whole transaction back on some errors (a full disk, no memory): then the
  // batch is lost for every writer in it.
  if (sqlite3_get_autocommit(connection->handle())) {
    Finish(batch, false, "the transaction was rolled back");
  } else if (db.writersWaiting_.load() > 0 && batch->members < kMaxBatch && !db.restartWanted_.load()) {
    db.batch_ = batch;  // stays open for the writer that is waiting
    writeLock_.unlock();
  } else {
    std::string error;
    try {
      connection->Run("COMMIT");
    } catch (const DbError& e) {
      error = e.what();
      try {
        connection->Run("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    Finish(batch, error.empty(), error);
  }
  if (!keep) return;
  batch->done.wait(false);
  if (!batch->committed) throw DbError("commit failed: " + batch->error);
}

void Database::Lease::Finish(const std::shared_ptr<Batch>& batch, bool committed, const std::string& error) {
  db_.batch_.reset();
  writeLock_.unlock();
  batch->committed = committed;
  batch->error = error;
  batch->done.store(true);
  batch->done.notify_all();
}

}  // namespace moxa::server
