/*
 * Connects the static hook fields of the rule classes to script functions found at dotted paths.
 * One table, kRows, names each hook once and carries the functions that bind, test and clear it;
 * the dotted paths are derived from it once and share its indexes. Bindings::Initialize walks both
 * in step to fill the fields, IsBound looks a path up and tests its field, and Reset empties the
 * fields. The fields are static, so the whole process shares one set of bindings, and a later
 * Initialize replaces what an earlier one bound.
 */
#include "net/rule_hooks.h"

#include "core/lua/host.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace game {
namespace {

// Chosen for hooks declared as std::function: Sig is deduced from the field, so the declaration in
// the rule class alone fixes which argument and result types the callback gets.
template <class Sig>
void Assign(const lua::Env& env, const char* path, std::function<Sig>& field) {
  field = env.Callback<Sig>(path);
}
// Chosen for ScriptHook fields, which also get the path pointer. That pointer must stay valid as
// long as the hook may use it, so Initialize passes text from DottedPaths and not a temporary.
void Assign(const lua::Env& env, const char* path, ScriptHook& field) {
  field = ScriptHook(env.GetFunction(path), path);
}

// One hook as the table sees it. Hooks have different types, so each row reaches its own through
// plain function pointers made from lambdas without captures; that works because the hooks are
// static members a lambda can name directly.
struct Row {
  // The text is the macro argument itself, so renaming a C++ field also changes the script path it
  // binds to.
  const char* field;  // "Forge::Craft::Queue::Append": the dotted path with "." for "::"
  void (*bind)(const lua::Env&, const char* path);
  // Reads the field at the time of the call, so a hook assigned or cleared elsewhere is reported
  // as it now stands.
  bool (*isSet)();
  void (*reset)();
};

// Each hook is named once, by its field.
#define MOXA_HOOK_ROW(hook)                                                                                           \
  Row {                                                                                                               \
#hook, [](const lua::Env& e,                                                                                      \
              const char* path) { Assign(e, path, hook); }, [] { return static_cast<bool>(hook); }, [] { hook = {}; } \
  }

