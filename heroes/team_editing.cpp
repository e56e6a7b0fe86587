/*
 * Draws the chosen team as hero tiles and lets another hero take a tile's place. TeamGroup builds
 * the tiles and keeps them in TeamObjPelk; HeroReplace reads that list after a short delay, makes
 * each tile a placing button, and on a click saves the new team and reloads the menu scene.
 * OwnHeroList works apart from them: it lists owned heroes by star requirement and hands the
 * picked one to the current HeroPickTarget. The chosen hero and team pass between screens in
 * Global::State(), and teams and positions count from 1.
 */
#include "heroes/team_editing.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/parse.h"
#include "heroes/hero_common.h"
#include "heroes/hero_pick_target.h"
#include "heroes/hero_profile.h"
#include "shell/common_widgets.h"

#include <algorithm>

namespace {
constexpr int kTeams = 5;
constexpr int kPositions = 5;
constexpr const char* kNumberText = "Number";

// Positions are the JSON keys "1" to "5". A missing key and a value that is not a string both read
// as an empty id, so callers need a single test for an unfilled position.
std::string StoredAt(const moxa::JSONNode& team, int position) {
  auto it = team.find(std::to_string(position));
  return it != team.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The in-memory teams exactly as the account keeps them: the loader moves members up to the
// front, which would shift a team with a gap when it is written back whole.
void LoadStoredTeams() {
  auto account = GameData::PlayerAccount();
  for (int t = 1; t <= kTeams; ++t) {
    moxa::JSONNode team = HeroData::GetHeroTeamJson(account, t);
    for (int p = 1; p <= kPositions; ++p) {
      std::string id = StoredAt(team, p);
      // Empty positions are removed explicitly. With A stored on 1 and B on 3, the loader leaves B
      // on 2 in memory, and it would stay there without this.
      if (id.empty())
        HeroData::removeHeroFromTeam(t, p);
      else
        HeroData::AddHeroToTeam(id, t, p);
    }
  }
}

// Accepts null, so the result of a failed AddHeroIcon can be passed straight in.
engine::ui::Button* TileButton(engine::GameObject* tile) {
  return tile ? tile->GetComponentInChildren<engine::ui::Button>(true) : nullptr;
}
}  // namespace

// ---- the team bar ----

void TeamGroup::Awake() { Instance = engine::Ref<TeamGroup>(this); }

void TeamGroup::OnDestroy() {
  // Another bar may have taken Instance in its own Awake by now, and its reference must stay.
  if (Instance.Get() == this) Instance = {};
}

void TeamGroup::Start() {
  // The toggles get their names here, and BuildTeamHero ends by looking one up by name, so this
  // goes first.
  ToggleButtonInit();
  BuildTeamHero(Global::State().LastSelectTeamNumber);
}

void TeamGroup::ToggleButtonInit() {
  if (!heroToggleGroup) return;
  auto* group = heroToggleGroup->GetComponent<engine::ui::ToggleGroup>();
  for (int i = 0; i < heroToggleGroup->childCount(); ++i) {
    engine::GameObject* child = heroToggleGroup->GetChild(i);
    auto* toggle = child->GetComponent<engine::ui::Toggle>();
    if (!toggle) continue;
    // Child order gives the team: child 0 is team 1. A child without a toggle is skipped but still
    // uses up its number.
    int number = i + 1;
    // Holds a Ref instead of this, since the toggle may outlive the bar. A toggle going off also
    // raises the event; the test on "on" keeps it from selecting its team.
    toggle->onValueChanged.AddListener([self = engine::Ref<TeamGroup>(this), number](bool on) {
      TeamGroup* bar = self.Get();
      if (!on || !bar) return;
      bar->_BtnTeamSelect(number);
      if (bar->TeamHeroLayer)
        if (auto* view = bar->TeamHeroLayer->GetComponent<engine::ui::UIView>()) view->Hide();
    });
    if (group) toggle->SetGroup(group);
    for (int c = 0; c < child->childCount(); ++c)
      if (child->GetChild(c)->name == kNumberText)
        heroes::SetText(child->GetChild(c)->GetComponent<engine::ui::Text>(), std::to_string(number));
    child->name = std::to_string(number);
  }
}

// Team 0 stands for the last one selected. The team drawn is stored as the last selected, and that
// is the team HeroReplaceThis later changes.
void TeamGroup::BuildTeamHero(int team) {
  HeroData::GetOwnedHero();
  if (team == 0) team = Global::State().LastSelectTeamNumber;
  Global::State().LastSelectTeamNumber = team;
  if (TeamHeroLayer) TransformEx::Clear(TeamHeroLayer->transform());
  TeamObjPelk.clear();
  moxa::JSONNode members = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), team);
  for (int p = 1; p <= kPositions; ++p) {
    std::string id = StoredAt(members, p);
    if (id.empty() || !TeamHeroLayer) continue;
    engine::GameObject* tile = HeroData::AddHeroIcon(id, TeamHeroLayer.Get());
    if (!tile) continue;
    tile->name = id;  // tiles are found by their hero
    // The position is kept because gaps have no tile: with 1 and 3 filled, the second tile stands
    // for position 3, not 2.
    Tile entry{id, p, engine::Ref<engine::GameObject>(tile)};
    auto same = std::find_if(TeamObjPelk.begin(), TeamObjPelk.end(), [&](const Tile& t) { return t.heroId == id; });
    if (same != TeamObjPelk.end())
      *same = entry;
    else
      TeamObjPelk.push_back(entry);
  }
  toggleSetting(team);
}

