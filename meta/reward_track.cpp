/*
 * Builds two reward tracks, one by score and one by stars, and collects the rewards on their bars.
 * Each track's Start reads its threshold table, makes a "0" bar and adds the others through
 * BuildTrack; PlaceArrow then marks the player's place. A collect button leads to ClaimThreshold,
 * which records the threshold in a collected list together with its grant, and the bar then
 * switches its lane through ShowLane. A score bar works out its normal and pass lanes in its own
 * Start, while a star bar has one lane, set by the track.
 */
#include "meta/reward_track.h"

#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr engine::Color kGrey(0.5f, 0.5f, 0.5f, 1);

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Text returns a nested array or object as its JSON text, so an empty one arrives here as "[]" or
// "{}".
bool IsEmptyPayload(const std::string& text) { return text.empty() || text == "[]" || text == "{}"; }

// A missing key and a null both give "". Without the null test, a null would come back as the text
// "null" and pass for a payload.
std::string Text(const moxa::JSONNode& node, const char* key) {
  if (!node.is_object() || !node.contains(key) || node[key].is_null()) return "";
  return node[key].is_string() ? node[key].get<std::string>() : node[key].dump();
}

// Null as well when the object's transform is not a RectTransform.
engine::RectTransform* Rect(engine::GameObject* obj) {
  return obj ? dynamic_cast<engine::RectTransform*>(obj->transform()) : nullptr;
}

// The bar named by the step under the content, or null.
engine::GameObject* BarNamed(engine::GameObject* content, const std::string& name) {
  if (!content) return nullptr;
  for (int i = 0; i < content->childCount(); ++i)
    if (content->GetChild(i)->name == name) return content->GetChild(i);
  return nullptr;
}

// The arrow on the bar of the current step, the view snapped to it; none without that bar.
void PlaceArrow(engine::ui::ScrollRect* view, engine::GameObject* content, const engine::GameObject* arrowPrefab,
                int value, int step) {
  // Integer division rounds toward zero, so without this test a small negative value would land on
  // the "0" bar.
  if (value < 0) return;
  // With step 100, value 250 looks for bar "200" and value 40 for bar "0". A value a full step or
  // more above the top bar finds none.
  engine::GameObject* bar = BarNamed(content, std::to_string(value / step * step));
  if (!bar) return;
  // The arrow is a child of the bar and so moves with it; its text shows the exact value, not the
  // rounded one.
  engine::GameObject* arrow = Global::LoadPrefab(arrowPrefab, bar);
  if (engine::GameObject* text = arrow ? arrow->Find("CurrentScore") : nullptr)
    if (auto* t = text->GetComponent<engine::ui::Text>()) t->SetText(std::to_string(value));
  Global::ScrollSnapTo(view, Rect(content), Rect(bar));
}

// The bars from the top threshold down to "0": make(k) makes bar k, which goes first.
void BuildTrack(int top, int step, const std::function<engine::GameObject*(int)>& make) {
  if (top < step) return;
  // Top 250 with step 100 makes bars 100 and 200; a threshold that is not a multiple of step gets
  // no bar.
  for (int k = step; k <= top / step * step; k += step) {
    engine::GameObject* bar = make(k);
    if (!bar) continue;
    bar->name = std::to_string(k);
    // Each new bar goes before the earlier ones, so bars 100 and 200 end up as 200, 100, 0. The
    // name set above is what BarNamed searches by.
    bar->transform()->SetAsFirstSibling();
  }
}

// Judged at the tap: the value reached, not listed yet; recorded with its grant.
bool ClaimThreshold(int threshold, const char* valueKey, const std::vector<int>& collected, const char* listKey,
                    const std::function<void()>& append, const char* table, const char* column) {
  if (threshold <= 0) return false;
  // The whole list is kept as text so that undo can write back exactly what stood there. listKey
  // must be the profile entry that append changes, or undo would restore the wrong list.
  std::string before = GameData::GetProfile<std::string>(listKey);
  // The callbacks capture by reference, so they hold only while this call runs. The reward row is
  // looked up by the threshold as text, 200 as "200".
  moxa::JSONNode granted = meta::Claim({
      .recheck = [&] { return GameData::GetProfile<int>(valueKey) >= threshold && !Contains(collected, threshold); },
      .record = append,
      .undo = [&] { GameData::SetProfile(listKey, before); },
      .grant = [&] { return GameData::ProcessReward(table, std::to_string(threshold), column); },
  });
  return !granted.is_null();
}

}  // namespace

namespace meta {
// Shows the object of the given state and hides the other two, so callers need not undo the state
// before. A lane without a collect button is left as it is.
void ShowLane(engine::GameObject* collectBtn, engine::GameObject* collected, engine::GameObject* locked,
              LaneState state) {
  if (!collectBtn) return;
  collectBtn->SetActive(state == LaneState::Claimable);
  SetShown(collected, state == LaneState::Collected);
  SetShown(locked, state == LaneState::Locked);
}
}  // namespace meta

// ---- ArenaReward ----