// Binding order is the order of this table.
const Row kRows[] = {
    MOXA_HOOK_ROW(Advent::GetCurrent),
    MOXA_HOOK_ROW(Advent::GetRankRewards),
    MOXA_HOOK_ROW(Advent::GetSlayerRewards),
    MOXA_HOOK_ROW(Advent::GetStageDef),
    MOXA_HOOK_ROW(Advent::GetSummonCost),
    MOXA_HOOK_ROW(Advent::GetVictoryPayload),
    MOXA_HOOK_ROW(Advent::RollBoss),
    MOXA_HOOK_ROW(Arena::GetSeasonConfig),
    MOXA_HOOK_ROW(Arena::GetStageDef),
    MOXA_HOOK_ROW(Arena::Refresh),
    MOXA_HOOK_ROW(Arena::RefreshCost),
    MOXA_HOOK_ROW(Arena::RefreshTTL),
    MOXA_HOOK_ROW(Arena::Reward::GetLeagueRewards),
    MOXA_HOOK_ROW(Arena::Reward::GetRankRewards),
    MOXA_HOOK_ROW(BattleLog::Generate),
    MOXA_HOOK_ROW(BattlePass::Collect),
    MOXA_HOOK_ROW(BattlePass::CurrentTier),
    MOXA_HOOK_ROW(BattlePass::CurrentXP),
    MOXA_HOOK_ROW(BattlePass::GetConfig),
    MOXA_HOOK_ROW(BattlePass::GetContents),
    MOXA_HOOK_ROW(BattlePass::GetTierState),
    MOXA_HOOK_ROW(BattlePass::HasCollectibleTiers),
    MOXA_HOOK_ROW(BattlePass::IsPremium),
    MOXA_HOOK_ROW(BattlePass::PassID),
    MOXA_HOOK_ROW(BattlePass::TTL),
    MOXA_HOOK_ROW(Bazaar::Collect),
    MOXA_HOOK_ROW(Bazaar::Dispatch),
    MOXA_HOOK_ROW(Bazaar::IngredientFilter),
    MOXA_HOOK_ROW(Bazaar::Regenerate),
    MOXA_HOOK_ROW(Bazaar::RegenerateCost),
    MOXA_HOOK_ROW(Bazaar::RegenerateTTL),
    MOXA_HOOK_ROW(Bazaar::Load),
    MOXA_HOOK_ROW(Bazaar::Save),
    MOXA_HOOK_ROW(Campaign::GetDefaultEncounter),
    MOXA_HOOK_ROW(Campaign::GetMap),
    MOXA_HOOK_ROW(Campaign::Encounter::GetDefinition),
    MOXA_HOOK_ROW(Campaign::Encounter::GetHandler),
    MOXA_HOOK_ROW(Campaign::Encounter::GetTransientList),
    MOXA_HOOK_ROW(Currency::Description),
    MOXA_HOOK_ROW(Currency::Enumerate),
    MOXA_HOOK_ROW(Currency::Group),
    MOXA_HOOK_ROW(Currency::Icon),
    MOXA_HOOK_ROW(Currency::Limit),
    MOXA_HOOK_ROW(Currency::Mode),
    MOXA_HOOK_ROW(Currency::Name),
    MOXA_HOOK_ROW(Currency::Order),
    MOXA_HOOK_ROW(Currency::Visible),
    MOXA_HOOK_ROW(Dossier::GetDescription),
    MOXA_HOOK_ROW(Drop::Roll),
    MOXA_HOOK_ROW(Enchant::GetDescription),
    MOXA_HOOK_ROW(Enchant::Fuse::Apply),
    MOXA_HOOK_ROW(Enchant::Fuse::Cost),
    MOXA_HOOK_ROW(Enchant::Fuse::IsAnyFusable),
    MOXA_HOOK_ROW(Enchant::Fuse::IsFusable),
    MOXA_HOOK_ROW(Enchant::Transfer::Apply),
    MOXA_HOOK_ROW(Enchant::Transfer::Cost),
    MOXA_HOOK_ROW(Enchant::Transfer::IsAnyTransferable),
    MOXA_HOOK_ROW(Enchant::Transfer::IsTransferable),
    MOXA_HOOK_ROW(FlashSale::GetNewSale),
    MOXA_HOOK_ROW(Forge::Craft::Groups),
    MOXA_HOOK_ROW(Forge::Craft::GetProducts),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Append),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Collect),
    MOXA_HOOK_ROW(Forge::Craft::Queue::GetTimeLeft),
    MOXA_HOOK_ROW(Forge::Craft::Queue::IsFinished),
    MOXA_HOOK_ROW(Forge::Craft::Queue::IsInProduction),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Load),
    MOXA_HOOK_ROW(Forge::Craft::Queue::Run),
    MOXA_HOOK_ROW(Friend::Limit),
    MOXA_HOOK_ROW(Friend::Gift::Interval),
    MOXA_HOOK_ROW(Friend::Gift::Payload),
    MOXA_HOOK_ROW(Gear::Equip),
    MOXA_HOOK_ROW(Gear::Equipped),
    MOXA_HOOK_ROW(Gear::GetLevelUpRecipe),
    MOXA_HOOK_ROW(Gear::GetMaxLevel),
    MOXA_HOOK_ROW(Gear::IsMaxLevel),
    MOXA_HOOK_ROW(Gear::LevelUp),
    MOXA_HOOK_ROW(Gear::Unequip),
    MOXA_HOOK_ROW(Gear::Enchant::Fuse),
    MOXA_HOOK_ROW(Gear::Enchant::GetDefaults),
    MOXA_HOOK_ROW(Gear::Enchant::Get),
    MOXA_HOOK_ROW(Gear::Enchant::Reroll),
    MOXA_HOOK_ROW(Gear::Enchant::Transfer),
    MOXA_HOOK_ROW(Gear::Salvage::Apply),
    MOXA_HOOK_ROW(Gear::Salvage::Appraise),
    MOXA_HOOK_ROW(Idle::Collect),
    MOXA_HOOK_ROW(Idle::GetLastCollectTime),
    MOXA_HOOK_ROW(Idle::GetPercentage),
    MOXA_HOOK_ROW(Invasion::Divine),
    MOXA_HOOK_ROW(Invasion::GetDivineRecipe),
    MOXA_HOOK_ROW(Invasion::GetInvasions),
    MOXA_HOOK_ROW(Invasion::GetStageDef),
    MOXA_HOOK_ROW(Invasion::GetStageDesc),
    MOXA_HOOK_ROW(Mastery::GetDefinition),
    MOXA_HOOK_ROW(Mastery::GetLevel),
    MOXA_HOOK_ROW(Mastery::Upgrade),
    MOXA_HOOK_ROW(Payload::Aggregate),
    MOXA_HOOK_ROW(Payload::AppendItem),
    MOXA_HOOK_ROW(Payload::AppendTracker),
    MOXA_HOOK_ROW(Payload::Create),
    MOXA_HOOK_ROW(Payload::Icon),
    MOXA_HOOK_ROW(Payload::IsVisible),
    MOXA_HOOK_ROW(Payload::Merge),
    MOXA_HOOK_ROW(Payload::PostGrantOp),
    MOXA_HOOK_ROW(Payload::PreGrantOp),
    MOXA_HOOK_ROW(Payload::Quantity),
    MOXA_HOOK_ROW(Payload::Rarity),
    MOXA_HOOK_ROW(Payload::Resolve),
    MOXA_HOOK_ROW(Payload::VisibleCount),
    MOXA_HOOK_ROW(Recipe::Consume),
    MOXA_HOOK_ROW(Recipe::Validate),
    MOXA_HOOK_ROW(Recruit::Pool::GetWishlistIdentifier),
    MOXA_HOOK_ROW(Recruit::Pool::Prepare),
    MOXA_HOOK_ROW(Sanctum::ClearSlot),
    MOXA_HOOK_ROW(Sanctum::GetCooldown),
    MOXA_HOOK_ROW(Sanctum::GetDefaultCooldown),
    MOXA_HOOK_ROW(Sanctum::GetLevel),
    MOXA_HOOK_ROW(Sanctum::GetResetRecipe),
    MOXA_HOOK_ROW(Sanctum::GetSlotCount),
    MOXA_HOOK_ROW(Sanctum::GetUnit),
    MOXA_HOOK_ROW(Sanctum::GetUnlockRecipe),
    MOXA_HOOK_ROW(Sanctum::IsSlotted),
    MOXA_HOOK_ROW(Sanctum::ResetSlot),
    MOXA_HOOK_ROW(Sanctum::SetUnit),
    MOXA_HOOK_ROW(Sanctum::UnlockNextSlot),
    MOXA_HOOK_ROW(Scenario::CurrentStage),
    MOXA_HOOK_ROW(Scenario::GetStageDef),
    MOXA_HOOK_ROW(Scenario::SelectNextStage),
    MOXA_HOOK_ROW(Scenario::SelectStage),
    MOXA_HOOK_ROW(Shop::GetSKU),
    MOXA_HOOK_ROW(Shop::GetSKUListing),
    MOXA_HOOK_ROW(Skill::Dossier::GetDescription),
    MOXA_HOOK_ROW(Skill::Dossier::ResolveParameters),
    MOXA_HOOK_ROW(Skirmish::GetStageDef),
    MOXA_HOOK_ROW(Stellarium::GetDecor),
    MOXA_HOOK_ROW(Stellarium::GetEvents),
    MOXA_HOOK_ROW(Stellarium::GetStageDef),
    MOXA_HOOK_ROW(Stellarium::Event::GetBanner),
    MOXA_HOOK_ROW(Stellarium::Event::GetDecor),
    MOXA_HOOK_ROW(Stellarium::Event::GetStages),
    MOXA_HOOK_ROW(Stat::Calculate),
    MOXA_HOOK_ROW(Stat::Enumerate),
    MOXA_HOOK_ROW(Stat::GetLevel),
    MOXA_HOOK_ROW(Stat::GetMaxLevel),
    MOXA_HOOK_ROW(Stat::InstantiateAgent),
    MOXA_HOOK_ROW(Stat::Power::GetEstimate),
    MOXA_HOOK_ROW(Stat::Power::GetTeamEstimate),
    MOXA_HOOK_ROW(Stratum::GeneratePayload),
    MOXA_HOOK_ROW(Stratum::GetRates),
    MOXA_HOOK_ROW(TieredReward::Resolve),
    MOXA_HOOK_ROW(Tracker::Description),
    MOXA_HOOK_ROW(Tracker::Icon),
    MOXA_HOOK_ROW(Tracker::Name),
    MOXA_HOOK_ROW(Trials::GetStageDef),
    MOXA_HOOK_ROW(Trials::IsAvailable),
    MOXA_HOOK_ROW(Unit::Ascend::GetLevel),
    MOXA_HOOK_ROW(Unit::Ascend::GetRecipe),
    MOXA_HOOK_ROW(Unit::Ascend::IsMaxed),
    MOXA_HOOK_ROW(Unit::Ascend::LevelUp),
    MOXA_HOOK_ROW(Unit::Level::GetLevel),
    MOXA_HOOK_ROW(Unit::Level::GetMaxLevel),
    MOXA_HOOK_ROW(Unit::Level::GetRecipe),
    MOXA_HOOK_ROW(Unit::Level::IsMaxed),
    MOXA_HOOK_ROW(Unit::Level::Upgrade),
    MOXA_HOOK_ROW(Unit::Skill::LevelUp),
    MOXA_HOOK_ROW(Unit::Skill::GetLevel),
    MOXA_HOOK_ROW(Unit::Skill::GetLevelUpRecipe),
    MOXA_HOOK_ROW(Unit::Skill::GetMaxLevel),
    MOXA_HOOK_ROW(Voucher::GetActiveVouchers),
    MOXA_HOOK_ROW(Voucher::Redeem),
    MOXA_HOOK_ROW(Voucher::RedeemedCount),
    MOXA_HOOK_ROW(Wishlist::GetFormat),
    MOXA_HOOK_ROW(Wishlist::Load),
    MOXA_HOOK_ROW(Wishlist::Save),
    MOXA_HOOK_ROW(Wishlist::Format::GetGroupDefinition),
    MOXA_HOOK_ROW(Wishlist::Format::GroupCount),
    MOXA_HOOK_ROW(Wishlist::Group::Decor),
    MOXA_HOOK_ROW(Wishlist::Group::Filter),
    MOXA_HOOK_ROW(Wishlist::Group::Slots),
};