void TeamGroup::toggleSetting(int team) {
  if (!heroToggleGroup) return;
  std::string name = std::to_string(team);
  for (int i = 0; i < heroToggleGroup->childCount(); ++i) {
    engine::GameObject* child = heroToggleGroup->GetChild(i);
    if (child->name != name) continue;
    // Must not notify: the listener calls _BtnTeamSelect, which builds the team and comes back
    // here.
    if (auto* toggle = child->GetComponent<engine::ui::Toggle>()) toggle->SetIsOnWithoutNotify(true);
  }
}

void TeamGroup::_BtnTeamSelect(int team) {
  Global::ButtonClick();
  BuildTeamHero(team);
  HeroData::SetTeamSelect(team);
}

// ---- the replacement screen ----

void HeroReplace::Awake() { Global::checkLaunchSaveSceneName(gameObject()); }

void HeroReplace::Start() {
  std::string hero = Global::State().LastSelectHeroId.value_or("");
  // The hero to be placed is shown as a picture; its button is switched off so that a click does
  // not act on it.
  if (HeroIconLayer && !hero.empty())
    if (auto* button = TileButton(HeroData::AddHeroIcon(hero, HeroIconLayer.Get()))) button->SetEnabled(false);
  // The screen's own team bar builds its tiles on its first frame; they are armed just after.
  // The call is the screen's: it dies with it.
  engine::Tweens::DelayedCall(gameObject(), kArmDelay, [self = engine::Ref<HeroReplace>(this)] {
    if (HeroReplace* screen = self.Get()) screen->TeamHeroInit();
  });
}

// Prefers the bar inside this screen, because Instance may point to a bar elsewhere. TeamHeroInit
// and StopTween both ask here, so they work on the same tiles. The result may be null.
TeamGroup* HeroReplace::Bar() const {
  if (TeamGroupLayer)
    if (auto* own = TeamGroupLayer->GetComponentInChildren<TeamGroup>(true)) return own;
  return TeamGroup::Instance.Get();
}

// Depends on the bar having built its tiles: with an empty TeamObjPelk it arms nothing and reports
// no error.
void HeroReplace::TeamHeroInit() {
  TeamGroup* bar = Bar();
  if (!bar) {
    engine::Log::Error("<HeroReplace.TeamHeroInit> no team bar");
    return;
  }
  for (const auto& entry : bar->TeamObjPelk) {
    engine::GameObject* tile = entry.tile.Get();
    if (!tile) continue;
    if (auto* icon = tile->GetComponent<HeroIcon>()) icon->TweenStart();
    if (auto* button = TileButton(tile)) {
      button->onClick.RemoveAllListeners();  // a tile here places, it does not open the profile
      // The hero and position are copied when the tile is armed. HeroReplaceThis compares that
      // hero with the account and warns when they differ.
      button->onClick.AddListener([self = engine::Ref<HeroReplace>(this), id = entry.heroId, p = entry.position] {
        if (HeroReplace* screen = self.Get()) screen->HeroReplaceThis(id, p);
      });
    }
  }
  // Locks the team choice while the tiles are armed: choosing another team would clear them and
  // build new ones without the placing click.
  if (TeamGroupLayer)
    for (auto* toggle : TeamGroupLayer->GetComponentsInChildren<engine::ui::Toggle>(true))
      toggle->SetInteractable(false);
}

// Puts the last selected hero on the position. With A on 1 and B on 4, placing B on 1 gives B on 1
// and A on 4; if B was not in the team, it takes A's place and A is moved nowhere.
void HeroReplace::HeroReplaceThis(const std::string& heroId, int position) {
  StopTween();
  std::string placed = Global::State().LastSelectHeroId.value_or("");
  int team = Global::State().LastSelectTeamNumber;
  if (placed.empty() || position < 1 || position > kPositions) {
    engine::Log::Errorf("<HeroReplace.HeroReplaceThis> nothing to place (\"{}\" on {})", placed, position);
    return;
  }
  moxa::JSONNode stored = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), team);
  std::string displaced = StoredAt(stored, position);
  // A mismatch is logged and the change goes on: the position decides, and whoever the account has
  // there is displaced.
  if (displaced != heroId)
    engine::Log::Warningf("<HeroReplace.HeroReplaceThis> position {} holds \"{}\", not \"{}\"", position, displaced,
                          heroId);
  // 0 means the hero is not in this team yet, as positions start at 1.
  int from = 0;
  for (int p = 1; p <= kPositions; ++p)
    if (StoredAt(stored, p) == placed) from = p;
  // Goes before the edits below, since it rewrites all five teams in memory and would undo them.
  // The save then starts from what the account holds.
  LoadStoredTeams();
  // A hero already in the team swaps places: nobody stands twice.
  if (from != 0 && from != position) {
    // With nobody to move back, the old position is emptied; otherwise the placed hero would stand
    // on both.
    if (displaced.empty())
      HeroData::removeHeroFromTeam(team, from);
    else
      HeroData::AddHeroToTeam(displaced, team, from);
  }
  HeroData::AddHeroToTeam(placed, team, position);
  HeroData::SaveTeamHero();
  // Follows the save, so the reloaded menu reads the new team.
  Global::UnLoadScene(kHeroMenuScene);
  Global::LoadSceneAdditive(kHeroMenuScene);
}