void ArenaReward::Start() {
  // One reading for the whole track: the bars get this value for their look, while Collect asks
  // GameData again at the tap.
  HasPass = GameData::HasPass();
  meta::SetShown(AlreadyHasPass.Get(), HasPass);
  ScoreDict = GameData::GetScoreTable();
  const int score = GameData::GetProfile<int>(GameData::kScoreKey);
  obj = engine::Ref<engine::GameObject>(Global::LoadPrefab(ArenaRewardBarEmpty.Get(), ContentLayer.Get()));
  if (obj) obj->name = "0";
  // The last key is the highest threshold. An empty table gives 0, and BuildTrack then adds
  // nothing to the "0" bar.
  int top = ScoreDict.empty() ? 0 : ScoreDict.rbegin()->first;
  BuildTrack(top, kStep, [this](int k) {
    auto it = ScoreDict.find(k);
    engine::GameObject* bar = Global::LoadPrefab(
        it != ScoreDict.end() ? ArenaRewardBar.Get() : ArenaRewardBarEmpty.Get(), ContentLayer.Get());
    if (auto* b = bar ? bar->GetComponent<::ArenaRewardBar>() : nullptr) {
      // These fields have to be in place before the bar's own Start, which reads them. A step
      // missing from the table gets no RewardContent, and that Start then stops after the border.
      b->RequiredScore = k;
      b->HasPass = HasPass;
      if (it != ScoreDict.end()) b->RewardContent = it->second;
    }
    obj = engine::Ref<engine::GameObject>(bar);
    return bar;
  });
  PlaceArrow(scrollRect.Get(), ContentLayer.Get(), RewardCurrentArrow.Get(), score, kStep);
}

void ArenaReward::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- ArenaRewardBar ----

void ArenaRewardBar::Start() {
  CurrentScore = GameData::GetProfile<int>(GameData::kScoreKey);
  if (CurrentScore < RequiredScore)
    if (auto* b = Border.Get()) b->color = kGrey;
  if (RewardContent.is_null()) return;
  if (RequiredScore > 0)
    if (auto* t = RequiredScoreTxt.Get()) t->SetText(std::to_string(RequiredScore));
  BuildItem(true);
  BuildItem(false);
  if (CurrentScore < RequiredScore)
    Locked_Normal();
  else if (CheckIsCollected_Normal())
    ShowCollected_Normal();
  else
    ShowCollectBtn_Normal();
  // The pass lane also needs HasPass, so without it even a step that was reached or collected
  // shows as locked.
  if (CurrentScore < RequiredScore || !HasPass)
    Locked_Pass();
  else if (CheckIsCollected_Pass())
    ShowCollected_Pass();
  else
    ShowCollectBtn_Pass();
}

void ArenaRewardBar::BuildItem(bool normal) {
  IsNormal = normal;
  engine::GameObject* layer = normal ? RewardItemLayerNormal.Get() : RewardItemLayerPass.Get();
  std::string payload = Text(RewardContent, normal ? "value" : "BattlePass");
  if (!layer) return;
  if (IsEmptyPayload(payload)) {
    engine::Transform* parent = layer->transform()->parent();
    // With no reward for this lane, the layer's parent is removed with everything in it, or the
    // layer alone if it has no parent.
    engine::Destroy(parent ? parent->gameObject() : layer);
    return;
  }
  GameData::BuildRewardIcon(payload, RewardIcon.Get(), layer);
}

bool ArenaRewardBar::CheckIsCollected_Normal() const {
  return Contains(GameData::GetArenaRewardNormalCollected(), RequiredScore);
}
bool ArenaRewardBar::CheckIsCollected_Pass() const {
  return Contains(GameData::GetArenaRewardPassCollected(), RequiredScore);
}
void ArenaRewardBar::ShowCollected_Normal() {
  meta::ShowLane(CollectBtn_Normal.Get(), Collected_Normal.Get(), LockedIcon_Normal.Get(), meta::LaneState::Collected);
}
void ArenaRewardBar::ShowCollectBtn_Normal() {
  meta::ShowLane(CollectBtn_Normal.Get(), Collected_Normal.Get(), LockedIcon_Normal.Get(), meta::LaneState::Claimable);
}
void ArenaRewardBar::Locked_Normal() {
  meta::ShowLane(CollectBtn_Normal.Get(), Collected_Normal.Get(), LockedIcon_Normal.Get(), meta::LaneState::Locked);
}
void ArenaRewardBar::ShowCollected_Pass() {
  meta::ShowLane(CollectBtn_Pass.Get(), Collected_Pass.Get(), LockedIcon_Pass.Get(), meta::LaneState::Collected);
}
void ArenaRewardBar::ShowCollectBtn_Pass() {
  meta::ShowLane(CollectBtn_Pass.Get(), Collected_Pass.Get(), LockedIcon_Pass.Get(), meta::LaneState::Claimable);
}
void ArenaRewardBar::Locked_Pass() {
  meta::ShowLane(CollectBtn_Pass.Get(), Collected_Pass.Get(), LockedIcon_Pass.Get(), meta::LaneState::Locked);
}

