#include "server/storage.h"

#include <string>

namespace moxa::server {
namespace {

// Every table of the main database. Player ids are the integer key of "players"; texts are
// stored exactly as received. Schema 1 also held the account store; schema 3 added the players
// each counter counted, the rejected invitations and the game logs' index by player.
constexpr const char* kMainSql = R"sql(
CREATE TABLE IF NOT EXISTS players(
  pid INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  ikey TEXT NOT NULL,
  platform INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  last_login INTEGER NOT NULL DEFAULT 0,
  last_seen INTEGER NOT NULL DEFAULT 0,
  play_time INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash BLOB PRIMARY KEY,
  pid INTEGER NOT NULL REFERENCES players(pid),
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sessions_by_pid ON sessions(pid);
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at);
CREATE TABLE IF NOT EXISTS bindings(
  provider TEXT NOT NULL,
  account_id TEXT NOT NULL,
  pid INTEGER NOT NULL REFERENCES players(pid),
  bound_at INTEGER NOT NULL,
  PRIMARY KEY(provider, account_id),
  UNIQUE(pid, provider)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS profiles(
  pid INTEGER PRIMARY KEY REFERENCES players(pid),
  sub_srv INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '',
  fb_name TEXT NOT NULL DEFAULT '',
  icon TEXT NOT NULL DEFAULT '',
  brief TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  payload TEXT NOT NULL DEFAULT '',
  money INTEGER NOT NULL DEFAULT 0,
  stage INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS friends(
  pid INTEGER NOT NULL REFERENCES players(pid),
  friend_pid INTEGER NOT NULL REFERENCES players(pid),
  since INTEGER NOT NULL,
  PRIMARY KEY(pid, friend_pid)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS invites(
  from_pid INTEGER NOT NULL REFERENCES players(pid),
  to_pid INTEGER NOT NULL REFERENCES players(pid),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY(from_pid, to_pid)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS invites_by_recipient ON invites(to_pid);
CREATE TABLE IF NOT EXISTS ranks(
  board TEXT NOT NULL,
  branch INTEGER NOT NULL,
  cycle INTEGER NOT NULL,
  pid INTEGER NOT NULL REFERENCES players(pid),
  score INTEGER NOT NULL,
  remark TEXT NOT NULL,
  guild TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY(board, branch, cycle, pid)
);
CREATE INDEX IF NOT EXISTS ranks_by_score ON ranks(board, branch, cycle, score DESC, updated_at, pid);
CREATE TABLE IF NOT EXISTS mail(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  to_pid INTEGER NOT NULL REFERENCES players(pid),
  from_pid INTEGER NOT NULL REFERENCES players(pid),
  sender_name TEXT NOT NULL,
  category TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  payload TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  life_time INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  state INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mail_by_recipient ON mail(to_pid, id);
CREATE TABLE IF NOT EXISTS counters(
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS counted(
  key TEXT NOT NULL,
  pid INTEGER NOT NULL REFERENCES players(pid),
  PRIMARY KEY(key, pid)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS rejections(
  from_pid INTEGER NOT NULL REFERENCES players(pid),
  to_pid INTEGER NOT NULL REFERENCES players(pid),
  rejected_at INTEGER NOT NULL,
  PRIMARY KEY(from_pid, to_pid)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS game_logs(
  id INTEGER PRIMARY KEY,
  pid INTEGER NOT NULL REFERENCES players(pid),
  received_at INTEGER NOT NULL,
  log_id TEXT NOT NULL,
  row TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS game_logs_by_pid ON game_logs(pid, id);
)sql";

constexpr int kMainVersion = 3;

// One store shard. Values are kept as the exact text sent. "store_usage" holds the keys and
// the bytes (of keys and values) of each player's store, kept by the triggers.
constexpr const char* kStoreSql = R"sql(
CREATE TABLE IF NOT EXISTS store(
  pid INTEGER NOT NULL,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  rev INTEGER NOT NULL,
  UNIQUE(pid, key)
);
CREATE TABLE IF NOT EXISTS store_usage(
  pid INTEGER PRIMARY KEY,
  keys INTEGER NOT NULL,
  bytes INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS store_usage_insert AFTER INSERT ON store BEGIN
  INSERT INTO store_usage(pid, keys, bytes)
  VALUES (new.pid, 1, length(CAST(new.key AS BLOB)) + length(CAST(new.value AS BLOB)))
  ON CONFLICT(pid) DO UPDATE SET keys = keys + 1, bytes = bytes + excluded.bytes;
END;
CREATE TRIGGER IF NOT EXISTS store_usage_update AFTER UPDATE OF value ON store BEGIN
  UPDATE store_usage SET bytes = bytes + length(CAST(new.value AS BLOB)) - length(CAST(old.value AS BLOB))
  WHERE pid = new.pid;
END;
CREATE TRIGGER IF NOT EXISTS store_usage_delete AFTER DELETE ON store BEGIN
  UPDATE store_usage SET keys = keys - 1, bytes = bytes - length(CAST(old.key AS BLOB)) - length(CAST(old.value AS BLOB))
  WHERE pid = old.pid;
END;
)sql";
constexpr int kStoreVersion = 2;

// Schema 1 of a shard had no usage: counted once from the rows (the triggers see only changes
// of the store itself).
void UpgradeStore(Connection& shard, int) {
  shard.Execute(kStoreSql);
  shard.Execute(
      "INSERT INTO store_usage(pid, keys, bytes) SELECT pid, count(*), "
      "sum(length(CAST(key AS BLOB)) + length(CAST(value AS BLOB))) FROM store GROUP BY pid");
}

std::size_t ShardIndex(std::int64_t pid) {
  auto index = pid % StoreShards::kCount;
  return static_cast<std::size_t>(index < 0 ? index + StoreShards::kCount : index);
}

}  // namespace

Schema MainSchema(std::function<void(Connection& main)> takeOverStore) {
  // Schema 2 needs only the tables and the index that schema 3 adds, which its text makes.
  return Schema{kMainSql, kMainVersion, [takeOver = std::move(takeOverStore)](Connection& main, int from) {
                  if (from == 1) {
                    if (!takeOver) throw DbError("this database keeps an account store of its own");
                    takeOver(main);
                  }
                }};
}

StoreShards::StoreShards(const std::filesystem::path& mainDatabase, DatabaseOptions options) {
  for (int i = 0; i < kCount; ++i) {
    shards_.push_back(
        std::make_unique<Database>(FilePath(mainDatabase, i), Schema{kStoreSql, kStoreVersion, UpgradeStore}, options));
  }
}

std::filesystem::path StoreShards::FilePath(const std::filesystem::path& mainDatabase, int index) {
  auto name = mainDatabase.stem().string() + "-store-" + std::to_string(index) + mainDatabase.extension().string();
  return mainDatabase.parent_path() / name;
}

Database& StoreShards::For(std::int64_t pid) { return *shards_[ShardIndex(pid)]; }

void StoreShards::TakeOver(Connection& main) {
  // All shards at once, each in one transaction, committed only when every row was copied.
  // Should the main database's own commit fail afterwards, the next start copies again over
  // the same rows.
  std::vector<std::unique_ptr<Database::Lease>> leases;
  for (auto& shard : shards_) leases.push_back(std::make_unique<Database::Lease>(*shard, Access::Write));
  {
    auto rows = main.Prepare("SELECT pid, key, value, rev FROM store");
    while (rows.Step()) {
      std::int64_t pid = rows.Int(0);
      Connection& shard = *leases[ShardIndex(pid)]->connection;
      // An upsert, not a replace, whose deletes the usage triggers would not see.
      shard
          .Prepare(
              "INSERT INTO store(pid, key, value, rev) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT(pid, key) DO UPDATE SET value = excluded.value, rev = excluded.rev")
          .Args(pid, rows.Text(1), rows.Text(2), rows.Int(3))
          .Exec();
    }
  }
  for (auto& lease : leases) lease->Commit();
  main.Execute("DROP TABLE store");
}

}  // namespace moxa::server
