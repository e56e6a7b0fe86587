#pragma once
// Game.Payload: grants reward payloads to the signed-in account, and holds the rule hooks
// through which the scripts resolve, merge, aggregate and describe payloads.
//
// A payload is a script table whose elements under whole-number keys are entries: tables
// naming one "Item" (a template in the sandbox), "Tracker" (a "Journal" value) or "Currency"
// (a "Wallet" value), with "Amount", an optional "Op" and an optional "Range" {from, to}.
// Entries with only "Drop" or "StratumTag" are for the scripts and grant nothing.
#include "core/lua/env.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace moxa {
class Trait;
}

namespace game {

class Payload {
 public:
  static constexpr const char* kItem = "Item";
  static constexpr const char* kCurrency = "Currency";
  static constexpr const char* kTracker = "Tracker";
  static constexpr const char* kDrop = "Drop";
  static constexpr const char* kStratumTag = "StratumTag";
  static constexpr const char* kAmount = "Amount";
  static constexpr const char* kOp = "Op";
  static constexpr const char* kRange = "Range";
  static constexpr const char* kStackable = "Stackable";
  static constexpr const char* kSpawnFn = "SpawnFn";
  static constexpr const char* kQuantity = "QTY";
  static constexpr const char* kBirthDate = "BD";
  static constexpr const char* kQuantityLog = "Payload QTY 設定：";
  static constexpr const char* kNothingGranted =
      "<Game.Payload.Grant> The payload resolved to nothing; nothing granted.";

  // Grants every entry to the sandbox's account "Account" and gives the granted records (an
  // array in walking order), or what PostGrantOp makes of them. PreGrantOp, when set, first
  // turns the payload into the one granted. grantedCount, when given, gets the number of
  // records granted: 0 tells a caller that nothing was. A payload that is nil, or that
  // PreGrantOp turns into nil, grants nothing (logged) and gives an empty table. Throws
  // std::invalid_argument for an element under a whole-number key that is not a table (what
  // came before it stays granted) and std::logic_error when no account is loaded.
  static lua::Table Grant(const lua::Table& payload, int* grantedCount = nullptr);
  // The number of elements under whole-number keys.
  static int Size(const lua::Table& payload);
  // The template named by the first item entry that names a trait; a payload without array
  // elements counts as one entry.
  static std::shared_ptr<moxa::Trait> GetFirstItem(const lua::Table& payload);

  // ---- rule hooks, bound from "Payload.<field>"; the scripts may replace them ----
  using AggregateFn = std::function<lua::Table(lua::Table payload)>;
  static inline AggregateFn Aggregate;
  using AppendItemFn = std::function<lua::Table(lua::Table payload, std::string identifier, double quantity)>;
  static inline AppendItemFn AppendItem;
  using AppendTrackerFn =
      std::function<lua::Table(lua::Table payload, std::string tracker, double quantity, bool visible)>;
  static inline AppendTrackerFn AppendTracker;
  using CreateFn = std::function<lua::Table(lua::Table srcPayload)>;
  static inline CreateFn Create;
  using IconFn = std::function<std::string(lua::Table payload)>;
  static inline IconFn Icon;
  using IsVisibleFn = std::function<bool(lua::Table payload)>;
  static inline IsVisibleFn IsVisible;
  using MergeFn = std::function<lua::Table(lua::Table dstPayload, lua::Table srcPayload)>;
  static inline MergeFn Merge;
  using PostGrantOpFn = std::function<lua::Table(lua::Table grantedPayload)>;
  static inline PostGrantOpFn PostGrantOp;
  using PreGrantOpFn = std::function<lua::Table(lua::Table payload)>;
  static inline PreGrantOpFn PreGrantOp;
  using QuantityFn = std::function<double(lua::Table payload)>;
  static inline QuantityFn Quantity;
  using RarityFn = std::function<double(lua::Table payload)>;
  static inline RarityFn Rarity;
  using ResolveFn = std::function<void(lua::Table payload, lua::Table oddsModifiers, bool dropAll)>;
  static inline ResolveFn Resolve;
  using VisibleCountFn = std::function<int(lua::Table payload)>;
  static inline VisibleCountFn VisibleCount;
};

}  // namespace game
