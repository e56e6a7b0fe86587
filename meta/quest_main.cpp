/*
 * Builds the quest lists from table rows and profile counters and pays out the goals reached. A
 * screen's Init clears its container and lists, loads a row for each quest id, sets the row's
 * ItemId and calls the row's Init, which draws it and adds what can be claimed to the screen's
 * lists. The collect handlers mark, grant and unmark through meta::Claim; those of the rows then
 * rebuild the screen, which replaces the tapped row. Rows reach their screen through the static
 * Instance that Awake fills, so Awake has to come before the rows are initialised.
 */
#include "meta/quest_main.h"

#include "core/lua/host.h"
#include "core/ui_extensions.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/signals.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "shell/common_widgets.h"

#include <chrono>

using moxa::JSONNode;

namespace meta {

JSONNode GrantPayload(const JSONNode& payload) {
  if (!payload.is_array() || payload.empty()) {
    engine::Log::Errorf("<GrantPayload> {} is no payload; nothing is granted", payload.dump());
    return JSONNode();
  }
  // The payload goes through text because the grant takes a Lua table, not a JSON node.
  return GameData::GrandPayload(moxa::Lua::Instance().FromJSONString(payload.dump()));
}

std::optional<std::int64_t> IntCell(const JSONNode& cell) {
  if (cell.is_number_integer()) return cell.get<std::int64_t>();
  if (cell.is_number_float()) {
    double d = cell.get<double>();
    // The round trip through an integer tells whole numbers from fractions: 12.0 comes back equal
    // and gives 12, while 12.5 comes back as 12 and gives nothing.
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (cell.is_string()) return gamedata::TryParseInt64(cell.get<std::string>());
  return std::nullopt;
}

std::string EntryIcon(const JSONNode& entry) {
  if (!entry.is_object()) return "";
  std::string currency = entry.value("Currency", std::string());
  if (!currency.empty()) return currency;
  return entry.value("Item", std::string());
}

}  // namespace meta

namespace {

using meta::kCollectedAdSuffix;
using meta::kCollectedSuffix;

// Only the value 1 counts as collected, so writing 0 is enough to take a mark back.
bool Flag(const std::string& key) { return GameData::GetProfile<std::int64_t>(key) == 1; }
void SetFlag(const std::string& key, std::int64_t v) { GameData::SetProfile(key, v); }
void SendRedDot() { engine::ui::Signals::Send(GameData::kRedDotCategory, GameData::kRedDotSignal, ""); }

std::string Trans(std::string_view key) { return GameData::GetTrans(key, GameData::kSystemTexts); }

void SetText(const engine::Ref<engine::ui::Text>& t, const std::string& text) {
  if (auto* p = t.Get()) p->SetText(text);
}
void SetActive(const engine::Ref<engine::GameObject>& g, bool on) {
  if (auto* p = g.Get()) p->SetActive(on);
}
void SetSlider(const engine::Ref<engine::ui::Slider>& s, double min, double max, double value) {
  if (auto* p = s.Get()) {
    p->SetMinValue(static_cast<float>(min));
    p->SetMaxValue(static_cast<float>(max));
    // Drawing progress is no user input, so the value is set without notifying the slider's
    // listeners.
    p->SetValueWithoutNotify(static_cast<float>(value));
  }
}
void SetIcon(const engine::Ref<engine::ui::Image>& image, const std::string& sprite) {
  if (auto* p = image.Get()) Global::UpdateSprite(sprite, p, meta::UiAtlasName());
}
void SetState(const engine::Ref<engine::ui::Button>& b, bool enabled) {
  if (auto* p = b.Get()) Global::SetBtnState(p, enabled ? BtnState::Enable : BtnState::Disable);
}

// The goal of a "tbl_quest" row; nothing (logged) when its "max" is no whole number.
std::optional<std::int64_t> Goal(const std::string& id) {
  JSONNode row = GameData::GetTableByKey(GameData::kQuestTable, id);
  // A row that is missing or has no "max" ends up as a null cell, which IntCell turns into
  // nothing, so both cases take the logged path below.
  auto goal = row.is_object() ? meta::IntCell(row.value("max", JSONNode())) : std::nullopt;
  if (!goal)
    engine::Log::Errorf("<Quest> {} {}: \"max\" is no whole number; the row cannot be collected", GameData::kQuestTable,
                        id);
  return goal;
}

// The first entry of a row's "payload"; null when it has none.
JSONNode FirstEntry(const JSONNode& payload) {
  // A payload may be a list or a single bare object; the bare object is taken as its own first
  // entry.
  if (payload.is_array()) return payload.empty() ? JSONNode() : payload[0];
  return payload.is_object() ? payload : JSONNode();
}

JSONNode RowPayload(const std::string& table, const std::string& key) {
  JSONNode row = GameData::GetTableByKey(table, key);
  return row.is_object() ? row.value("payload", JSONNode()) : JSONNode();
}

std::string AmountText(const JSONNode& entry) {
  if (!entry.is_object() || !entry.contains("Amount")) return "";
  const JSONNode& a = entry["Amount"];
  // A string amount is shown without quotes, which dump() would add; a number is dumped, so 100
  // gives "100".
  return a.is_string() ? a.get<std::string>() : a.dump();
}

bool OwnsRemoveAd() { return GameData::CheckExistingFromId(meta::kRemoveAdItem); }

// Every id of the list in order.
std::vector<std::string> RowIds(const JSONNode& rows) {
  std::vector<std::string> ids;
  // Iterating a scalar node would yield the scalar itself, so anything but a list or an object
  // ends here with no ids.
  if (!rows.is_object() && !rows.is_array()) return ids;
  for (const auto& row : rows)
    if (row.is_object() && row.contains("id") && row["id"].is_string()) ids.push_back(row["id"].get<std::string>());
  return ids;
}

}  // namespace

// ---- daily and newbie rows ----

bool QuestListItem::Collectable(const char* suffix) const {
  // The suffix picks which of the row's two rewards is judged: for "quest_1007" the flags are
  // "quest_1007_collected" and "quest_1007_collected_ad". Both share one goal and one counter, and
  // a row without a valid goal can collect neither.
  auto goal = Goal(ItemId);
  return goal && GameData::GetProfile<std::int64_t>(ItemId) >= *goal && !Flag(ItemId + suffix);
}

void QuestListItem::Init() {
  QuestListScreen* screen = Screen();
  // ScrollToCanUpgradeObj later finds the row in the container by this name, so it has to stay
  // equal to the id.
  gameObject()->name = ItemId;
  SetText(Title, GameData::GetTrans(ItemId, GameData::kSystemTexts));
  std::int64_t progress = GameData::GetProfile<std::int64_t>(ItemId);
  auto goalOpt = Goal(ItemId);
  std::int64_t goal = goalOpt.value_or(0);
  // The goal's presence is tested as well as its size: a row without a valid goal falls back to 0,
  // which any progress of 0 or more would otherwise reach.
  CanGetReward = goalOpt && progress >= goal;
  SetActive(RewardDisabled, !CanGetReward);
  // Progress past the goal is capped for display only: 14 of 10 is drawn as a full slider and
  // "10/10", while the profile keeps 14.
  if (CanGetReward) progress = goal;
  SetSlider(slider, 0, static_cast<double>(goal), static_cast<double>(progress));
  SetText(Total, std::to_string(progress) + "/" + std::to_string(goal));
  JSONNode entry = FirstEntry(RowPayload(GameData::kQuestTable, ItemId));
  SetIcon(CurrencyIcon, entry.is_object() ? entry.value("Currency", std::string()) : "");
  SetIcon(CurrencyIconAd, entry.is_object() ? entry.value("Currency", std::string()) : "");
  SetText(Amount, "x" + AmountText(entry));
  SetText(AmountAd, "x" + AmountText(entry));
  // The buttons follow the covers: a reward not reached or collected takes no tap.
  bool collected = Flag(ItemId + kCollectedSuffix);
  SetActive(RewardCollected, collected);
  if (auto* b = BtnReward.Get()) b->SetInteractable(!collected && CanGetReward);
  if (!collected && CanGetReward && screen) {
    // This is how the screen learns what claim-all can take. The lists only grow here, so the
    // caller must clear them before it initialises the rows.
    screen->canUpgradeObjs.push_back(ItemId);
    screen->ClaimAllPayload.emplace_back(ItemId, entry);
  }
  bool collectedAd = Flag(ItemId + kCollectedAdSuffix);
  SetActive(RewardAdCollected, collectedAd);
  if (auto* b = BtnRewardAd.Get()) b->SetInteractable(!collectedAd && CanGetReward);
  // The advert reward joins claim-all only for an owner of the remove-ad item, since claim-all
  // plays no video. The row then stands in the lists twice and counts as two claims; the "_Ad"
  // ending on the payload key keeps them apart.
  if (!collectedAd && CanGetReward && screen && OwnsRemoveAd()) {
    screen->canUpgradeObjs.push_back(ItemId);
    screen->ClaimAllPayload.emplace_back(ItemId + meta::kAdKeySuffix, entry);
  }
}

void QuestListItem::_Btn_Reward() {
  QuestListScreen* screen = Screen();
  // The flag is tested before the click is acknowledged, so a tap on a collected reward does
  // nothing at all. The goal itself is left to the recheck.
  if (!screen || Flag(ItemId + kCollectedSuffix)) return;
  Global::ButtonClick();
  std::string id = ItemId;
  // Claim runs its steps before it returns, so the recheck may use this row. The screen is rebuilt
  // only after a grant, as the last statement, because no member may be touched once the row is
  // gone.
  JSONNode granted = meta::Claim({
      .recheck = [this] { return Collectable(kCollectedSuffix); },
      .record = [id] { SetFlag(id + kCollectedSuffix, 1); },
      .undo = [id] { SetFlag(id + kCollectedSuffix, 0); },
      .grant = [id] { return GameData::ProcessReward(GameData::kQuestTable, id, "payload"); },
  });
  if (granted.is_null()) return;
  GameData::ShowRewardPage(granted, 0);
  screen->RefreshDot();
  screen->Init();  // destroys this row
}

void QuestListItem::_BtnAdClick() {
  // Only a reached goal with its advert reward open starts a video.
  if (!Screen() || !Collectable(kCollectedAdSuffix)) return;
  // The flow asks adFree whether the video can be skipped: true in development builds and for
  // owners of the remove-ad item. The outcome comes back to CompleteMethod, which does the paying.
  flow_.Tap(gameObject(), nullptr,
            {.adFree = [] { return meta::kDevelopmentEditor || OwnsRemoveAd(); },
             .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void QuestListItem::CompleteMethod(bool completed) {
  QuestListScreen* screen = Screen();
  // An unfinished video pays nothing, and neither does one whose screen has gone in the meantime.
  if (!completed || !screen) return;
  std::string id = ItemId;
  // The goal and the flag were tested before the video, but the profile may have changed while it
  // played, so the recheck tests them again.
  JSONNode granted = meta::Claim({
      .recheck = [this] { return Collectable(kCollectedAdSuffix); },
      .record = [id] { SetFlag(id + kCollectedAdSuffix, 1); },
      .undo = [id] { SetFlag(id + kCollectedAdSuffix, 0); },
      .grant = [id] { return GameData::ProcessReward(GameData::kQuestTable, id, "payload"); },
  });
  if (granted.is_null()) return;
  GameData::ShowRewardPage(granted, 0);
  // Reached only after a successful grant, and placed before the rebuild so that the rows are
  // drawn after the advert has been counted.
  GameData::AddQuestAmount(meta::kAdvertQuest, 1);
  screen->Init();  // destroys this row
}

QuestListScreen* QuestDailyItem::Screen() const { return QuestDaily::Instance().Get(); }
QuestListScreen* QuestNewbieItem::Screen() const { return QuestNewbie::Instance().Get(); }

// ---- the daily and newbie screens ----

void QuestListScreen::Init() {
  if (auto* c = ContentLayer.Get()) TransformEx::Clear(c->transform());
  // Each row's Init appends to these lists, so leftovers from the last build would be counted and
  // claimed a second time.
  canUpgradeObjs.clear();
  ClaimAllPayload.clear();
  TotalQuest = 0;
  // The "daily" column sorts the quests into screens: "yes" for the daily one, "newbie" for the
  // newbie one, and "no" for the repeatable one.
  QuestJson = GameData::GetTableMatchString(GameData::kQuestTable, "daily", Kind());
  for (const std::string& id : RowIds(QuestJson)) {
    engine::GameObject* row = Global::LoadPrefab(QuestItem.Get(), ContentLayer.Get());
    auto* item = row ? row->GetComponent<QuestListItem>() : nullptr;
    // A template without a quest row is dropped at once and left out of TotalQuest, so the
    // milestone slider does not count a row that nobody can see.
    if (!item) {
      engine::Log::Errorf("<Quest> the row template of {} has no quest row", TypeName());
      if (row) engine::DestroyImmediate(row);
      continue;
    }
    // The id goes in first because the row's texts, counter, goal and flags are all looked up by
    // it.
    item->ItemId = id;
    item->Init();
    ++TotalQuest;
  }
  if (auto* newbie = dynamic_cast<QuestNewbie*>(this))
    SetText(newbie->AccumulatedMarkTotal, std::to_string(TotalQuest));
  // Both calls wait for the finished loop: the first needs the full list of claimable rows, and
  // the second needs the final TotalQuest, which is also the newbie milestone's requirement.
  ScrollToCanUpgradeObj();
  CheckAccumulatedQuest();
}

void QuestListScreen::ScrollToCanUpgradeObj() {
  // The number shown counts rewards, not rows, so a row with its plain and its advert reward open
  // adds 2.
  SetText(ClaimAllTotal, std::to_string(canUpgradeObjs.size()));
  SetState(ClaimAllBtn, !canUpgradeObjs.empty());
  if (canUpgradeObjs.empty()) return;
  std::string first = canUpgradeObjs.front();
  // The scroll starts after a delay, when the screen may be gone or its rows rebuilt. The closure
  // therefore holds a reference it can test and a copy of the row's name, and looks the row up
  // only when it runs.
  engine::Ref<QuestListScreen> self(this);
  engine::Invoke(
      this, meta::kScrollDelay,
      [self, first] {
        QuestListScreen* s = self.Get();
        if (!s || !s->ContentLayer || !s->scrollRect) return;
        engine::Transform* row = s->ContentLayer->transform()->Find(first);
        auto* rect = row ? row->AsRect() : nullptr;
        if (rect)
          engine::StartRoutine(
              s, moxa::ScrollRectExtension::FocusOnItemRoutine(*s->scrollRect, *rect, meta::kScrollSpeed));
      },
      true);
}

int QuestListScreen::Collected() const {
  int collected = 0;
  // Only the plain reward counts towards the milestones; the advert flag does not. The ids come
  // from the last Init, so the result is 0 before it.
  for (const std::string& id : RowIds(QuestJson)) collected += Flag(id + kCollectedSuffix) ? 1 : 0;
  return collected;
}

void QuestListScreen::CheckAccumulatedQuest() {
  int collected = Collected();
  SetSlider(AccumulatedRewardSlider, 0, TotalQuest, collected);
  SetText(AccumulatedRewardTotal, std::to_string(collected) + "/" + std::to_string(TotalQuest));
  auto milestones = Milestones();
  // The widget lists run parallel to the milestones by index. Each is bounds-checked on its own,
  // so a layout with fewer widgets than milestones draws what it has.
  for (std::size_t i = 0; i < milestones.size(); ++i) {
    const auto& [key, need] = milestones[i];
    JSONNode entry = FirstEntry(RowPayload(meta::kAccumulatedTable, key));
    std::string icon = IconFallsBackToItem() ? meta::EntryIcon(entry)
                                             : (entry.is_object() ? entry.value("Currency", std::string()) : "");
    if (i < AccumulatedRewardIcon.size()) SetIcon(AccumulatedRewardIcon[i], icon);
    if (i < AccumulatedRewardTxt.size()) SetText(AccumulatedRewardTxt[i], "x" + AmountText(entry));
    engine::ui::Button* btn = i < AccumulatedRewardBtn.size() ? AccumulatedRewardBtn[i].Get() : nullptr;
    // An empty reference that stands in for a missing widget; SetActive ignores it.
    const engine::Ref<engine::GameObject> none;
    const auto& disabled = i < AccumulatedRewardDisabled.size() ? AccumulatedRewardDisabled[i] : none;
    const auto& mark = i < AccumulatedRewardCollected.size() ? AccumulatedRewardCollected[i] : none;
    bool done = Flag(key + kCollectedSuffix);
    // A milestone is in one of three states: collected (mark), open (button), or not reached
    // (cover). With 7 daily rows collected, the milestones at 4 and 7 are open unless already
    // taken, and the one at 10 stays covered. A requirement of 0, from a list with no rows, never
    // opens.
    bool open = !done && need > 0 && collected >= need;
    if (btn) btn->SetInteractable(open);
    SetActive(disabled, !done && !open);
    SetActive(mark, done);
  }
}

void QuestListScreen::RefreshDot() const {
  DotOnly();
  SendRedDot();
}

void QuestListScreen::_Btn_ClaimAll() {
  // Rebuilt from the profile now: a row collected or reset since the list was built is left out.
  canUpgradeObjs.clear();
  ClaimAllPayload.clear();
  // Initialising the existing rows again refills the two lists through the screen. Without a
  // container there are no rows, and the handler ends at the empty check below.
  for (auto* item :
       ContentLayer ? ContentLayer->GetComponentsInChildren<QuestListItem>() : std::vector<QuestListItem*>{})
    item->Init();
  std::vector<std::pair<std::string, JSONNode>> claims = ClaimAllPayload;
  if (claims.empty()) return;
  JSONNode payload = JSONNode::array();
  for (const auto& [key, entry] : claims) payload.push_back(entry);
  // One function both sets and clears the marks, so the undo covers exactly the flags that the
  // record wrote. The key tells which flag is meant: "quest_1007_Ad" is cut at position 10 and
  // gives "quest_1007_collected_ad", while "quest_1007" gives "quest_1007_collected". A quest id
  // must therefore not contain "_Ad" itself.
  auto marks = [&claims](std::int64_t v) {
    for (const auto& [key, entry] : claims) {
      std::size_t ad = key.find(meta::kAdKeySuffix);
      if (ad != std::string::npos)
        SetFlag(key.substr(0, ad) + kCollectedAdSuffix, v);
      else
        SetFlag(key + kCollectedSuffix, v);
    }
  };
  // No recheck is needed, as the claims were gathered from the profile just above. All entries go
  // into one grant, so the marks stand or fall together.
  JSONNode granted = meta::Claim({
      .recheck = {},
      .record = [&marks] { marks(1); },
      .undo = [&marks] { marks(0); },
      .grant = [payload] { return meta::GrantPayload(payload); },
  });
  if (!granted.is_null()) GameData::ShowRewardPage(granted, 0);
  // This runs after a failed grant too, so that the rows are drawn again from the marks as the
  // undo left them.
  RefreshDot();
  Init();
}

void QuestListScreen::_Btn_AccumulatedReward(int Pos) {
  auto milestones = Milestones();
  // Pos counts from 1: on the daily screen 3 is the last milestone, the one that needs 10
  // collected rows.
  if (Pos < 1 || Pos > static_cast<int>(milestones.size())) {
    engine::Log::Errorf("<Quest._Btn_AccumulatedReward> no milestone {}", Pos);
    return;
  }
  auto [key, need] = milestones[Pos - 1];
  std::string flag = key + kCollectedSuffix;
  JSONNode granted = meta::Claim({
      .recheck = [this, flag, need] { return !Flag(flag) && need > 0 && Collected() >= need; },
      .record = [flag] { SetFlag(flag, 1); },
      .undo = [flag] { SetFlag(flag, 0); },
      .grant = [key] { return GameData::ProcessReward(meta::kAccumulatedTable, key, "payload"); },
  });
  if (granted.is_null()) return;
  GameData::ShowRewardPage(granted, 0);
  // Collecting a milestone changes no quest row, so only the slider and the milestone widgets are
  // redrawn and the list keeps its place.
  CheckAccumulatedQuest();
  RefreshDot();
}

engine::Ref<QuestDaily>& QuestDaily::Instance() {
  static engine::Ref<QuestDaily> instance;
  return instance;
}

void QuestDaily::Awake() {
  // The screen that woke last takes the slot, and the daily rows find their screen through it.
  Instance() = engine::Ref<QuestDaily>(this);
  SetText(CountdownTxt, "");
}

std::vector<std::pair<std::string, int>> QuestDaily::Milestones() const {
  return {{"quest_accumulated_101", 4}, {"quest_accumulated_102", 7}, {"quest_accumulated_103", 10}};
}

void QuestDaily::DotOnly() const { GameData::QuestDailyRedDot(); }

void QuestDaily::Update() {
  using namespace std::chrono;
  auto date = gamedata::TryParseDate(GameData::GetProfile<std::string>(meta::kQuestDailyDate));
  gamedata::DateTime now = Global::GetTodayDate();
  // A day runs for 24 hours from the stored moment, so 6 hours after it 18 remain. A missing or
  // unreadable date gives -1 ms, which counts as expired and leads straight to the reset.
  auto remaining = date ? (*date + days(1)) - now : milliseconds(-1);
  if (remaining <= milliseconds(0)) {
    GameData::QuestReset();
    // The popup is closed instead of redrawn, since its rows still show the state before the
    // reset. The return keeps the countdown from being written for a day that has ended.
    if (auto* main = QuestMain::Instance().Get()) main->_BtnCloseMe();
    return;
  }
  // The span takes 10,000 units to the millisecond, so one hour, 3,600,000 ms, becomes
  // 36,000,000,000.
  moxa::TimeSpan span{duration_cast<milliseconds>(remaining).count() * 10'000};
  SetText(CountdownTxt, GameData::GetCountDownString(span, true, false));
}

engine::Ref<QuestNewbie>& QuestNewbie::Instance() {
  static engine::Ref<QuestNewbie> instance;
  return instance;
}

void QuestNewbie::Awake() { Instance() = engine::Ref<QuestNewbie>(this); }

std::vector<std::pair<std::string, int>> QuestNewbie::Milestones() const {
  // Every newbie row collected, and never at 0 of 0.
  return {{"quest_accumulated_newbie_101", TotalQuest}};
}

void QuestNewbie::DotOnly() const { GameData::QuestNewbieRedDot(); }

void QuestNewbie::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- repeatable quests ----

std::int64_t QuestRepeat::GetAccumulatedCount(const std::string& ItemId) {
  auto goal = Goal(ItemId);
  // The guard also protects the division below. With a goal of 10, a progress of 25 gives 2.
  if (!goal || *goal <= 0) return 0;
  return GameData::GetProfile<std::int64_t>(ItemId) / *goal;
}

void QuestRepeatItem::Init() {
  SetText(Title, GameData::GetTrans(ItemId, GameData::kSystemTexts));
  Current = GameData::GetProfile<std::int64_t>(ItemId);
  Max = Goal(ItemId).value_or(0);
  Payload = FirstEntry(RowPayload(GameData::kQuestTable, ItemId));
  QuestRepeat* screen = QuestRepeat::Instance().Get();
  // A missing goal was turned into 0 above, so such a row lands here too and cannot be collected.
  if (Max <= 0 || Current < Max) {
    SetState(BtnCollect, false);
    SetText(Accumulated, "");
  } else {
    SetState(BtnCollect, true);
    std::int64_t times = QuestRepeat::GetAccumulatedCount(ItemId);
    SetText(Accumulated, Trans(meta::kAccumulatedCount) + ": " + std::to_string(times));
    // With Current 25 and Max 10, times is 2, so 5 is left over and the payload is multiplied by
    // 2.
    FinalCount = Current - Max * times;
    FinalPayload = Global::JSONMultiplier(JSONNode::array({Payload}), static_cast<int>(times));
    if (screen) {
      screen->canUpgradeObjs.push_back(ItemId);
      screen->ClaimAllPayload.emplace_back(ItemId, FinalPayload);
      screen->ClaimAllPayloadFinalCount.emplace_back(ItemId, FinalCount);
    }
  }
  // Progress is not capped here as it is in the daily rows: the text may read "25/10", which shows
  // that more than one goal is waiting.
  SetSlider(slider, 0, static_cast<double>(Max), static_cast<double>(Current));
  SetText(Total, std::to_string(Current) + "/" + std::to_string(Max));
  SetIcon(CurrencyIcon, Payload.is_object() ? Payload.value("Currency", std::string()) : "");
  SetText(Amount, "x" + AmountText(Payload));
}

namespace {

// A repeatable collect judged on the counter at the tap: the copies for the whole goals in it,
// and the remainder it leaves, so progress added since the list was built is kept.
struct RepeatCollect {
  std::string id;
  std::int64_t before = 0, remainder = 0, times = 0;
  JSONNode payload;
};

std::optional<RepeatCollect> RepeatCollectNow(const std::string& id) {
  auto goal = Goal(id);
  if (!goal || *goal <= 0) return std::nullopt;
  // The counter is read once, and the copies, the remainder and the value to restore all come from
  // that reading, so they agree with each other.
  RepeatCollect c{id, GameData::GetProfile<std::int64_t>(id), 0, 0, JSONNode()};
  c.times = c.before / *goal;
  if (c.times < 1) return std::nullopt;
  // For a counter of 25 and a goal of 10: before is 25, times is 2 and remainder is 5.
  c.remainder = c.before - *goal * c.times;
  JSONNode entry = FirstEntry(RowPayload(GameData::kQuestTable, id));
  c.payload = Global::JSONMultiplier(JSONNode::array({entry}), static_cast<int>(c.times));
  return c;
}

JSONNode ClaimRepeats(const std::vector<RepeatCollect>& collects) {
  if (collects.empty()) return JSONNode();
  JSONNode payload = JSONNode::array();
  // The entries of all the quests are flattened into one list, so a single grant pays for them
  // all.
  for (const auto& c : collects)
    for (const auto& e : c.payload) payload.push_back(e);
  // The collects were judged just before this call, so there is no recheck. The record lowers each
  // counter to its remainder, 25 to 5, and a failed grant puts 25 back for every quest in the
  // list. The closures may refer to the argument because Claim finishes before this function
  // returns.
  return meta::Claim({
      .recheck = {},
      .record =
          [&collects] {
            for (const auto& c : collects) GameData::SetProfile(c.id, c.remainder);
          },
      .undo =
          [&collects] {
            for (const auto& c : collects) GameData::SetProfile(c.id, c.before);
          },
      .grant = [payload] { return meta::GrantPayload(payload); },
  });
}

void AfterRepeatCollect(const JSONNode& granted) {
  // Claim-all comes here with null as well: no reward page is shown then, but the dot and the list
  // are still refreshed.
  if (!granted.is_null()) GameData::ShowRewardPage(granted, 0);
  GameData::QuestRepeatRedDot();
  SendRedDot();
  if (auto* screen = QuestRepeat::Instance().Get()) screen->Init();
}

}  // namespace

void QuestRepeatItem::_Btn_Reward() {
  // The row's own Current and FinalPayload date from the last Init, so the tap works out the
  // amounts anew. Below one whole goal it does nothing.
  auto collect = RepeatCollectNow(ItemId);
  if (!collect) return;
  Global::ButtonClick();
  JSONNode granted = ClaimRepeats({*collect});
  if (granted.is_null()) return;
  AfterRepeatCollect(granted);  // destroys this row
}

engine::Ref<QuestRepeat>& QuestRepeat::Instance() {
  static engine::Ref<QuestRepeat> instance;
  return instance;
}

void QuestRepeat::Awake() { Instance() = engine::Ref<QuestRepeat>(this); }

void QuestRepeat::Init() {
  if (auto* c = ContentLayer.Get()) TransformEx::Clear(c->transform());
  // The rows append to these lists in their Init, so they have to be empty before the loop.
  canUpgradeObjs.clear();
  ClaimAllPayload.clear();
  ClaimAllPayloadFinalCount.clear();
  QuestJson = GameData::GetTableMatchString(GameData::kQuestTable, "daily", "no");
  for (const std::string& id : RowIds(QuestJson)) {
    engine::GameObject* row = Global::LoadPrefab(ItemPrefab.Get(), ContentLayer.Get());
    auto* item = row ? row->GetComponent<QuestRepeatItem>() : nullptr;
    if (!item) {
      engine::Log::Error("<QuestRepeat> the row template has no QuestRepeatItem");
      if (row) engine::DestroyImmediate(row);
      continue;
    }
    row->name = id;
    item->ItemId = id;
    item->Init();
  }
  // Counts quests, not goals: a quest with two goals waiting adds 1.
  SetText(ClaimAllTotal, std::to_string(canUpgradeObjs.size()));
  SetState(ClaimAllBtn, !canUpgradeObjs.empty());
}

void QuestRepeat::_Btn_ClaimAll() {
  std::vector<RepeatCollect> collects;
  // Goes by the table and the counters at the tap instead of the lists from Init, so a quest that
  // reached its goal since then is included.
  for (const std::string& id : RowIds(GameData::GetTableMatchString(GameData::kQuestTable, "daily", "no")))
    if (auto c = RepeatCollectNow(id)) collects.push_back(std::move(*c));
  if (collects.empty()) return;
  AfterRepeatCollect(ClaimRepeats(collects));
}

// ---- the popup with the two tabs ----

engine::Ref<QuestMain>& QuestMain::Instance() {
  static engine::Ref<QuestMain> instance;
  return instance;
}

void QuestMain::Awake() { Instance() = engine::Ref<QuestMain>(this); }

// Inside this class QuestDaily and QuestRepeat are the members holding the tab templates, not the
// screen classes of the same names.
void QuestMain::Start() { ShowTab(QuestDaily.Get()); }

void QuestMain::ShowTab(const engine::GameObject* tab) {
  // The previous tab is cleared first, so the container holds one tab at a time. If the template
  // is missing it stays empty and the error is logged.
  if (auto* c = ContentLayer.Get()) TransformEx::Clear(c->transform());
  if (!Global::LoadPrefab(tab, ContentLayer.Get())) engine::Log::Error("<QuestMain> the tab has no template");
}

void QuestMain::_BtnQuestDaily() {
  Global::ButtonClick();
  ShowTab(QuestDaily.Get());
}

void QuestMain::_BtnQuestRepeat() {
  Global::ButtonClick();
  ShowTab(QuestRepeat.Get());
}

// Besides the close button's tap, QuestDaily::Update calls this when the quest day has run out.
void QuestMain::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