#undef MOXA_HOOK_ROW

// Taken from the table itself, so adding a row needs no second edit here.
constexpr std::size_t kRowCount = std::size(kRows);

// The dotted path of each row, in row order; the texts live for the whole process (hooks keep
// pointers to them).
const std::vector<std::string>& DottedPaths() {
  static const std::vector<std::string>* paths = [] {
    // Allocated and never deleted, so static destruction at exit cannot take the texts away from
    // hooks that still point at them.
    auto* out = new std::vector<std::string>();
    out->reserve(kRowCount);
    for (const Row& r : kRows) {
      std::string path;
      for (const char* c = r.field; *c; ++c) {
        if (c[0] == ':' && c[1] == ':') {
          path += '.';
          // Steps over the second colon; the loop's own ++c then moves on to the next name. In
          // "Drop::Roll" c goes from index 4 to 5 here and to 6, the R, in the loop, giving
          // "Drop.Roll".
          ++c;
        } else {
          path += *c;
        }
      }
      // One path is pushed per row with none skipped, which keeps paths[i] the path of kRows[i];
      // Find and Initialize depend on that.
      out->push_back(std::move(path));
    }
    return out;
  }();
  return *paths;
}

// Scans the paths for an exact, case-sensitive match and gives the row at the same index.
// "Drop::Roll" and "drop.roll" both give null, as the list holds "Drop.Roll". The pointer leads
// into the static table, so callers must not free it.
const Row* Find(std::string_view path) {
  const auto& paths = DottedPaths();
  for (std::size_t i = 0; i < kRowCount; ++i)
    if (path == paths[i]) return &kRows[i];
  return nullptr;
}

}  // namespace

