/*
 * Shows the reward marks of a pass as rows and collects them one by one or all at once. PassMain
 * takes the player's stage and level once and loads one page; the page's Init reads the collected
 * lists, picks a window of marks and creates the rows, and each row reports its claimable lanes
 * back through AddClaimable. A claim appends ids to the profile's list and grants the reward, and
 * after a grant Init rebuilds every row from the profile.
 */
#include "meta/passes.h"

#include "core/ui_extensions.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"

#include <algorithm>
#include <set>

namespace {

std::vector<std::int32_t> LevelList(const char* key) {
  auto list = gamedata::ParseIntList(GameData::GetProfile<std::string>(key), {"Profile", key}).values;
  std::sort(list.begin(), list.end());
  return list;
}

// Sorted by number, not by text, which would put "1-10" before "1-5".
std::vector<std::string> StageList(const char* key) {
  auto list = meta::SplitList(GameData::GetProfile<std::string>(key));
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return PassStage::CompareStageStrings(a, b) < 0; });
  return list;
}

std::string Mark(int chapter, int stage) { return std::to_string(chapter) + "-" + std::to_string(stage); }

void ShowGranted(const moxa::JSONNode& granted) {
  if (!granted.is_null()) GameData::ShowRewardPage(granted, 0);
}

}  // namespace

// ---- PassMain ----

void PassMain::Awake() {
  // Must be set before Start loads a page: the page and its rows read the stage and level through
  // Instance.
  Instance = this;
  GameStartCurrentStage = GameData::GetProfile<std::string>(GameData::kStageKey);
  CurrentLv = GameData::GetProfile<std::int32_t>("LV");
}

void PassMain::Start() { ShowPage(PassStage.Get()); }

void PassMain::ShowPage(engine::GameObject* page) {
  meta::ClearChildren(ContentLayer.Get());
  Global::LoadPrefab(page, ContentLayer.Get());
}

void PassMain::_BtnPassStage() {
  Global::ButtonClick();
  ShowPage(PassStage.Get());
}

void PassMain::_BtnPassLevel() {
  Global::ButtonClick();
  ShowPage(PassLevel.Get());
}

void PassMain::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- PassPage ----

bool PassPage::OwnsPass() const { return GameData::CheckExistingFromId(PassItemId()); }

// Without a PassMain no mark counts as reached. Progress made while the screen is open does not
// count either, as both values were taken in Awake.
bool PassPage::Reached(const std::string& id) const {
  const PassMain* main = PassMain::Instance.Get();
  if (!main) return false;
  if (Kind() == PassRewardType::PassStage) return Global::StageCompare(main->GameStartCurrentStage, id);
  auto level = gamedata::TryParseInt(id);
  return level && main->CurrentLv >= *level;
}

