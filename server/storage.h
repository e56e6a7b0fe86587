#pragma once
// What the game server keeps, and where: one main database (players, sessions, profiles,
// friends, ranks, mail, counters, logs) and the players' account stores spread over a few
// database files of their own beside it, by player, so that saves of different players are
// written and committed side by side instead of taking turns on one writer.
#include "server/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace moxa::server {

// The main database. `takeOverStore` moves the account store out of a database written before
// the store had files of its own (its rows must be kept elsewhere before it returns).
Schema MainSchema(std::function<void(Connection& main)> takeOverStore = {});

class StoreShards {
 public:
  // Fixed: a player's rows are found by this count, so changing it needs a new main schema.
  static constexpr int kCount = 4;

  StoreShards(const std::filesystem::path& mainDatabase, DatabaseOptions options);

  // Where the store of player `pid` lives.
  Database& For(std::int64_t pid);
  // The file of shard `index`, beside the main database: "<name>-store-<index><extension>".
  static std::filesystem::path FilePath(const std::filesystem::path& mainDatabase, int index);
  // Copies the rows of `main`'s own "store" table into the shards (kept once this returns),
  // then drops that table in `main`'s open transaction.
  void TakeOver(Connection& main);

 private:
  std::vector<std::unique_ptr<Database>> shards_;
};

}  // namespace moxa::server
