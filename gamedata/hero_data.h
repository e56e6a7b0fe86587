#pragma once
// HeroData: the hero roster of the hero screens (every hero of "tbl_hero_base", split into the
// heroes the player owns and those not owned yet), the hero tiles and the hero panel, the
// hero cost and stat tables, and the five hero teams of five positions kept in the account
// item "Team" with their in-memory copy. Its state lives in HeroData::State()
// (gamedata/context.h); the component only marks the scene that has one, as
// State().Instance. Every static member is visible to the scripts. Main thread only.
#include "core/json.h"
#include "engine/component.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}
namespace moxa {
class Account;
class Trait;
}  // namespace moxa

// One hero of the roster, owned or not.
struct HeroInfo {
  std::string Identifier;  // the owned instance's identifier, or a new GUID for a hero not owned
  std::string HeroId;      // the template id
  int LV = 0;
  int SKILL_LV = 0;
  int QTY = 0;
  int USE = 0;
  int POS = 0;
  std::string WEAPON_TYPE;  // a HeroType name
  bool Owned = false;
  std::string Rarity;  // a NormalRarity name
};

class HeroData : public engine::Component {
  ENGINE_COMPONENT(HeroData)
 public:
  static constexpr const char* kTeamObject = "Team";
  static constexpr const char* kTeamKey = "TEAM";
  static constexpr const char* kTeamSelectKey = "TEAM_SELECT";
  static constexpr int kTeams = 5;
  static constexpr int kPositions = 5;

  struct Statics {
    engine::Ref<HeroData> Instance;
    // By hero id, in bytewise order of the ids.
    std::map<std::string, HeroInfo> OwnedHero;
    std::map<std::string, HeroInfo> UnownedHero;
    // Team number, "-" and position ("1-3") -> hero id; memory only.
    std::map<std::string, std::string> TeamHero;
    // The account TeamHero was loaded from; an edit of another account's teams loads first.
    std::weak_ptr<moxa::Account> TeamHeroAccount;
  };
  static Statics& State();

  bool WantsUpdate() const override { return false; }

  // ---- the roster (hero_data.cpp) ----
  // Rebuilds OwnedHero from the account's "hero" traits (the first instance of a template
  // counts; another is logged), then UnownedHero.
  static void GetOwnedHero();
  // Every hero of "tbl_hero_base" not in OwnedHero, at its rarity's "HeroStartUpLv" (or 1).
  static void GetUnownedHero();
  // Rebuilds the roster first when it holds fewer heroes than a new account starts with.
  static bool CheckHeroOwned(std::string_view heroId);
  // The hero's record, owned or not; an empty record (logged) for an id of no hero.
  static HeroInfo GetHeroInfo(std::string_view heroId);
  // Adds QTY parts to an owned hero and sets LV, USE, POS where each is above 0; makes a hero
  // not owned yet at its starting level. Rebuilds the roster.
  static void UpdateHero(std::string_view heroId, int QTY, int LV, int USE, int POS);
  // A hero tile from Global's HeroIconPrefab under the layer, handed its hero; tapping it
  // opens the hero's panel. Null (logged) without the template.
  static engine::GameObject* AddHeroIcon(const std::string& heroId, engine::GameObject* layer);
  // The hero panel from Global's HeroProfilePrefab on the lobby's CanvasTop, when the scene
  // last opened has root objects.
  static void LoadHeroProfile(const std::string& heroId);
  // Parts and gold to raise the hero from level lv ("tbl_hero_rarity_part", "_coin").
  static int GetHeroRarityPart(std::string_view heroId, int lv);
  static int GetHeroRarityCoin(std::string_view heroId, int lv);
  // The stat at those levels: base x (out-of-battle factor + in-battle factor when the stat
  // grows in battle + merge factor when it grows with merges). A missing cell counts 0.
  static float GetExtraValue(std::string_view heroId, int CurrentLvOutGame, int CurrentLvInGame, int CurrentMergeGame,
                             std::string_view ValueName);

  // ---- teams and positions (hero_teams.cpp) ----
  // The account's "Team", made empty in the signed-in player's own account; null in
  // another's. For the own account the battle team Global.LastSelectTeamNumber follows its
  // "TEAM_SELECT" (1 to 5).
  static std::shared_ptr<moxa::Trait> TeamInit(const std::shared_ptr<moxa::Account>& account);
  // Team Team of "TEAM": {"1".."5": hero id}, empty positions left out.
  static moxa::JSONNode GetHeroTeamJson(const std::shared_ptr<moxa::Account>& account, int Team);
  // TeamHero from the own account's five teams, each team's members moved up to the front.
  static void BuildTeamHero();
  static void AddHeroToTeam(const std::string& heroId, int Team, int Pos);
  static void removeHeroFromTeam(int Team, int Pos);
  static std::string getIdFromTeamPos(int Team, int Pos);
  // Writes all 25 positions of TeamHero to "TEAM".
  static void SaveTeamHero();
  static void SetTeamSelect(int Team);
  static int GetLastSelectTeam(const std::shared_ptr<moxa::Account>& account);
  // Whether the hero stands in team Global.LastSelectTeamNumber.
  static bool isHeroInCurrentTeam(std::string_view heroId);
  // {"Identifier", "HeroId", "LV", "QTY"} of the account's hero of that template; {} when none.
  static moxa::JSONNode GetHeroTraitDataJson(const std::shared_ptr<moxa::Account>& account, std::string_view heroId);
  // {row number: hero id} of the heroes of that weapon class, in table order.
  static moxa::JSONNode GetHeroByWeapon(std::string_view Weapon);
  static std::optional<std::string> GetUsedHeroByWeapon(std::string_view Weapon);
  static std::optional<std::string> GetPosHero(int Pos);
  // Every owned hero's "POS" from the weapon class of the weapons in use.
  static void RebuildHeroPos();
  static void SetHeroPosByWeaponType(const moxa::JSONNode& weapons, std::string_view WeaponType, int Pos);

 protected:
  void Awake() override;

 private:
  static std::string TeamKey(int Team, int Pos);
  // Loads TeamHero from the own account unless it came from it.
  static void EnsureTeamHero();
};
