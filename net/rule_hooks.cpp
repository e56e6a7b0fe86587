#include "net/rule_hooks.h"

#include "core/lua/host.h"

#include <algorithm>

namespace game {
namespace {

template <class Sig>
void Assign(const lua::Env& env, const char* path, std::function<Sig>& field) {
  field = env.Callback<Sig>(path);
}
void Assign(const lua::Env& env, const char* path, ScriptHook& field) {
  field = ScriptHook(env.GetFunction(path), path);
}

struct Row {
  const char* path;
  void (*bind)(const lua::Env&);
  bool (*isSet)();
  void (*reset)();
};

#define MOXA_HOOK_ROW(field, path)                                                                    \
  Row {                                                                                               \
    path, [](const lua::Env& e) { Assign(e, path, field); }, [] { return static_cast<bool>(field); }, \
        [] { field = {}; }                                                                            \
  }

// Binding order is the order of this table.
const Row kRows[] = {
    MOXA_HOOK_ROW(Advent::GetCurrent, "Advent.GetCurrent"),
    MOXA_HOOK_ROW(Advent::GetRankRewards, "Advent.GetRankRewards"),
    MOXA_HOOK_ROW(Advent::GetSlayerRewards, "Advent.GetSlayerRewards"),
    MOXA_HOOK_ROW(Advent::GetStageDef, "Advent.GetStageDef"),
    MOXA_HOOK_ROW(Advent::GetSummonCost, "Advent.GetSummonCost"),
    MOXA_HOOK_ROW(Advent::GetVictoryPayload, "Advent.GetVictoryPayload"),
    MOXA_HOOK_ROW(Advent::RollBoss, "Advent.RollBoss"),
    MOXA_HOOK_ROW(Arena::GetSeasonConfig, "Arena.GetSeasonConfig"),
    MOXA_HOOK_ROW(Arena::GetStageDef, "Arena.GetStageDef"),
    MOXA_HOOK_ROW(Arena::Refresh, "Arena.Refresh"),
    MOXA_HOOK_ROW(Arena::RefreshCost, "Arena.RefreshCost"),
    MOXA_HOOK_ROW(Arena::RefreshTTL, "Arena.RefreshTTL"),
    MOXA_HOOK_ROW(Arena::Reward::GetLeagueRewards, "Arena.Reward.GetLeagueRewards"),
    MOXA_HOOK_ROW(Arena::Reward::GetRankRewards, "Arena.Reward.GetRankRewards"),
    MOXA_HOOK_ROW(BattleLog::Generate, "BattleLog.Generate"),
    MOXA_HOOK_ROW(BattlePass::Collect, "BattlePass.Collect"),
    MOXA_HOOK_ROW(BattlePass::CurrentTier, "BattlePass.CurrentTier"),
    MOXA_HOOK_ROW(BattlePass::CurrentXP, "BattlePass.CurrentXP"),
    MOXA_HOOK_ROW(BattlePass::GetConfig, "BattlePass.GetConfig"),
    MOXA_HOOK_ROW(BattlePass::GetContents, "BattlePass.GetContents"),
    MOXA_HOOK_ROW(BattlePass::GetTierState, "BattlePass.GetTierState"),
    MOXA_HOOK_ROW(BattlePass::HasCollectibleTiers, "BattlePass.HasCollectibleTiers"),
    MOXA_HOOK_ROW(BattlePass::IsPremium, "BattlePass.IsPremium"),
    MOXA_HOOK_ROW(BattlePass::PassID, "BattlePass.PassID"),
    MOXA_HOOK_ROW(BattlePass::TTL, "BattlePass.TTL"),
    MOXA_HOOK_ROW(Bazaar::Collect, "Bazaar.Collect"),
    MOXA_HOOK_ROW(Bazaar::Dispatch, "Bazaar.Dispatch"),
    MOXA_HOOK_ROW(Bazaar::IngredientFilter, "Bazaar.IngredientFilter"),
    MOXA_HOOK_ROW(Bazaar::Regenerate, "Bazaar.Regenerate"),
    MOXA_HOOK_ROW(Bazaar::RegenerateCost, "Bazaar.RegenerateCost"),
    MOXA_HOOK_ROW(Bazaar::RegenerateTTL, "Bazaar.RegenerateTTL"),
    MOXA_HOOK_ROW(Bazaar::Load, "Bazaar.Load"),
    MOXA_HOOK_ROW(Bazaar::Save, "Bazaar.Save"),
    MOXA_HOOK_ROW(Campaign::GetDefaultEncounter, "Campaign.GetDefaultEncounter"),
    MOXA_HOOK_ROW(Campaign::GetMap, "Campaign.GetMap"),
    MOXA_HOOK_ROW(Campaign::Encounter::GetDefinition, "Campaign.Encounter.GetDefinition"),
    MOXA_HOOK_ROW(Campaign::Encounter::GetHandler, "Campaign.Encounter.GetHandler"),
    MOXA_HOOK_ROW(Campaign::Encounter::GetTransientList, "Campaign.Encounter.GetTransientList"),
    MOXA_HOOK_ROW(Currency::Description, "Currency.Description"),
    MOXA_HOOK_ROW(Currency::Enumerate, "Currency.Enumerate"),
    MOXA_HOOK_ROW(Currency::Group, "Currency.Group"),
    MOXA_HOOK_ROW(Currency::Icon, "Currency.Icon"),
    MOXA_HOOK_ROW(Currency::Limit, "Currency.Limit"),
    MOXA_HOOK_ROW(Currency::Mode, "Currency.Mode"),
    MOXA_HOOK_ROW(Currency::Name, "Currency.Name"),
    MOXA_HOOK_ROW(Currency::Order, "Currency.Order"),
    MOXA_HOOK_ROW(Currency::Visible, "Currency.Visible"),
    MOXA_HOOK_ROW(Dossier::GetDescription, "Dossier.GetDescription"),
    MOXA_HOOK_ROW(Drop::Roll, "Drop.Roll"),
    MOXA_HOOK_ROW(Enchant::GetDescription, "Enchant.GetDescription"),
    MOXA_HOOK_ROW(Enchant::Fuse::Apply, "Enchant.Fuse.Apply"),
    MOXA_HOOK_ROW(Enchant::Fuse::Cost, "Enchant.Fuse.Cost"),
    MOXA_HOOK_ROW(Enchant::Fuse::IsAnyFusable, "Enchant.Fuse.IsAnyFusable"),
    MOXA_HOOK_ROW(Enchant::Fuse::IsFusable, "Enchant.Fuse.IsFusable"),
    MOXA_HOOK_ROW(Enchant::Transfer::Apply, "Enchant.Transfer.Apply"),
    MOXA_HOOK_ROW(Enchant::Transfer::Cost, "Enchant.Transfer.Cost"),
    MOXA_HOOK_ROW(Enchant::Transfer::IsAnyTransferable, "Enchant.Transfer.IsAnyTransferable"),
    MOXA_HOOK_ROW(Enchant::Transfer::IsTransferable, "Enchant.Transfer.IsTransferable"),
    MOXA_HOOK_ROW(FlashSale::GetNewSale, "FlashSale.GetNewSale"),
    MOXA_HOOK_ROW(Forge::Craft::Groups, "Forge.Craft.Groups"),
    MOXA_HOOK_ROW(Forge::Craft::GetProducts, "Forge.Craft.GetProducts"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Append, "Forge.Craft.Queue.Append"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Collect, "Forge.Craft.Queue.Collect"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::GetTimeLeft, "Forge.Craft.Queue.GetTimeLeft"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::IsFinished, "Forge.Craft.Queue.IsFinished"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::IsInProduction, "Forge.Craft.Queue.IsInProduction"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Load, "Forge.Craft.Queue.Load"),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Run, "Forge.Craft.Queue.Run"),
    MOXA_HOOK_ROW(Friend::Limit, "Friend.Limit"),
    MOXA_HOOK_ROW(Friend::Gift::Interval, "Friend.Gift.Interval"),
    MOXA_HOOK_ROW(Friend::Gift::Payload, "Friend.Gift.Payload"),
    MOXA_HOOK_ROW(Gear::Equip, "Gear.Equip"),
    MOXA_HOOK_ROW(Gear::Equipped, "Gear.Equipped"),
    MOXA_HOOK_ROW(Gear::GetLevelUpRecipe, "Gear.GetLevelUpRecipe"),
    MOXA_HOOK_ROW(Gear::GetMaxLevel, "Gear.GetMaxLevel"),
    MOXA_HOOK_ROW(Gear::IsMaxLevel, "Gear.IsMaxLevel"),
    MOXA_HOOK_ROW(Gear::LevelUp, "Gear.LevelUp"),
    MOXA_HOOK_ROW(Gear::Unequip, "Gear.Unequip"),
    MOXA_HOOK_ROW(Gear::Enchant::Fuse, "Gear.Enchant.Fuse"),
    MOXA_HOOK_ROW(Gear::Enchant::GetDefaults, "Gear.Enchant.GetDefaults"),
    MOXA_HOOK_ROW(Gear::Enchant::Get, "Gear.Enchant.Get"),
    MOXA_HOOK_ROW(Gear::Enchant::Reroll, "Gear.Enchant.Reroll"),
    MOXA_HOOK_ROW(Gear::Enchant::Transfer, "Gear.Enchant.Transfer"),
    MOXA_HOOK_ROW(Gear::Salvage::Apply, "Gear.Salvage.Apply"),
    MOXA_HOOK_ROW(Gear::Salvage::Appraise, "Gear.Salvage.Appraise"),
    MOXA_HOOK_ROW(Idle::Collect, "Idle.Collect"),
    MOXA_HOOK_ROW(Idle::GetLastCollectTime, "Idle.GetLastCollectTime"),
    MOXA_HOOK_ROW(Idle::GetPercentage, "Idle.GetPercentage"),
    MOXA_HOOK_ROW(Invasion::Divine, "Invasion.Divine"),
    MOXA_HOOK_ROW(Invasion::GetDivineRecipe, "Invasion.GetDivineRecipe"),
    MOXA_HOOK_ROW(Invasion::GetInvasions, "Invasion.GetInvasions"),
    MOXA_HOOK_ROW(Invasion::GetStageDef, "Invasion.GetStageDef"),
    MOXA_HOOK_ROW(Invasion::GetStageDesc, "Invasion.GetStageDesc"),
    MOXA_HOOK_ROW(Mastery::GetDefinition, "Mastery.GetDefinition"),
    MOXA_HOOK_ROW(Mastery::GetLevel, "Mastery.GetLevel"),
    MOXA_HOOK_ROW(Mastery::Upgrade, "Mastery.Upgrade"),
    MOXA_HOOK_ROW(Payload::Aggregate, "Payload.Aggregate"),
    MOXA_HOOK_ROW(Payload::AppendItem, "Payload.AppendItem"),
    MOXA_HOOK_ROW(Payload::AppendTracker, "Payload.AppendTracker"),
    MOXA_HOOK_ROW(Payload::Create, "Payload.Create"),
    MOXA_HOOK_ROW(Payload::Icon, "Payload.Icon"),
    MOXA_HOOK_ROW(Payload::IsVisible, "Payload.IsVisible"),
    MOXA_HOOK_ROW(Payload::Merge, "Payload.Merge"),
    MOXA_HOOK_ROW(Payload::PostGrantOp, "Payload.PostGrantOp"),
    MOXA_HOOK_ROW(Payload::PreGrantOp, "Payload.PreGrantOp"),
    MOXA_HOOK_ROW(Payload::Quantity, "Payload.Quantity"),
    MOXA_HOOK_ROW(Payload::Rarity, "Payload.Rarity"),
    MOXA_HOOK_ROW(Payload::Resolve, "Payload.Resolve"),
    MOXA_HOOK_ROW(Payload::VisibleCount, "Payload.VisibleCount"),
    MOXA_HOOK_ROW(Recipe::Consume, "Recipe.Consume"),
    MOXA_HOOK_ROW(Recipe::Validate, "Recipe.Validate"),
    MOXA_HOOK_ROW(Recruit::Pool::GetWishlistIdentifier, "Recruit.Pool.GetWishlistIdentifier"),
    MOXA_HOOK_ROW(Recruit::Pool::Prepare, "Recruit.Pool.Prepare"),
    MOXA_HOOK_ROW(Sanctum::ClearSlot, "Sanctum.ClearSlot"),
    MOXA_HOOK_ROW(Sanctum::GetCooldown, "Sanctum.GetCooldown"),
    MOXA_HOOK_ROW(Sanctum::GetDefaultCooldown, "Sanctum.GetDefaultCooldown"),
    MOXA_HOOK_ROW(Sanctum::GetLevel, "Sanctum.GetLevel"),
    MOXA_HOOK_ROW(Sanctum::GetResetRecipe, "Sanctum.GetResetRecipe"),
    MOXA_HOOK_ROW(Sanctum::GetSlotCount, "Sanctum.GetSlotCount"),
    MOXA_HOOK_ROW(Sanctum::GetUnit, "Sanctum.GetUnit"),
    MOXA_HOOK_ROW(Sanctum::GetUnlockRecipe, "Sanctum.GetUnlockRecipe"),
    MOXA_HOOK_ROW(Sanctum::IsSlotted, "Sanctum.IsSlotted"),
    MOXA_HOOK_ROW(Sanctum::ResetSlot, "Sanctum.ResetSlot"),
    MOXA_HOOK_ROW(Sanctum::SetUnit, "Sanctum.SetUnit"),
    MOXA_HOOK_ROW(Sanctum::UnlockNextSlot, "Sanctum.UnlockNextSlot"),
    MOXA_HOOK_ROW(Scenario::CurrentStage, "Scenario.CurrentStage"),
    MOXA_HOOK_ROW(Scenario::GetStageDef, "Scenario.GetStageDef"),
    MOXA_HOOK_ROW(Scenario::SelectNextStage, "Scenario.SelectNextStage"),
    MOXA_HOOK_ROW(Scenario::SelectStage, "Scenario.SelectStage"),
    MOXA_HOOK_ROW(Shop::GetSKU, "Shop.GetSKU"),
    MOXA_HOOK_ROW(Shop::GetSKUListing, "Shop.GetSKUListing"),
    MOXA_HOOK_ROW(Skill::Dossier::GetDescription, "Skill.Dossier.GetDescription"),
    MOXA_HOOK_ROW(Skill::Dossier::ResolveParameters, "Skill.Dossier.ResolveParameters"),
    MOXA_HOOK_ROW(Skirmish::GetStageDef, "Skirmish.GetStageDef"),
    MOXA_HOOK_ROW(Stellarium::GetDecor, "Stellarium.GetDecor"),
    MOXA_HOOK_ROW(Stellarium::GetEvents, "Stellarium.GetEvents"),
    MOXA_HOOK_ROW(Stellarium::GetStageDef, "Stellarium.GetStageDef"),
    MOXA_HOOK_ROW(Stellarium::Event::GetBanner, "Stellarium.Event.GetBanner"),
    MOXA_HOOK_ROW(Stellarium::Event::GetDecor, "Stellarium.Event.GetDecor"),
    MOXA_HOOK_ROW(Stellarium::Event::GetStages, "Stellarium.Event.GetStages"),
    MOXA_HOOK_ROW(Stat::Calculate, "Stat.Calculate"),
    MOXA_HOOK_ROW(Stat::Enumerate, "Stat.Enumerate"),
    MOXA_HOOK_ROW(Stat::GetLevel, "Stat.GetLevel"),
    MOXA_HOOK_ROW(Stat::GetMaxLevel, "Stat.GetMaxLevel"),
    MOXA_HOOK_ROW(Stat::InstantiateAgent, "Stat.InstantiateAgent"),
    MOXA_HOOK_ROW(Stat::Power::GetEstimate, "Stat.Power.GetEstimate"),
    MOXA_HOOK_ROW(Stat::Power::GetTeamEstimate, "Stat.Power.GetTeamEstimate"),
    MOXA_HOOK_ROW(Stratum::GeneratePayload, "Stratum.GeneratePayload"),
    MOXA_HOOK_ROW(Stratum::GetRates, "Stratum.GetRates"),
    MOXA_HOOK_ROW(TieredReward::Resolve, "TieredReward.Resolve"),
    MOXA_HOOK_ROW(Tracker::Description, "Tracker.Description"),
    MOXA_HOOK_ROW(Tracker::Icon, "Tracker.Icon"),
    MOXA_HOOK_ROW(Tracker::Name, "Tracker.Name"),
    MOXA_HOOK_ROW(Trials::GetStageDef, "Trials.GetStageDef"),
    MOXA_HOOK_ROW(Trials::IsAvailable, "Trials.IsAvailable"),
    MOXA_HOOK_ROW(Unit::Ascend::GetLevel, "Unit.Ascend.GetLevel"),
    MOXA_HOOK_ROW(Unit::Ascend::GetRecipe, "Unit.Ascend.GetRecipe"),
    MOXA_HOOK_ROW(Unit::Ascend::IsMaxed, "Unit.Ascend.IsMaxed"),
    MOXA_HOOK_ROW(Unit::Ascend::LevelUp, "Unit.Ascend.LevelUp"),
    MOXA_HOOK_ROW(Unit::Level::GetLevel, "Unit.Level.GetLevel"),
    MOXA_HOOK_ROW(Unit::Level::GetMaxLevel, "Unit.Level.GetMaxLevel"),
    MOXA_HOOK_ROW(Unit::Level::GetRecipe, "Unit.Level.GetRecipe"),
    MOXA_HOOK_ROW(Unit::Level::IsMaxed, "Unit.Level.IsMaxed"),
    MOXA_HOOK_ROW(Unit::Level::Upgrade, "Unit.Level.Upgrade"),
    MOXA_HOOK_ROW(Unit::Skill::LevelUp, "Unit.Skill.LevelUp"),
    MOXA_HOOK_ROW(Unit::Skill::GetLevel, "Unit.Skill.GetLevel"),
    MOXA_HOOK_ROW(Unit::Skill::GetLevelUpRecipe, "Unit.Skill.GetLevelUpRecipe"),
    MOXA_HOOK_ROW(Unit::Skill::GetMaxLevel, "Unit.Skill.GetMaxLevel"),
    MOXA_HOOK_ROW(Voucher::GetActiveVouchers, "Voucher.GetActiveVouchers"),
    MOXA_HOOK_ROW(Voucher::Redeem, "Voucher.Redeem"),
    MOXA_HOOK_ROW(Voucher::RedeemedCount, "Voucher.RedeemedCount"),
    MOXA_HOOK_ROW(Wishlist::GetFormat, "Wishlist.GetFormat"),
    MOXA_HOOK_ROW(Wishlist::Load, "Wishlist.Load"),
    MOXA_HOOK_ROW(Wishlist::Save, "Wishlist.Save"),
    MOXA_HOOK_ROW(Wishlist::Format::GetGroupDefinition, "Wishlist.Format.GetGroupDefinition"),
    MOXA_HOOK_ROW(Wishlist::Format::GroupCount, "Wishlist.Format.GroupCount"),
    MOXA_HOOK_ROW(Wishlist::Group::Decor, "Wishlist.Group.Decor"),
    MOXA_HOOK_ROW(Wishlist::Group::Filter, "Wishlist.Group.Filter"),
    MOXA_HOOK_ROW(Wishlist::Group::Slots, "Wishlist.Group.Slots"),
};

#undef MOXA_HOOK_ROW

const Row* Find(std::string_view path) {
  for (const Row& r : kRows)
    if (path == r.path) return &r;
  return nullptr;
}

}  // namespace

void Bindings::Initialize() { Initialize(moxa::Lua::Instance().env); }

void Bindings::Initialize(const lua::Env& env) {
  // A missing function, or a value at the path that is not one, leaves the hook unset.
  for (const Row& r : kRows) r.bind(env);
}

const std::vector<std::string_view>& Bindings::Paths() {
  static const std::vector<std::string_view> paths = [] {
    std::vector<std::string_view> out;
    for (const Row& r : kRows) out.emplace_back(r.path);
    return out;
  }();
  return paths;
}

bool Bindings::IsBound(std::string_view path) {
  const Row* r = Find(path);
  return r && r->isSet();
}

void Bindings::Reset() {
  for (const Row& r : kRows) r.reset();
}

}  // namespace game
