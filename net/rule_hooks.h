#pragma once
// The rule hooks: script functions of the rule scripts, reached through static callable fields
// of small facade classes. Bindings::Initialize fills every field once at start-up from the
// function at its dotted path ("Forge.Craft.Queue.Append" is game::Forge::Craft::Queue's
// field Append); a path with no function leaves its field unset.
//
// The hooks the client's own code calls have typed fields (Drop::Roll, Stat::Calculate,
// Stat::InstantiateAgent and Payload's, in net/payload.h); the rest are called only from the
// scripts and are held as ScriptHook, which passes any arguments and gives back every result.
// Main thread only.
#include "core/lua/env.h"
#include "net/payload.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

// Calling an unset hook from the client's code.
class UnboundHook : public std::runtime_error {
 public:
  explicit UnboundHook(std::string_view path)
      : std::runtime_error("rule hook \"" + std::string(path) + "\" is not bound") {}
};

// A hook only the scripts call: a script function with any arguments and all its results.
class ScriptHook {
 public:
  ScriptHook() = default;
  ScriptHook(lua::Function fn, const char* path) : fn_(std::move(fn)), path_(path) {}
  explicit operator bool() const { return static_cast<bool>(fn_); }
  const lua::Function& function() const { return fn_; }
  // Throws UnboundHook when unset, lua::Error for a script error.
  template <class... A>
  lua::Results operator()(A&&... args) const {
    if (!fn_) throw UnboundHook(path_);
    return fn_.Call(std::forward<A>(args)...);
  }

 private:
  lua::Function fn_;
  const char* path_ = "";
};

// Calls a typed hook, or throws UnboundHook naming its path when it is unset.
template <class F, class... A>
decltype(auto) Call(const F& hook, std::string_view path, A&&... args) {
  if (!hook) throw UnboundHook(path);
  return hook(std::forward<A>(args)...);
}

struct Bindings {
  // Binds every hook from the script globals of the process's Lua host, in table order,
  // replacing what the fields held.
  static void Initialize();
  // The same over another interpreter (tests).
  static void Initialize(const lua::Env& env);
  // The dotted paths of the binding table, in binding order.
  static const std::vector<std::string_view>& Paths();
  // Whether the field of that path holds a function; false for a path not in the table.
  static bool IsBound(std::string_view path);
  // Clears every field (tests, and before an interpreter is replaced).
  static void Reset();
};