void ArenaRewardBar::_BtnCollectNormal() {
  Global::ButtonClick();
  ProcessRewardNormal();
}
void ArenaRewardBar::_BtnCollectPass() {
  Global::ButtonClick();
  ProcessRewardPass();
}
void ArenaRewardBar::ProcessRewardNormal() { Collect(false); }
void ArenaRewardBar::ProcessRewardPass() { Collect(true); }

void ArenaRewardBar::Collect(bool pass) {
  // The pass lane follows the pass as the bar and its dot show it.
  if (pass && !GameData::HasPass()) return;
  const int threshold = RequiredScore;
  // pass picks the collected list, its key, the setter and the reward column. The four have to
  // belong to the same lane, or the check, the record and the undo would work on different lists.
  bool claimed = ClaimThreshold(
      threshold, GameData::kScoreKey,
      pass ? GameData::GetArenaRewardPassCollected() : GameData::GetArenaRewardNormalCollected(),
      pass ? "ArenaRewardPassCollected" : "ArenaRewardNormalCollected",
      [pass, threshold] {
        pass ? GameData::SetArenaRewardPassCollected(threshold) : GameData::SetArenaRewardNormalCollected(threshold);
      },
      GameData::kArenaTrackTable, pass ? "BattlePass" : "value");
  // A refused claim leaves the lane and the dots as they were.
  if (!claimed) return;
  pass ? ShowCollected_Pass() : ShowCollected_Normal();
  GameData::ArenaRewardRedDot();
  meta::SendRedDot();
}

// ---- StarReward ----

void StarReward::Start() {
  StarDict = GameData::GetStarTable();
  const int stars = GameData::GetProfile<int>("STAR");
  const std::vector<int> collected = GameData::GetAccountStarCollected();
  obj = engine::Ref<engine::GameObject>(Global::LoadPrefab(StarRewardBarEmpty.Get(), ContentLayer.Get()));
  if (obj) {
    obj->name = "0";
    if (auto* b = obj->GetComponent<::StarRewardBar>()) b->RequiredStar = 0;
  }
  int top = StarDict.empty() ? 0 : StarDict.rbegin()->first;
  // stars and collected are read once for the whole track. Capturing them by reference works
  // because BuildTrack makes its calls before it returns.
  BuildTrack(top, kStep, [&](int k) {
    auto it = StarDict.find(k);
    engine::GameObject* bar =
        Global::LoadPrefab(it != StarDict.end() ? StarRewardBar.Get() : StarRewardBarEmpty.Get(), ContentLayer.Get());
    if (auto* b = bar ? bar->GetComponent<::StarRewardBar>() : nullptr) {
      b->RequiredStar = k;
      if (it != StarDict.end()) {
        b->PayloadStr = it->second;
        // The lane is set here because StarRewardBar::Start does not touch it. With 250 stars, bar
        // 300 is locked, and bar 200 is collected or claimable depending on the list.
        if (stars < k)
          b->Locked();
        else if (Contains(collected, k))
          b->ShowCollected();
        else
          b->ShowCollectBtn();
      }
    }
    obj = engine::Ref<engine::GameObject>(bar);
    return bar;
  });
  PlaceArrow(scrollRect.Get(), ContentLayer.Get(), RewardCurrentArrow.Get(), stars, kStep);
}

void StarReward::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- StarRewardBar ----

void StarRewardBar::Start() {
  CurrentScore = GameData::GetProfile<int>("STAR");
  if (CurrentScore < RequiredStar)
    if (auto* b = Border.Get()) b->color = kGrey;
  // The track sets PayloadStr only on steps found in its table; the others get neither number nor
  // icon.
  if (PayloadStr.empty()) return;
  if (RequiredStar > 0)
    if (auto* t = RequiredStarTxt.Get()) t->SetText(std::to_string(RequiredStar));
  GameData::BuildRewardIcon(PayloadStr, RewardIcon.Get(), RewardItemLayer.Get());
}

void StarRewardBar::ShowCollected() {
  meta::ShowLane(CollectBtn.Get(), Collected.Get(), LockedIco.Get(), meta::LaneState::Collected);
}
void StarRewardBar::ShowCollectBtn() {
  meta::ShowLane(CollectBtn.Get(), Collected.Get(), LockedIco.Get(), meta::LaneState::Claimable);
}
void StarRewardBar::Locked() {
  meta::ShowLane(CollectBtn.Get(), Collected.Get(), LockedIco.Get(), meta::LaneState::Locked);
}

void StarRewardBar::_BtnCollect() {
  Global::ButtonClick();
  ProcessReward();
}

void StarRewardBar::ProcessReward() {
  const int threshold = RequiredStar;
  // The star count and the collected list are read again at the tap; CurrentScore dates from Start
  // and is not used for the claim.
  bool claimed = ClaimThreshold(
      threshold, "STAR", GameData::GetAccountStarCollected(), "StarRewardCollected",
      [threshold] { GameData::SetAccountStarCollected(threshold); }, GameData::kStarTrackTable, "value");
  if (!claimed) return;
  ShowCollected();
  GameData::StarRewardRedDot();
  meta::SendRedDot();
}