void HeroReplace::StopTween() {
  TeamGroup* bar = Bar();
  if (!bar) return;
  for (const auto& entry : bar->TeamObjPelk)
    if (engine::GameObject* tile = entry.tile.Get())
      if (auto* icon = tile->GetComponent<HeroIcon>()) icon->TweenStop();
}

void HeroReplace::_BtnCancel() {
  Global::ButtonClick();
  // When the bar is the shared one and not part of this screen, its tiles live on after the
  // destroy and would keep moving.
  StopTween();
  engine::DestroyImmediate(gameObject());
}

void HeroReplace::_LoadSceneAdditive(const std::string& sceneName) {
  Global::ButtonClick();
  // A scene already open is left as it is, and LastOpenScene with it. Otherwise the last opened
  // scene is unloaded and the new name recorded, so the next call unloads this one.
  if (engine::Runtime::Get().scenes().GetSceneByName(sceneName)) return;
  Global::UnLoadScene(Global::State().LastOpenScene);
  Global::State().LastOpenScene = sceneName;
  Global::LoadSceneAdditive(sceneName);
}

// ---- the support list ----

void OwnHeroList::LoadOwnedHeros() {
  if (!ContentLayer) return;
  int stars = GameData::GetProfile<int>(kStarKey);
  std::string text = GameData::GetConfig(kRequiredKey).value_or("");
  auto parsed = gamedata::TryParseJson(text);
  moxa::JSONNode required = moxa::JSONNode::object();
  if (parsed && parsed->is_object())
    required = *parsed;
  else
    engine::Log::Errorf("<OwnHeroList> {} is no JSON object: \"{}\"; nothing is required", kRequiredKey, text);
  TransformEx::Clear(ContentLayer->transform());
  Global* global = Global::State().Instance.Get();
  engine::GameObject* prefab = global ? global->HeroIconPrefab.Get() : nullptr;
  if (!prefab) {
    engine::Log::Error("<OwnHeroList> Global has no HeroIconPrefab");
    return;
  }
  for (const auto& [id, info] : HeroData::State().OwnedHero) {
    if (id.empty()) continue;
    std::string rarity = GameData::GetTableKeyValue(GameData::kHeroTable, id, "rarity").value_or("");
    std::string cell = heroes::Cell(required, rarity);  // a rarity not listed needs no stars
    // If the config asks 20 stars for a rarity, a player with 15 does not see its heroes. A cell
    // that cannot be read as a number counts as 0, so those heroes are shown.
    int need = cell.empty() ? 0 : gamedata::ParseInt(cell, {kRequiredKey, rarity}).value_or(0);
    if (stars < need) continue;
    engine::GameObject* tile = Global::LoadPrefab(prefab, ContentLayer.Get());
    auto* icon = tile ? tile->GetComponent<HeroIcon>() : nullptr;
    if (!icon) continue;
    icon->HeroId = id;
    tile->name = id;
    heroes::Show(icon->InTeam.Get(), HeroData::isHeroInCurrentTeam(id));
    icon->TweenStart();
    if (auto* button = TileButton(tile))
      button->onClick.AddListener([self = engine::Ref<OwnHeroList>(this), id = id] {
        if (OwnHeroList* list = self.Get()) list->NeedHero(id);
      });
  }
}

// Closes the list whether or not a screen takes the hero. heroId refers to the string held by the
// tile's listener, so use it before _BtnCloseMe, which destroys this screen.
void OwnHeroList::NeedHero(const std::string& heroId) {
  StopTween();
  auto target = HeroPickTarget::Current();
  if (!target) {
    engine::Log::Warningf("<OwnHeroList.NeedHero> no friend screen takes \"{}\"", heroId);
    _BtnCloseMe();
    return;
  }
  target->UpdateHeroIcon(heroId);
  _BtnCloseMe();
  Msgbox::Show(GameData::GetTrans(heroes::kSucceededText, GameData::kSystemTexts));
}

void OwnHeroList::StopTween() {
  if (!ContentLayer) return;
  // Looks the icons up anew on each call and may run twice in a row, as it does when NeedHero
  // closes the list.
  for (auto* icon : ContentLayer->GetComponentsInChildren<HeroIcon>(true)) icon->TweenStop();
}

void OwnHeroList::_BtnCloseMe() {
  Global::ButtonClose();
  StopTween();
  Global::DestroyMe(gameObject());
}
