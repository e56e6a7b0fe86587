// The five hero teams of the account item "Team", their in-memory copy, and the hero
// positions from the weapons in use.
#include "core/account.h"
#include "core/trait.h"
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_tables.h"

#include <fmt/format.h>

#include <array>
#include <utility>

using moxa::JSONNode;

namespace {

// Gives null both for a null kernel and for one that is not a Trait, so callers need a single
// check.
std::shared_ptr<moxa::Trait> TraitOf(const moxa::KernelPtr& k) { return std::dynamic_pointer_cast<moxa::Trait>(k); }

// The account's "Team", made empty in the signed-in player's own account.
std::shared_ptr<moxa::Trait> TeamOf(const std::shared_ptr<moxa::Account>& account) {
  if (!account) return nullptr;
  if (auto team = TraitOf(account->Get(HeroData::kTeamObject))) return team;
  // Another player's account is never given a new item here, so a missing "Team" there comes back
  // as null.
  if (!GameData::IsOwnAccount(*account)) return nullptr;
  auto team = std::make_shared<moxa::Trait>();
  team->SetIdentifier(std::string(HeroData::kTeamObject));
  return account->Insert(team) ? team : nullptr;
}

// "TEAM" as a JSON object; null when it is missing or not one (logged).
JSONNode StoredTeams(const std::shared_ptr<moxa::Trait>& team) {
  // Reading an optional keeps a missing property apart from an empty text.
  std::optional<std::string> text =
      team ? team->GetProperty<std::optional<std::string>>(HeroData::kTeamKey) : std::nullopt;
  if (!text) return nullptr;
  auto node = gamedata::ParseJson(*text, {HeroData::kTeamObject, HeroData::kTeamKey});
  return node && node->is_object() ? *node : JSONNode();
}

// The weapon classes and the position group each gives its hero.
constexpr std::array<std::pair<const char*, int>, 6> kPositionGroups = {{
    {"Sword", 1},
    {"Axe", 1},
    {"Gun", 2},
    {"Spear", 2},
    {"Bow", 3},
    {"Staff", 3},
}};

}  // namespace

// The same key form serves TeamHero and the stored "TEAM" object: team 1, position 3 is "1-3".
// Changing it would leave saved teams unread.
std::string HeroData::TeamKey(int Team, int Pos) { return fmt::format("{}-{}", Team, Pos); }

std::shared_ptr<moxa::Trait> HeroData::TeamInit(const std::shared_ptr<moxa::Account>& account) {
  auto team = TeamOf(account);
  // TeamOf returns null for a null account, so a team here means the account can be dereferenced.
  if (team && GameData::IsOwnAccount(*account)) {
    int selected = team->GetProperty<std::int32_t>(kTeamSelectKey);
    // A stored number outside 1 to 5, such as 0, leaves the battle team as it was.
    if (selected >= 1 && selected <= kTeams) Global::State().LastSelectTeamNumber = selected;
  }
  return team;
}

// Reads the stored text, not TeamHero, so edits not yet saved do not show. Through TeamOf it may
// also insert an empty "Team" into the own account.
JSONNode HeroData::GetHeroTeamJson(const std::shared_ptr<moxa::Account>& account, int Team) {
  JSONNode result = JSONNode::object();
  JSONNode stored = StoredTeams(TeamOf(account));
  if (!stored.is_object()) return result;
  for (int p = 1; p <= kPositions; ++p) {
    auto it = stored.find(TeamKey(Team, p));
    // A key that is absent gives a JSON null entry, while a stored "" gives no entry at all. With
    // "2-1" as "h7", "2-2" as "" and no "2-3", team 2 starts as {"1": "h7", "3": null}. Callers
    // therefore test is_string before using a member.
    if (it == stored.end()) {
      result[std::to_string(p)] = nullptr;
      continue;
    }
    std::string id = gamedata::CellText(*it).value_or("");
    if (!id.empty()) result[std::to_string(p)] = id;
  }
  return result;
}