// Reads the profile afresh, unlike InList, which answers from the lists parsed at the last Init.
bool PassPage::ProfileHas(const std::string& id, bool pass) const {
  auto list = meta::SplitList(GameData::GetProfile<std::string>(LaneKey(pass)));
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Has to run before the rows are created, because each row appends to these two lists; leftovers
// from the last build would be claimed again by claim-all.
void PassPage::BeginInit() {
  canUpgradeObjs.clear();
  ClaimAllPayload.clear();
  meta::SetShown(Bought.Get(), OwnsPass());
}

PassItem* PassPage::CreateRow(const std::string& id) {
  engine::GameObject* row = Global::LoadPrefab(ItemPrefab.Get(), ContentLayer.Get());
  PassItem* item = row ? row->GetComponent<PassItem>() : nullptr;
  if (!item) return nullptr;
  // The id, kind and page must be in place before Init, which reads all three and calls back into
  // the page.
  item->ItemId = id;
  item->passRewardType = Kind();
  item->page = engine::Ref<engine::Component>(this);
  item->Init();
  return item;
}

// Called once per lane, so a row open on both lanes enters its id twice in canUpgradeObjs: the
// total counts rewards, not rows. For "1-5" the payload keys are then "1-5" and "1-5_WithPass".
void PassPage::AddClaimable(const std::string& id, bool pass, const moxa::JSONNode& payload) {
  canUpgradeObjs.push_back(id);
  ClaimAllPayload.emplace_back(pass ? id + kPassSuffix : id, payload);
}

void PassPage::ScrollToCanUpgradeObj() {
  if (auto* t = ClaimAllTotal.Get()) t->SetText(std::to_string(canUpgradeObjs.size()));
  meta::SetEnabled(ClaimAllBtn.Get(), !canUpgradeObjs.empty());
  if (canUpgradeObjs.empty()) return;
  // Rows are created in ascending order, so the front is the lowest claimable mark. It is copied
  // because a rebuild within the delay clears the list.
  std::string first = canUpgradeObjs.front();
  engine::Ref<engine::ui::ScrollRect> view = scrollRect;
  engine::Ref<engine::GameObject> content = ContentLayer;
  engine::Invoke(
      this, kScrollDelay,
      [this, view, content, first] {
        if (!view || !content) return;
        engine::GameObject* row = nullptr;
        // Rows are found by object name, which PassItem::Init sets to the mark's id.
        for (int i = 0; i < content->childCount() && !row; ++i)
          if (content->GetChild(i)->name == first) row = content->GetChild(i);
        auto* rect = row ? dynamic_cast<engine::RectTransform*>(row->transform()) : nullptr;
        if (rect) engine::StartRoutine(this, moxa::ScrollRectExtension::FocusOnItemRoutine(*view, *rect, kScrollSpeed));
      },
      true);
}

// Id and payload are taken by value, so they do not depend on the row that passed them, which the
// Init at the end clears away.
void PassPage::ClaimLane(std::string id, bool pass, moxa::JSONNode payload) {
  Global::ButtonClick();
  const char* key = LaneKey(pass);
  std::string before = GameData::GetProfile<std::string>(key);
  moxa::JSONNode granted = meta::Claim({
      .recheck = [&] { return Reached(id) && !ProfileHas(id, pass) && (!pass || OwnsPass()) && payload.is_object(); },
      .record = [&] { GameData::SetProfile(key, before.empty() ? id : before + "," + id); },
      .undo = [&] { GameData::SetProfile(key, before); },
      .grant = [&] { return meta::GrantJson(moxa::JSONNode::array({payload})); },
  });
  if (granted.is_null()) return;
  RedDot();
  meta::SendRedDot();
  ShowGranted(granted);
  Init();
}

void PassPage::_Btn_ClaimAll() {
  Global::ButtonClick();
  // Rebuilt from the profile: what another tap claimed since is not claimable again.
  Init();
  if (ClaimAllPayload.empty()) return;
  moxa::JSONNode all = moxa::JSONNode::array();
  // Index 0 is the free lane and 1 the pass lane, matching the bool that LaneKey takes.
  std::vector<std::string> add[2];
  for (const auto& [key, value] : ClaimAllPayload) {
    all.push_back(value);
    // The suffix tells the lane: "1-5_WithPass" puts "1-5" into add[1], while a plain "1-5" goes
    // into add[0]. The size test rules out a key that is nothing but the suffix.
    bool pass = key.size() > std::string_view(kPassSuffix).size() && key.ends_with(kPassSuffix);
    add[pass].push_back(pass ? key.substr(0, key.size() - std::string_view(kPassSuffix).size()) : key);
  }
  // Both texts are read before anything is recorded, so the undo can restore the two lanes
  // together.
  std::string before[2] = {GameData::GetProfile<std::string>(LaneKey(false)),
                           GameData::GetProfile<std::string>(LaneKey(true))};
  moxa::JSONNode granted = meta::Claim({
      .recheck = {},
      .record =
          [&] {
            for (int lane = 0; lane < 2; ++lane) {
              if (add[lane].empty()) continue;
              std::string text = meta::JoinList(add[lane]);
              GameData::SetProfile(LaneKey(lane), before[lane].empty() ? text : before[lane] + "," + text);
            }
          },
      .undo =
          [&] {
            for (int lane = 0; lane < 2; ++lane) GameData::SetProfile(LaneKey(lane), before[lane]);
          },
      .grant = [&] { return meta::GrantJson(all); },
  });
  if (granted.is_null()) return;
  ShowGranted(granted);
  RedDot();
  meta::SendRedDot();
  Init();
}

// ---- PassStage ----

std::optional<std::pair<int, int>> PassStage::ParseMark(std::string_view mark) {
  auto dash = mark.find('-');
  // "3-10" gives the pair 3 and 10; a text without a dash or with a side that is no number gives
  // nothing.
  if (dash == std::string_view::npos) return std::nullopt;
  auto c = gamedata::TryParseInt(mark.substr(0, dash));
  auto s = gamedata::TryParseInt(mark.substr(dash + 1));
  if (!c || !s) return std::nullopt;
  return std::make_pair(*c, *s);
}

int PassStage::CompareStageStrings(const std::string& a, const std::string& b) {
  auto x = ParseMark(a);
  auto y = ParseMark(b);
  if (!x || !y) return x ? 1 : (y ? -1 : 0);
  if (x->first != y->first) return x->first < y->first ? -1 : 1;
  if (x->second != y->second) return x->second < y->second ? -1 : 1;
  return 0;
}

std::string PassStage::FirstUncollected(const std::vector<std::string>& list) {
  if (list.empty()) return "1-5";
  // Looks for the first gap, not the end of the list: with 1-5 and 2-5 collected the answer is
  // 1-10.
  std::set<std::string> have(list.begin(), list.end());
  for (int chapter = 1; chapter <= GameData::kLastPassChapter; ++chapter)
    for (int stage : {5, 10})
      if (!have.contains(Mark(chapter, stage))) return Mark(chapter, stage);
  return "1-5";
}

bool PassStage::InList(const std::string& id, bool pass) const {
  const auto& list = pass ? PassStageCollected_WithPass_List : PassStageCollectedList;
  return std::find(list.begin(), list.end(), id) != list.end();
}

void PassStage::RedDot() const { GameData::PassStageRedDot(); }

void PassStage::Init() {
  BeginInit();
  const bool owned = OwnsPass();
  PassStageCollectedList = StageList(kFreeKey);
  std::string f = FirstUncollected(PassStageCollectedList);
  std::string p = "1-5";
  PassStageCollected_WithPass_List.clear();
  if (owned && !GameData::GetProfile<std::string>(kPassKey).empty()) {
    PassStageCollected_WithPass_List = StageList(kPassKey);
    p = FirstUncollected(PassStageCollected_WithPass_List);
  }
  const PassMain* main = PassMain::Instance.Get();
  // Without a readable stage the window falls back to chapter 1, and the stage 0 makes the rows
  // start at 1-5.
  auto current = ParseMark(main ? main->GameStartCurrentStage : "").value_or(std::make_pair(1, 0));
  auto fm = ParseMark(f).value_or(std::make_pair(1, 5));
  auto pm = ParseMark(p).value_or(std::make_pair(1, 5));
  // Centres the window on the lane that lags: StageCompare asks whether the free lane's next mark
  // has reached the pass lane's. Either mark is used only if its chapter is not beyond the
  // player's; otherwise the player's own stage stays the centre.
  if (owned && Global::StageCompare(f, p)) {
    if (pm.first <= current.first) current = pm;
  } else if (fm.first <= current.first) {
    current = fm;
  }
  meta::ClearChildren(ContentLayer.Get());
  // The window opens five chapters before the centre and holds 20 rows. With the centre at 8-10 it
  // starts at 3-10, goes on with 4-5 and 4-10, and ends at 13-5.
  int chapter = std::max(current.first - 5, 1);
  // A stage that is no mark (also "c-0") starts the chapter's rows at its fifth stage.
  int stage = current.second > 0 && current.second % 5 == 0 ? current.second : 5;
  for (int i = 0; i < kStageRows; ++i) {
    CreateRow(Mark(chapter, stage));
    if (stage > 9) ++chapter;
    stage = stage < 10 ? stage + 5 : 5;
  }
  ScrollToCanUpgradeObj();
}

// ---- PassLevel ----

int PassLevel::LastInRun(const std::vector<std::int32_t>& sorted) {
  std::set<std::int32_t> have(sorted.begin(), sorted.end());
  // 5, 10 and 20 give 10: the run stops at the missing 15, so a gap stays within the window that
  // Init builds.
  int last = 0;
  while (have.contains(last + 5)) last += 5;
  return last;
}

bool PassLevel::InList(const std::string& id, bool pass) const {
  auto level = gamedata::TryParseInt(id);
  const auto& list = pass ? PassLevelCollected_WithPass_List : PassLevelCollectedList;
  return level && std::find(list.begin(), list.end(), *level) != list.end();
}

void PassLevel::RedDot() const { GameData::PassLevelRedDot(); }

void PassLevel::Init() {
  BeginInit();
  const bool owned = OwnsPass();
  int m = 5;
  PassLevelCollectedList = LevelList(kFreeKey);
  // A list that lacks level 5 gives 0 here, which the loop below turns into a start at 5.
  if (!GameData::GetProfile<std::string>(kFreeKey).empty()) m = LastInRun(PassLevelCollectedList);
  int n = 5;
  PassLevelCollected_WithPass_List.clear();
  if (owned && !GameData::GetProfile<std::string>(kPassKey).empty()) {
    PassLevelCollected_WithPass_List = LevelList(kPassKey);
    n = LastInRun(PassLevelCollected_WithPass_List);
  }
  // Takes the lane that is further behind, so unclaimed pass rewards of a late buyer are still
  // listed.
  if (owned && n < m) m = n;
  meta::ClearChildren(ContentLayer.Get());
  // At m = 35 the rows run from 25 to 135. For m up to 10 the start would fall below 1, so they
  // begin at 5.
  for (int level = m - 10 >= 1 ? m - 10 : 5; level <= m + 100; level += 5) CreateRow(std::to_string(level));
  ScrollToCanUpgradeObj();
}

// ---- PassItem ----

std::string PassItem::RewardKey(PassRewardType type, const std::string& id) {
  if (type == PassRewardType::PassStage) {
    auto mark = PassStage::ParseMark(id);
    if (mark && mark->second == 5) return "PassStageReward5";
    if (mark && mark->second == 10) return "PassStageReward10";
    return "";
  }
  if (type == PassRewardType::PassLevel) {
    auto level = gamedata::TryParseInt(id);
    // Tested before the multiples of 5, since 200 is both and has to get the larger step's key.
    if (level && *level > 0 && *level % 100 == 0) return "PassLevelReward100";
    if (level && *level > 0 && *level % 5 == 0) return "PassLevelReward5";
  }
  return "";
}

// Null when the page is gone or is no PassPage; the button handlers then do nothing.
PassPage* PassItem::Page() const { return dynamic_cast<PassPage*>(page.Get()); }

void PassItem::Init() {
  gameObject()->name = ItemId;
  if (auto* t = Title.Get()) t->SetText(passRewardType == PassRewardType::PassLevel ? "Lv " + ItemId : ItemId);
  // An array stands for "no reward"; only a parsed object replaces it, and hasReward below relies
  // on that difference.
  Payload = moxa::JSONNode::array();
  std::string key = RewardKey(passRewardType, ItemId);
  if (key.empty()) {
    engine::Log::Errorf("<PassItem> \"{}\" is no mark of its pass; it shows no reward", ItemId);
  } else if (auto parsed =
                 gamedata::ParseJson(GameData::GetConfig(std::string_view(key)).value_or(""), {"tbl_config", key});
             parsed && parsed->is_object()) {
    Payload = *parsed;
  } else {
    engine::Log::Errorf("<PassItem> the reward \"{}\" of {} is no entry; nothing to claim there", key, ItemId);
  }
  const bool hasReward = Payload.is_object();
  std::string currency = hasReward ? Payload.value("Currency", std::string()) : "";
  // A text amount is taken as it is, because dump would put quotes around it.
  std::string amount =
      hasReward && Payload.contains("Amount")
          ? (Payload["Amount"].is_string() ? Payload["Amount"].get<std::string>() : Payload["Amount"].dump())
          : "";
  // Both lanes show and pay the same Payload.
  for (auto* icon : {CurrencyIcon.Get(), CurrencyIcon2.Get()})
    Global::UpdateSprite(currency, icon, meta::UiAtlasName());
  for (auto* text : {Amount.Get(), Amount2.Get()})
    if (text) text->SetText(hasReward ? "x" + amount : "");

  PassPage* owner = Page();
  const bool owned = owner && owner->OwnsPass();
  if (owner && hasReward && owner->Reached(ItemId)) {
    const bool freeDone = owner->InList(ItemId, false);
    meta::SetEnabled(BtnReward.Get(), !freeDone);
    meta::SetShown(RewardCollected.Get(), freeDone);
    if (!freeDone) owner->AddClaimable(ItemId, false, Payload);
    // Counts as done without the pass too, which keeps the button off and the lane out of
    // claim-all.
    const bool passDone = owner->InList(ItemId, true) || !owned;
    meta::SetEnabled(BtnReward2.Get(), !passDone);
    meta::SetShown(Reward2Collected.Get(), passDone);
    if (!passDone) owner->AddClaimable(ItemId, true, Payload);
  } else {
    meta::SetEnabled(BtnReward.Get(), false);
    meta::SetEnabled(BtnReward2.Get(), false);
    meta::SetShown(RewardCollected.Get(), false);
    meta::SetShown(Reward2Collected.Get(), false);
  }
  meta::SetShown(Reward2Locked.Get(), !owned);
  // Undoes the collected sign that passDone switched on above for a player without the pass; such
  // a row shows only the lock.
  if (!owned) {
    meta::SetShown(Reward2Collected.Get(), false);
    meta::SetEnabled(BtnReward2.Get(), false);
  }
}

void PassItem::_Btn_Reward() {
  if (PassPage* p = Page()) p->ClaimLane(ItemId, false, Payload);
}

void PassItem::_Btn_Reward2() {
  if (PassPage* p = Page()) p->ClaimLane(ItemId, true, Payload);
}
