/*
 * Declares the lane states and the components of two reward screens: for each screen a track and
 * the bar it is filled with. The copy constructors carry over the object references set up on a
 * template and leave run-time values at their defaults. A copied bar therefore knows neither its
 * threshold, nor the current value, nor its reward until these are assigned, which has to happen
 * before they are judged or shown. The arena side keeps rewards as parsed JSON and has two lanes
 * per bar; the star side keeps them as text and has one.
 */
#pragma once
// The reward tracks: ArenaReward pays at thresholds of the arena score "SCORE" (a free and a
// pass lane, step 20), StarReward at thresholds of "STAR" (one lane, step 10). The track is a
// list of bars from the top threshold down to an empty bar "0", with an arrow on the bar of
// the current value. A claim is judged again at the tap and records the threshold with its
// grant.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"

#include <cstdint>
#include <map>
#include <string>

namespace meta {
enum class LaneState { Locked, Claimable, Collected };
// Shows exactly one of the three; a lane without its collect button is left as it is.
void ShowLane(engine::GameObject* collectBtn, engine::GameObject* collected, engine::GameObject* locked,
              LaneState state);
}  // namespace meta

class ArenaReward : public engine::Component {
  ENGINE_COMPONENT(ArenaReward)
 public:
  static constexpr int kStep = 20;

  ArenaReward() = default;
  // obj, HasPass and ScoreDict are left out of the list, so a copy starts with an empty reference,
  // false and an empty map. A new field that has to survive copying must be added here by hand.
  ArenaReward(const ArenaReward& o)
      : Component(o),
        scrollRect(o.scrollRect),
        ContentLayer(o.ContentLayer),
        ArenaRewardBar(o.ArenaRewardBar),
        ArenaRewardBarEmpty(o.ArenaRewardBarEmpty),
        RewardCurrentArrow(o.RewardCurrentArrow),
        AlreadyHasPass(o.AlreadyHasPass) {}

  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> ArenaRewardBar;
  engine::Ref<engine::GameObject> ArenaRewardBarEmpty;
  engine::Ref<engine::GameObject> RewardCurrentArrow;
  engine::Ref<engine::GameObject> AlreadyHasPass;
  engine::Ref<engine::GameObject> obj;
  bool HasPass = false;
  // A std::map runs in ascending key order, so a list built from the top down has to read it from
  // the end. A key holds one node at most.
  std::map<int, moxa::JSONNode> ScoreDict;

  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class ArenaRewardBar : public engine::Component {
  ENGINE_COMPONENT(ArenaRewardBar)
 public:
  ArenaRewardBar() = default;
  // RequiredScore, HasPass, RewardContent, IsNormal and CurrentScore are not copied: a copy has
  // -1, false, a null node, true and 0, whatever the source bar held.
  ArenaRewardBar(const ArenaRewardBar& o)
      : Component(o),
        RequiredScoreTxt(o.RequiredScoreTxt),
        RewardItemLayerNormal(o.RewardItemLayerNormal),
        LockedIcon_Normal(o.LockedIcon_Normal),
        CollectBtn_Normal(o.CollectBtn_Normal),
        Collected_Normal(o.Collected_Normal),
        RewardItemLayerPass(o.RewardItemLayerPass),
        LockedIcon_Pass(o.LockedIcon_Pass),
        CollectBtn_Pass(o.CollectBtn_Pass),
        Collected_Pass(o.Collected_Pass),
        Border(o.Border),
        RewardIcon(o.RewardIcon) {}

  // -1 marks a bar that has no threshold yet; 0 could not do so, because the empty bar at the
  // bottom stands for it.
  std::int32_t RequiredScore = -1;
  engine::Ref<engine::ui::Text> RequiredScoreTxt;
  engine::Ref<engine::GameObject> RewardItemLayerNormal;
  engine::Ref<engine::GameObject> LockedIcon_Normal;
  engine::Ref<engine::GameObject> CollectBtn_Normal;
  engine::Ref<engine::GameObject> Collected_Normal;
  engine::Ref<engine::GameObject> RewardItemLayerPass;
  engine::Ref<engine::GameObject> LockedIcon_Pass;
  engine::Ref<engine::GameObject> CollectBtn_Pass;
  engine::Ref<engine::GameObject> Collected_Pass;
  engine::Ref<engine::ui::Image> Border;
  bool HasPass = false;
  engine::Ref<engine::GameObject> RewardIcon;
  moxa::JSONNode RewardContent;
  bool IsNormal = true;
  // A plain number held by the bar, which does not follow later changes of the score. It can be
  // out of date by the time of a tap.
  std::int32_t CurrentScore = 0;

  void BuildItem(bool normal);
  bool CheckIsCollected_Normal() const;
  bool CheckIsCollected_Pass() const;
  void ShowCollected_Normal();
  void ShowCollectBtn_Normal();
  void Locked_Normal();
  void ShowCollected_Pass();
  void ShowCollectBtn_Pass();
  void Locked_Pass();
  void _BtnCollectNormal();
  void _BtnCollectPass();
  void ProcessRewardNormal();
  void ProcessRewardPass();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;

 private:
  void Collect(bool pass);
};

class StarReward : public engine::Component {
  ENGINE_COMPONENT(StarReward)
 public:
  static constexpr int kStep = 10;

  StarReward() = default;
  // obj and StarDict are not copied, so a copied track starts without its built content.
  StarReward(const StarReward& o)
      : Component(o),
        scrollRect(o.scrollRect),
        ContentLayer(o.ContentLayer),
        StarRewardBar(o.StarRewardBar),
        StarRewardBarEmpty(o.StarRewardBarEmpty),
        RewardCurrentArrow(o.RewardCurrentArrow) {}

  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> StarRewardBar;
  engine::Ref<engine::GameObject> StarRewardBarEmpty;
  engine::Ref<engine::GameObject> RewardCurrentArrow;
  engine::Ref<engine::GameObject> obj;
  // Ascending by key like ScoreDict, but the values are text, so a reader has to parse them before
  // looking inside.
  std::map<int, std::string> StarDict;

  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class StarRewardBar : public engine::Component {
  ENGINE_COMPONENT(StarRewardBar)
 public:
  StarRewardBar() = default;
  // RequiredStar, PayloadStr and CurrentScore stay at -1, empty and 0 in a copy and have to be
  // assigned per bar.
  StarRewardBar(const StarRewardBar& o)
      : Component(o),
        RequiredStarTxt(o.RequiredStarTxt),
        CollectBtn(o.CollectBtn),
        Collected(o.Collected),
        LockedIco(o.LockedIco),
        RewardItemLayer(o.RewardItemLayer),
        RewardIcon(o.RewardIcon),
        Border(o.Border) {}

  std::int32_t RequiredStar = -1;
  engine::Ref<engine::ui::Text> RequiredStarTxt;
  engine::Ref<engine::GameObject> CollectBtn;
  engine::Ref<engine::GameObject> Collected;
  engine::Ref<engine::GameObject> LockedIco;
  engine::Ref<engine::GameObject> RewardItemLayer;
  engine::Ref<engine::GameObject> RewardIcon;
  engine::Ref<engine::ui::Image> Border;
  // Empty until assigned; unlike RewardContent in the arena bar it is unparsed text.
  std::string PayloadStr;
  std::int32_t CurrentScore = 0;

  void ShowCollected();
  void ShowCollectBtn();
  void Locked();
  void _BtnCollect();
  void ProcessReward();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};