// Drops whatever the copy held, unsaved edits included, and remembers the account weakly so that
// the copy does not keep it alive.
void HeroData::BuildTeamHero() {
  auto& s = State();
  s.TeamHero.clear();
  auto account = GameData::PlayerAccount();
  s.TeamHeroAccount = account;
  for (int t = 1; t <= kTeams; ++t) {
    // pos advances only for a real hero id, which closes the gaps: heroes at positions 1, 3 and 5
    // end up at 1, 2 and 3. The stored text keeps its gaps until SaveTeamHero runs.
    int pos = 1;
    for (const auto& member : GetHeroTeamJson(account, t))
      if (member.is_string() && !member.get_ref<const std::string&>().empty())
        s.TeamHero[TeamKey(t, pos++)] = member.get<std::string>();
  }
}

void HeroData::EnsureTeamHero() {
  auto account = GameData::PlayerAccount();
  auto loaded = State().TeamHeroAccount.lock();
  // A loaded account that has expired locks to null and so also differs from the current one. With
  // no player account the copy stays as it is.
  if (account && loaded != account) BuildTeamHero();
}

// Changes memory only; SaveTeamHero makes it last. A hero already at that position is replaced,
// and the same hero elsewhere in the team is not looked for.
void HeroData::AddHeroToTeam(const std::string& heroId, int Team, int Pos) {
  EnsureTeamHero();
  State().TeamHero[TeamKey(Team, Pos)] = heroId;
}

// The members behind the freed position stay where they are until BuildTeamHero next closes the
// gaps.
void HeroData::removeHeroFromTeam(int Team, int Pos) {
  EnsureTeamHero();
  State().TeamHero.erase(TeamKey(Team, Pos));
}

// An empty position gives "", which SaveTeamHero stores as its mark for a free place and
// GetHeroTeamJson leaves out.
std::string HeroData::getIdFromTeamPos(int Team, int Pos) {
  auto it = State().TeamHero.find(TeamKey(Team, Pos));
  if (it != State().TeamHero.end()) return it->second;
  engine::Log::Errorf("找不到資料 getIdFromTeamPos, Team: {}, Pos: {}", Team, Pos);
  return std::string();
}

void HeroData::SaveTeamHero() {
  // Must come before the write, or a copy loaded from another account could be saved into this
  // one.
  EnsureTeamHero();
  auto team = TeamOf(GameData::PlayerAccount());
  if (!team) {
    engine::Log::Error("<HeroData.SaveTeamHero> there is no own account to keep the teams in");
    return;
  }
  JSONNode all = JSONNode::object();
  for (int t = 1; t <= kTeams; ++t)
    for (int p = 1; p <= kPositions; ++p) all[TeamKey(t, p)] = getIdFromTeamPos(t, p);
  // Compact output; the replace handler substitutes invalid UTF-8, where the default handler would
  // throw.
  std::string text = all.dump(-1, ' ', false, JSONNode::error_handler_t::replace);
  engine::Log::Infof("把隊伍資料上傳雲端: {}", text);
  team->SetProperty(kTeamKey, text);
}

void HeroData::SetTeamSelect(int Team) {
  engine::Log::Infof("設定目前選擇的隊伍 SetTeamSelect: {}", Team);
  if (auto team = TeamOf(GameData::PlayerAccount())) team->SetProperty(kTeamSelectKey, Team);
  // Set even when there is no account to store it in, so the choice still holds in memory.
  Global::State().LastSelectTeamNumber = Team;
}

// Returns the stored number unchecked, 0 without a "Team", and leaves Global alone, unlike
// TeamInit.
int HeroData::GetLastSelectTeam(const std::shared_ptr<moxa::Account>& account) {
  auto team = TeamOf(account);
  return team ? team->GetProperty<std::int32_t>(kTeamSelectKey) : 0;
}

bool HeroData::isHeroInCurrentTeam(std::string_view heroId) {
  for (const auto& member : GetHeroTeamJson(GameData::PlayerAccount(), Global::State().LastSelectTeamNumber))
    if (member.is_string() && member.get_ref<const std::string&>() == heroId) return true;
  return false;
}

