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
  using GetCurrentFn = ScriptHook;
  static inline GetCurrentFn GetCurrent;
  using GetRankRewardsFn = ScriptHook;
  static inline GetRankRewardsFn GetRankRewards;
  using GetSlayerRewardsFn = ScriptHook;
  static inline GetSlayerRewardsFn GetSlayerRewards;
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  using GetSummonCostFn = ScriptHook;
  static inline GetSummonCostFn GetSummonCost;
  using GetVictoryPayloadFn = ScriptHook;
  static inline GetVictoryPayloadFn GetVictoryPayload;
  using RollBossFn = ScriptHook;
  static inline RollBossFn RollBoss;
};
struct Arena {
  using GetSeasonConfigFn = ScriptHook;
  static inline GetSeasonConfigFn GetSeasonConfig;
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  using RefreshFn = ScriptHook;
  static inline RefreshFn Refresh;
  using RefreshCostFn = ScriptHook;
  static inline RefreshCostFn RefreshCost;
  using RefreshTTLFn = ScriptHook;
  static inline RefreshTTLFn RefreshTTL;
  struct Reward {
    using GetLeagueRewardsFn = ScriptHook;
    static inline GetLeagueRewardsFn GetLeagueRewards;
    using GetRankRewardsFn = ScriptHook;
    static inline GetRankRewardsFn GetRankRewards;
  };
};
struct BattleLog {
  using GenerateFn = ScriptHook;
  static inline GenerateFn Generate;
};
struct BattlePass {
  using CollectFn = ScriptHook;
  static inline CollectFn Collect;
  using CurrentTierFn = ScriptHook;
  static inline CurrentTierFn CurrentTier;
  using CurrentXPFn = ScriptHook;
  static inline CurrentXPFn CurrentXP;
  using GetConfigFn = ScriptHook;
  static inline GetConfigFn GetConfig;
  using GetContentsFn = ScriptHook;
  static inline GetContentsFn GetContents;
  using GetTierStateFn = ScriptHook;
  static inline GetTierStateFn GetTierState;
  using HasCollectibleTiersFn = ScriptHook;
  static inline HasCollectibleTiersFn HasCollectibleTiers;
  using IsPremiumFn = ScriptHook;
  static inline IsPremiumFn IsPremium;
  using PassIDFn = ScriptHook;
  static inline PassIDFn PassID;
  using TTLFn = ScriptHook;
  static inline TTLFn TTL;
};
struct Bazaar {
  using CollectFn = ScriptHook;
  static inline CollectFn Collect;
  using DispatchFn = ScriptHook;
  static inline DispatchFn Dispatch;
  using IngredientFilterFn = ScriptHook;
  static inline IngredientFilterFn IngredientFilter;
  using RegenerateFn = ScriptHook;
  static inline RegenerateFn Regenerate;
  using RegenerateCostFn = ScriptHook;
  static inline RegenerateCostFn RegenerateCost;
  using RegenerateTTLFn = ScriptHook;
  static inline RegenerateTTLFn RegenerateTTL;
  using LoadFn = ScriptHook;
  static inline LoadFn Load;
  using SaveFn = ScriptHook;
  static inline SaveFn Save;
};
struct Campaign {
  using GetDefaultEncounterFn = ScriptHook;
  static inline GetDefaultEncounterFn GetDefaultEncounter;
  using GetMapFn = ScriptHook;
  static inline GetMapFn GetMap;
  struct Encounter {
    using GetDefinitionFn = ScriptHook;
    static inline GetDefinitionFn GetDefinition;
    using GetHandlerFn = ScriptHook;
    static inline GetHandlerFn GetHandler;
    using GetTransientListFn = ScriptHook;
    static inline GetTransientListFn GetTransientList;
  };
};
struct Currency {
  using DescriptionFn = ScriptHook;
  static inline DescriptionFn Description;
  using EnumerateFn = ScriptHook;
  static inline EnumerateFn Enumerate;
  using GroupFn = ScriptHook;
  static inline GroupFn Group;
  using IconFn = ScriptHook;
  static inline IconFn Icon;
  using LimitFn = ScriptHook;
  static inline LimitFn Limit;
  using ModeFn = ScriptHook;
  static inline ModeFn Mode;
  using NameFn = ScriptHook;
  static inline NameFn Name;
  using OrderFn = ScriptHook;
  static inline OrderFn Order;
  using VisibleFn = ScriptHook;
  static inline VisibleFn Visible;
};
struct Dossier {
  using GetDescriptionFn = ScriptHook;
  static inline GetDescriptionFn GetDescription;
};
struct Drop {
  using RollFn = std::function<lua::Table(lua::Table dropTable, lua::Table oddsModifiers, bool dropAll)>;
  static inline RollFn Roll;
};
struct Enchant {
  using GetDescriptionFn = ScriptHook;
  static inline GetDescriptionFn GetDescription;
  struct Fuse {
    using ApplyFn = ScriptHook;
    static inline ApplyFn Apply;
    using CostFn = ScriptHook;
    static inline CostFn Cost;
    using IsAnyFusableFn = ScriptHook;
    static inline IsAnyFusableFn IsAnyFusable;
    using IsFusableFn = ScriptHook;
    static inline IsFusableFn IsFusable;
  };
  struct Transfer {
    using ApplyFn = ScriptHook;
    static inline ApplyFn Apply;
    using CostFn = ScriptHook;
    static inline CostFn Cost;
    using IsAnyTransferableFn = ScriptHook;
    static inline IsAnyTransferableFn IsAnyTransferable;
    using IsTransferableFn = ScriptHook;
    static inline IsTransferableFn IsTransferable;
  };
};
struct FlashSale {
  using GetNewSaleFn = ScriptHook;
  static inline GetNewSaleFn GetNewSale;
};
struct Forge {
  struct Craft {
    using GroupsFn = ScriptHook;
    static inline GroupsFn Groups;
    using GetProductsFn = ScriptHook;
    static inline GetProductsFn GetProducts;
    struct Queue {
      using AppendFn = ScriptHook;
      static inline AppendFn Append;
      using CollectFn = ScriptHook;
      static inline CollectFn Collect;
      using GetTimeLeftFn = ScriptHook;
      static inline GetTimeLeftFn GetTimeLeft;
      using IsFinishedFn = ScriptHook;
      static inline IsFinishedFn IsFinished;
      using IsInProductionFn = ScriptHook;
      static inline IsInProductionFn IsInProduction;
      using LoadFn = ScriptHook;
      static inline LoadFn Load;
      using RunFn = ScriptHook;
      static inline RunFn Run;
    };
  };
};
struct Friend {
  using LimitFn = ScriptHook;
  static inline LimitFn Limit;
  struct Gift {
    using IntervalFn = ScriptHook;
    static inline IntervalFn Interval;
    using PayloadFn = ScriptHook;
    static inline PayloadFn Payload;
  };
};
struct Gear {
  using EquipFn = ScriptHook;
  static inline EquipFn Equip;
  using EquippedFn = ScriptHook;
  static inline EquippedFn Equipped;
  using GetLevelUpRecipeFn = ScriptHook;
  static inline GetLevelUpRecipeFn GetLevelUpRecipe;
  using GetMaxLevelFn = ScriptHook;
  static inline GetMaxLevelFn GetMaxLevel;
  using IsMaxLevelFn = ScriptHook;
  static inline IsMaxLevelFn IsMaxLevel;
  using LevelUpFn = ScriptHook;
  static inline LevelUpFn LevelUp;
  using UnequipFn = ScriptHook;
  static inline UnequipFn Unequip;
  struct Enchant {
    using FuseFn = ScriptHook;
    static inline FuseFn Fuse;
    using GetDefaultsFn = ScriptHook;
    static inline GetDefaultsFn GetDefaults;
    using GetFn = ScriptHook;
    static inline GetFn Get;
    using RerollFn = ScriptHook;
    static inline RerollFn Reroll;
    using TransferFn = ScriptHook;
    static inline TransferFn Transfer;
  };
  struct Salvage {
    using ApplyFn = ScriptHook;
    static inline ApplyFn Apply;
    using AppraiseFn = ScriptHook;
    static inline AppraiseFn Appraise;
  };
};
struct Idle {
  using CollectFn = ScriptHook;
  static inline CollectFn Collect;
  using GetLastCollectTimeFn = ScriptHook;
  static inline GetLastCollectTimeFn GetLastCollectTime;
  using GetPercentageFn = ScriptHook;
  static inline GetPercentageFn GetPercentage;
};
struct Invasion {
  using DivineFn = ScriptHook;
  static inline DivineFn Divine;
  using GetDivineRecipeFn = ScriptHook;
  static inline GetDivineRecipeFn GetDivineRecipe;
  using GetInvasionsFn = ScriptHook;
  static inline GetInvasionsFn GetInvasions;
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  using GetStageDescFn = ScriptHook;
  static inline GetStageDescFn GetStageDesc;
};
struct Mastery {
  using GetDefinitionFn = ScriptHook;
  static inline GetDefinitionFn GetDefinition;
  using GetLevelFn = ScriptHook;
  static inline GetLevelFn GetLevel;
  using UpgradeFn = ScriptHook;
  static inline UpgradeFn Upgrade;
};
struct Recipe {
  using ConsumeFn = ScriptHook;
  static inline ConsumeFn Consume;
  using ValidateFn = ScriptHook;
  static inline ValidateFn Validate;
};
struct Recruit {
  struct Pool {
    using GetWishlistIdentifierFn = ScriptHook;
    static inline GetWishlistIdentifierFn GetWishlistIdentifier;
    using PrepareFn = ScriptHook;
    static inline PrepareFn Prepare;
  };
};
struct Sanctum {
  using ClearSlotFn = ScriptHook;
  static inline ClearSlotFn ClearSlot;
  using GetCooldownFn = ScriptHook;
  static inline GetCooldownFn GetCooldown;
  using GetDefaultCooldownFn = ScriptHook;
  static inline GetDefaultCooldownFn GetDefaultCooldown;
  using GetLevelFn = ScriptHook;
  static inline GetLevelFn GetLevel;
  using GetResetRecipeFn = ScriptHook;
  static inline GetResetRecipeFn GetResetRecipe;
  using GetSlotCountFn = ScriptHook;
  static inline GetSlotCountFn GetSlotCount;
  using GetUnitFn = ScriptHook;
  static inline GetUnitFn GetUnit;
  using GetUnlockRecipeFn = ScriptHook;
  static inline GetUnlockRecipeFn GetUnlockRecipe;
  using IsSlottedFn = ScriptHook;
  static inline IsSlottedFn IsSlotted;
  using ResetSlotFn = ScriptHook;
  static inline ResetSlotFn ResetSlot;
  using SetUnitFn = ScriptHook;
  static inline SetUnitFn SetUnit;
  using UnlockNextSlotFn = ScriptHook;
  static inline UnlockNextSlotFn UnlockNextSlot;
};
struct Scenario {
  using CurrentStageFn = ScriptHook;
  static inline CurrentStageFn CurrentStage;
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  using SelectNextStageFn = ScriptHook;
  static inline SelectNextStageFn SelectNextStage;
  using SelectStageFn = ScriptHook;
  static inline SelectStageFn SelectStage;
};
struct Shop {
  using GetSKUFn = ScriptHook;
  static inline GetSKUFn GetSKU;
  using GetSKUListingFn = ScriptHook;
  static inline GetSKUListingFn GetSKUListing;
};
struct Skill {
  struct Dossier {
    using GetDescriptionFn = ScriptHook;
    static inline GetDescriptionFn GetDescription;
    using ResolveParametersFn = ScriptHook;
    static inline ResolveParametersFn ResolveParameters;
  };
};
struct Skirmish {
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
};
struct Stellarium {
  using GetDecorFn = ScriptHook;
  static inline GetDecorFn GetDecor;
  using GetEventsFn = ScriptHook;
  static inline GetEventsFn GetEvents;
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  struct Event {
    using GetBannerFn = ScriptHook;
    static inline GetBannerFn GetBanner;
    using GetDecorFn = ScriptHook;
    static inline GetDecorFn GetDecor;
    using GetStagesFn = ScriptHook;
    static inline GetStagesFn GetStages;
  };
};
struct Stat {
  using CalculateFn = std::function<void(lua::Value agent)>;
  static inline CalculateFn Calculate;
  using EnumerateFn = ScriptHook;
  static inline EnumerateFn Enumerate;
  using GetLevelFn = ScriptHook;
  static inline GetLevelFn GetLevel;
  using GetMaxLevelFn = ScriptHook;
  static inline GetMaxLevelFn GetMaxLevel;
  using InstantiateAgentFn = std::function<lua::Value(lua::Value trait, int level, int tier)>;
  static inline InstantiateAgentFn InstantiateAgent;
  struct Power {
    using GetEstimateFn = ScriptHook;
    static inline GetEstimateFn GetEstimate;
    using GetTeamEstimateFn = ScriptHook;
    static inline GetTeamEstimateFn GetTeamEstimate;
  };
};
struct Stratum {
  using GeneratePayloadFn = ScriptHook;
  static inline GeneratePayloadFn GeneratePayload;
  using GetRatesFn = ScriptHook;
  static inline GetRatesFn GetRates;
};
struct TieredReward {
  using ResolveFn = ScriptHook;
  static inline ResolveFn Resolve;
};
struct Tracker {
  using DescriptionFn = ScriptHook;
  static inline DescriptionFn Description;
  using IconFn = ScriptHook;
  static inline IconFn Icon;
  using NameFn = ScriptHook;
  static inline NameFn Name;
};
struct Trials {
  using GetStageDefFn = ScriptHook;
  static inline GetStageDefFn GetStageDef;
  using IsAvailableFn = ScriptHook;
  static inline IsAvailableFn IsAvailable;
};
struct Unit {
  struct Ascend {
    using GetLevelFn = ScriptHook;
    static inline GetLevelFn GetLevel;
    using GetRecipeFn = ScriptHook;
    static inline GetRecipeFn GetRecipe;
    using IsMaxedFn = ScriptHook;
    static inline IsMaxedFn IsMaxed;
    using LevelUpFn = ScriptHook;
    static inline LevelUpFn LevelUp;
  };
  struct Level {
    using GetLevelFn = ScriptHook;
    static inline GetLevelFn GetLevel;
    using GetMaxLevelFn = ScriptHook;
    static inline GetMaxLevelFn GetMaxLevel;
    using GetRecipeFn = ScriptHook;
    static inline GetRecipeFn GetRecipe;
    using IsMaxedFn = ScriptHook;
    static inline IsMaxedFn IsMaxed;
    using UpgradeFn = ScriptHook;
    static inline UpgradeFn Upgrade;
  };
  struct Skill {
    using LevelUpFn = ScriptHook;
    static inline LevelUpFn LevelUp;
    using GetLevelFn = ScriptHook;
    static inline GetLevelFn GetLevel;
    using GetLevelUpRecipeFn = ScriptHook;
    static inline GetLevelUpRecipeFn GetLevelUpRecipe;
    using GetMaxLevelFn = ScriptHook;
    static inline GetMaxLevelFn GetMaxLevel;
  };
};
struct Voucher {
  using GetActiveVouchersFn = ScriptHook;
  static inline GetActiveVouchersFn GetActiveVouchers;
  using RedeemFn = ScriptHook;
  static inline RedeemFn Redeem;
  using RedeemedCountFn = ScriptHook;
  static inline RedeemedCountFn RedeemedCount;
};
struct Wishlist {
  using GetFormatFn = ScriptHook;
  static inline GetFormatFn GetFormat;
  using LoadFn = ScriptHook;
  static inline LoadFn Load;
  using SaveFn = ScriptHook;
  static inline SaveFn Save;
  struct Format {
    using GetGroupDefinitionFn = ScriptHook;
    static inline GetGroupDefinitionFn GetGroupDefinition;
    using GroupCountFn = ScriptHook;
    static inline GroupCountFn GroupCount;
  };
  struct Group {
    using DecorFn = ScriptHook;
    static inline DecorFn Decor;
    using FilterFn = ScriptHook;
    static inline FilterFn Filter;
    using SlotsFn = ScriptHook;
    static inline SlotsFn Slots;
  };
};

}  // namespace game