// Uses the environment of the process-wide Lua host, the same one Payload::Grant works in.
void Bindings::Initialize() { Initialize(moxa::Lua::Instance().env); }

void Bindings::Initialize(const lua::Env& env) {
  // A missing function, or a value at the path that is not one, leaves the hook unset.
  const auto& paths = DottedPaths();
  // A row that finds no function does not stop the loop. Running this again, for instance with
  // another environment, overwrites each field, so a function absent the second time clears the
  // hook bound the first time.
  for (std::size_t i = 0; i < kRowCount; ++i) kRows[i].bind(env, paths[i].c_str());
}

// Lists the paths in binding order. The list is built on the first call, and its views stay valid
// for the rest of the process.
const std::vector<std::string_view>& Bindings::Paths() {
  static const std::vector<std::string_view> paths = [] {
    std::vector<std::string_view> out;
    // Taken by reference because the views point into the strings held by DottedPaths; views of a
    // copied string would dangle after each turn of the loop.
    for (const std::string& p : DottedPaths()) out.emplace_back(p);
    return out;
  }();
  return paths;
}

// False covers both a path that is not in the table and a known hook that is empty; look in
// Paths() to tell the two apart.
bool Bindings::IsBound(std::string_view path) {
  const Row* r = Find(path);
  return r && r->isSet();
}

// Empties the hooks but leaves the table and the paths as they are, so Initialize can bind again.
// Afterwards Payload::Grant skips PreGrantOp and PostGrantOp, since it tests each before calling
// it.
void Bindings::Reset() {
  for (const Row& r : kRows) r.reset();
}

}  // namespace game