JSONNode HeroData::GetHeroTraitDataJson(const std::shared_ptr<moxa::Account>& account, std::string_view heroId) {
  if (account)
    for (int i = 0; i < account->Count(); ++i) {
      auto t = TraitOf(account->Item(i));
      // A missing TYPE compares unequal to "hero" and is skipped. The hero id is the identifier of
      // the trait's parent, the template; the first match by index wins.
      if (!t || t->GetProperty<std::optional<std::string>>("TYPE") != "hero" || !t->Parent() ||
          t->Parent()->Identifier() != heroId)
        continue;
      return JSONNode{{"Identifier", t->Identifier().value_or("")},
                      {"HeroId", std::string(heroId)},
                      {"LV", t->GetProperty<std::int32_t>("LV")},
                      {"QTY", t->GetProperty<std::int32_t>("QTY")}};
    }
  return JSONNode::object();
}

JSONNode HeroData::GetHeroByWeapon(std::string_view Weapon) {
  JSONNode result = JSONNode::object();
  JSONNode heroes = GameData::GetTableAll(GameData::kHeroTable);
  if (!heroes.is_object() && !heroes.is_array()) return result;
  int row = 0;
  for (const auto& hero : heroes) {
    // contains comes first because operator[] on a const object must not be given a missing key.
    if (hero.is_object() && hero.contains("weapon_type") && gamedata::CellText(hero["weapon_type"]) == Weapon)
      result[std::to_string(row)] = gamedata::CellText(hero.value("id", JSONNode())).value_or("");
    // Rows of other classes count too, so the keys have gaps: matches in the first and fourth rows
    // give "0" and "3".
    ++row;
  }
  return result;
}

// Relies on the roster as last rebuilt. If several heroes of the class are in use, the lowest id
// in map order is returned.
std::optional<std::string> HeroData::GetUsedHeroByWeapon(std::string_view Weapon) {
  for (const auto& [id, info] : State().OwnedHero)
    if (!id.empty() && info.USE == 1 && info.WEAPON_TYPE == Weapon) return id;
  return std::nullopt;
}

// Pos 0 finds the first hero without a position, since RebuildHeroPos resets to 0.
std::optional<std::string> HeroData::GetPosHero(int Pos) {
  for (const auto& [id, info] : State().OwnedHero)
    if (!id.empty() && info.POS == Pos) return id;
  return std::nullopt;
}

void HeroData::RebuildHeroPos() {
  // Every position is cleared first, so a hero whose weapon is no longer in use does not keep an
  // old one. The roster is then reloaded before heroes are looked up in it.
  for (const auto& entry : State().OwnedHero) GameData::UpdateTrait(entry.second.Identifier, "POS", std::int64_t{0});
  GetOwnedHero();
  JSONNode weapons = GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", 1);
  for (const auto& [type, group] : kPositionGroups) SetHeroPosByWeaponType(weapons, type, group);
}

// For each weapon of the class, the hero in use of that same class gets the group number. A "Bow"
// weapon in use gives the "Bow" hero POS 3. "Gun" and "Spear" share group 2, so two heroes can
// hold the same POS, and GetPosHero returns the one with the lower id.
void HeroData::SetHeroPosByWeaponType(const JSONNode& weapons, std::string_view WeaponType, int Pos) {
  if (!weapons.is_array()) return;
  for (const auto& weapon : weapons) {
    std::string id = weapon.is_object() ? gamedata::CellText(weapon.value("id", JSONNode())).value_or("") : "";
    if (GameData::GetTableKeyValue("tbl_weapon_base", id, "weapon_type") != WeaponType) continue;
    auto hero = GetUsedHeroByWeapon(WeaponType);
    if (!hero) continue;
    // UpdateTrait needs the owned instance's identifier, not the template id that the lookup
    // returned.
    if (auto identifier = GameData::GetIdentifierFromId(*hero))
      GameData::UpdateTrait(*identifier, "POS", std::int64_t{Pos});
  }
}