struct Advent {
  static inline ScriptHook GetCurrent;
  static inline ScriptHook GetRankRewards;
  static inline ScriptHook GetSlayerRewards;
  static inline ScriptHook GetStageDef;
  static inline ScriptHook GetSummonCost;
  static inline ScriptHook GetVictoryPayload;
  static inline ScriptHook RollBoss;
};
struct Arena {
  static inline ScriptHook GetSeasonConfig;
  static inline ScriptHook GetStageDef;
  static inline ScriptHook Refresh;
  static inline ScriptHook RefreshCost;
  static inline ScriptHook RefreshTTL;
  struct Reward {
    static inline ScriptHook GetLeagueRewards;
    static inline ScriptHook GetRankRewards;
  };
};
struct BattleLog {
  static inline ScriptHook Generate;
};
struct BattlePass {
  static inline ScriptHook Collect;
  static inline ScriptHook CurrentTier;
  static inline ScriptHook CurrentXP;
  static inline ScriptHook GetConfig;
  static inline ScriptHook GetContents;
  static inline ScriptHook GetTierState;
  static inline ScriptHook HasCollectibleTiers;
  static inline ScriptHook IsPremium;
  static inline ScriptHook PassID;
  static inline ScriptHook TTL;
};
struct Bazaar {
  static inline ScriptHook Collect;
  static inline ScriptHook Dispatch;
  static inline ScriptHook IngredientFilter;
  static inline ScriptHook Regenerate;
  static inline ScriptHook RegenerateCost;
  static inline ScriptHook RegenerateTTL;
  static inline ScriptHook Load;
  static inline ScriptHook Save;
};
struct Campaign {
  static inline ScriptHook GetDefaultEncounter;
  static inline ScriptHook GetMap;
  struct Encounter {
    static inline ScriptHook GetDefinition;
    static inline ScriptHook GetHandler;
    static inline ScriptHook GetTransientList;
  };
};
struct Currency {
  static inline ScriptHook Description;
  static inline ScriptHook Enumerate;
  static inline ScriptHook Group;
  static inline ScriptHook Icon;
  static inline ScriptHook Limit;
  static inline ScriptHook Mode;
  static inline ScriptHook Name;
  static inline ScriptHook Order;
  static inline ScriptHook Visible;
};
struct Dossier {
  static inline ScriptHook GetDescription;
};
struct Drop {
  using RollFn = std::function<lua::Table(lua::Table dropTable, lua::Table oddsModifiers, bool dropAll)>;
  static inline RollFn Roll;
};
struct Enchant {
  static inline ScriptHook GetDescription;
  struct Fuse {
    static inline ScriptHook Apply;
    static inline ScriptHook Cost;
    static inline ScriptHook IsAnyFusable;
    static inline ScriptHook IsFusable;
  };
  struct Transfer {
    static inline ScriptHook Apply;
    static inline ScriptHook Cost;
    static inline ScriptHook IsAnyTransferable;
    static inline ScriptHook IsTransferable;
  };
};
struct FlashSale {
  static inline ScriptHook GetNewSale;
};
struct Forge {
  struct Craft {
    static inline ScriptHook Groups;
    static inline ScriptHook GetProducts;
    struct Queue {
      static inline ScriptHook Append;
      static inline ScriptHook Collect;
      static inline ScriptHook GetTimeLeft;
      static inline ScriptHook IsFinished;
      static inline ScriptHook IsInProduction;
      static inline ScriptHook Load;
      static inline ScriptHook Run;
    };
  };
};
struct Friend {
  static inline ScriptHook Limit;
  struct Gift {
    static inline ScriptHook Interval;
    static inline ScriptHook Payload;
  };
};
struct Gear {
  static inline ScriptHook Equip;
  static inline ScriptHook Equipped;
  static inline ScriptHook GetLevelUpRecipe;
  static inline ScriptHook GetMaxLevel;
  static inline ScriptHook IsMaxLevel;
  static inline ScriptHook LevelUp;
  static inline ScriptHook Unequip;
  struct Enchant {
    static inline ScriptHook Fuse;
    static inline ScriptHook GetDefaults;
    static inline ScriptHook Get;
    static inline ScriptHook Reroll;
    static inline ScriptHook Transfer;
  };
  struct Salvage {
    static inline ScriptHook Apply;
    static inline ScriptHook Appraise;
  };
};
struct Idle {
  static inline ScriptHook Collect;
  static inline ScriptHook GetLastCollectTime;
  static inline ScriptHook GetPercentage;
};
struct Invasion {
  static inline ScriptHook Divine;
  static inline ScriptHook GetDivineRecipe;
  static inline ScriptHook GetInvasions;
  static inline ScriptHook GetStageDef;
  static inline ScriptHook GetStageDesc;
};
struct Mastery {
  static inline ScriptHook GetDefinition;
  static inline ScriptHook GetLevel;
  static inline ScriptHook Upgrade;
};
struct Recipe {
  static inline ScriptHook Consume;
  static inline ScriptHook Validate;
};
struct Recruit {
  struct Pool {
    static inline ScriptHook GetWishlistIdentifier;
    static inline ScriptHook Prepare;
  };
};
struct Sanctum {
  static inline ScriptHook ClearSlot;
  static inline ScriptHook GetCooldown;
  static inline ScriptHook GetDefaultCooldown;
  static inline ScriptHook GetLevel;
  static inline ScriptHook GetResetRecipe;
  static inline ScriptHook GetSlotCount;
  static inline ScriptHook GetUnit;
  static inline ScriptHook GetUnlockRecipe;
  static inline ScriptHook IsSlotted;
  static inline ScriptHook ResetSlot;
  static inline ScriptHook SetUnit;
  static inline ScriptHook UnlockNextSlot;
};
struct Scenario {
  static inline ScriptHook CurrentStage;
  static inline ScriptHook GetStageDef;
  static inline ScriptHook SelectNextStage;
  static inline ScriptHook SelectStage;
};
struct Shop {
  static inline ScriptHook GetSKU;
  static inline ScriptHook GetSKUListing;
};
struct Skill {
  struct Dossier {
    static inline ScriptHook GetDescription;
    static inline ScriptHook ResolveParameters;
  };
};
struct Skirmish {
  static inline ScriptHook GetStageDef;
};
struct Stellarium {
  static inline ScriptHook GetDecor;
  static inline ScriptHook GetEvents;
  static inline ScriptHook GetStageDef;
  struct Event {
    static inline ScriptHook GetBanner;
    static inline ScriptHook GetDecor;
    static inline ScriptHook GetStages;
  };
};
struct Stat {
  using CalculateFn = std::function<void(lua::Value agent)>;
  static inline CalculateFn Calculate;
  static inline ScriptHook Enumerate;
  static inline ScriptHook GetLevel;
  static inline ScriptHook GetMaxLevel;
  using InstantiateAgentFn = std::function<lua::Value(lua::Value trait, int level, int tier)>;
  static inline InstantiateAgentFn InstantiateAgent;
  struct Power {
    static inline ScriptHook GetEstimate;
    static inline ScriptHook GetTeamEstimate;
  };
};
struct Stratum {
  static inline ScriptHook GeneratePayload;
  static inline ScriptHook GetRates;
};
struct TieredReward {
  static inline ScriptHook Resolve;
};
struct Tracker {
  static inline ScriptHook Description;
  static inline ScriptHook Icon;
  static inline ScriptHook Name;
};
struct Trials {
  static inline ScriptHook GetStageDef;
  static inline ScriptHook IsAvailable;
};
struct Unit {
  struct Ascend {
    static inline ScriptHook GetLevel;
    static inline ScriptHook GetRecipe;
    static inline ScriptHook IsMaxed;
    static inline ScriptHook LevelUp;
  };
  struct Level {
    static inline ScriptHook GetLevel;
    static inline ScriptHook GetMaxLevel;
    static inline ScriptHook GetRecipe;
    static inline ScriptHook IsMaxed;
    static inline ScriptHook Upgrade;
  };
  struct Skill {
    static inline ScriptHook LevelUp;
    static inline ScriptHook GetLevel;
    static inline ScriptHook GetLevelUpRecipe;
    static inline ScriptHook GetMaxLevel;
  };
};
struct Voucher {
  static inline ScriptHook GetActiveVouchers;
  static inline ScriptHook Redeem;
  static inline ScriptHook RedeemedCount;
};
struct Wishlist {
  static inline ScriptHook GetFormat;
  static inline ScriptHook Load;
  static inline ScriptHook Save;
  struct Format {
    static inline ScriptHook GetGroupDefinition;
    static inline ScriptHook GroupCount;
  };
  struct Group {
    static inline ScriptHook Decor;
    static inline ScriptHook Filter;
    static inline ScriptHook Slots;
  };
};

}  // namespace game
