#pragma once
// The pass screen PassMain and its two pages: the stage pass PassStage (every fifth and tenth
// stage of a chapter) and the level pass PassLevel (every fifth account level). Each mark
// (a PassItem row) has a free lane and a pass lane; the pass lane opens with the page's pass
// item. Collected marks are comma lists in the profile; every claim is judged again at the tap.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class PassRewardType : std::int32_t { None = 0, PassStage = 1, PassLevel = 2 };

class PassMain : public engine::Component {
  ENGINE_COMPONENT(PassMain)
 public:
  static inline engine::Ref<PassMain> Instance;

  PassMain() = default;
  PassMain(const PassMain& o)
      : Component(o), ContentLayer(o.ContentLayer), PassStage(o.PassStage), PassLevel(o.PassLevel) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> PassStage;
  engine::Ref<engine::GameObject> PassLevel;
  // Taken from the profile when the screen is made, not while it is open.
  std::string GameStartCurrentStage;
  std::int32_t CurrentLv = 0;

  void _BtnPassStage();
  void _BtnPassLevel();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ShowPage(engine::GameObject* page);
};

class PassItem;

// What the two pages share: the rows, the claimable lanes and the claims.
class PassPage : public engine::Component {
 public:
  static constexpr int kStageRows = 20;
  static constexpr float kScrollDelay = 0.5f;  // real seconds
  static constexpr float kScrollSpeed = 5;
  static constexpr const char* kPassSuffix = "_WithPass";

  PassPage() = default;
  PassPage(const PassPage& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        ItemPrefab(o.ItemPrefab),
        Bought(o.Bought),
        scrollRect(o.scrollRect),
        ClaimAllBtn(o.ClaimAllBtn),
        ClaimAllTotal(o.ClaimAllTotal) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> ItemPrefab;
  engine::Ref<engine::GameObject> Bought;
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::ui::Button> ClaimAllBtn;
  engine::Ref<engine::ui::Text> ClaimAllTotal;
  std::vector<std::string> canUpgradeObjs;
  // Key: the row's id (free lane) or id + "_WithPass" (pass lane); in insertion order.
  std::vector<std::pair<std::string, moxa::JSONNode>> ClaimAllPayload;

  virtual void Init() = 0;
  void ScrollToCanUpgradeObj();
  void _Btn_ClaimAll();

  // ---- what a row asks of its page ----
  virtual PassRewardType Kind() const = 0;
  virtual const char* PassItemId() const = 0;
  virtual const char* LaneKey(bool pass) const = 0;
  virtual bool InList(const std::string& id, bool pass) const = 0;
  virtual void RedDot() const = 0;
  bool OwnsPass() const;
  // Whether the mark is reached by what PassMain took from the profile.
  bool Reached(const std::string& id) const;
  // Row found claimable on that lane: listed for claim-all.
  void AddClaimable(const std::string& id, bool pass, const moxa::JSONNode& payload);
  // One lane of one row, judged on the profile at the tap.
  void ClaimLane(std::string id, bool pass, moxa::JSONNode payload);

  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override { Init(); }
  // Whether the profile's lane list holds the id now.
  bool ProfileHas(const std::string& id, bool pass) const;
  void BeginInit();
  PassItem* CreateRow(const std::string& id);
};

class PassStage : public PassPage {
  ENGINE_COMPONENT(PassStage)
 public:
  static inline engine::Ref<PassStage> Instance;
  static constexpr const char* kFreeKey = "PassStageCollected";
  static constexpr const char* kPassKey = "PassStageCollected_WithPass";

  std::vector<std::string> PassStageCollectedList;
  std::vector<std::string> PassStageCollected_WithPass_List;

  void Init() override;
  // Below 0, 0 or above 0 as a is before, the same as or after b: chapter first, then stage;
  // a text that is no mark sorts first.
  static int CompareStageStrings(const std::string& a, const std::string& b);
  // The first mark (1-5, 1-10, 2-5, ...) missing from the list; "1-5" for an empty or full one.
  static std::string FirstUncollected(const std::vector<std::string>& list);
  static std::optional<std::pair<int, int>> ParseMark(std::string_view mark);

  PassRewardType Kind() const override { return PassRewardType::PassStage; }
  const char* PassItemId() const override { return "shopitem_pass_stage"; }
  const char* LaneKey(bool pass) const override { return pass ? kPassKey : kFreeKey; }
  bool InList(const std::string& id, bool pass) const override;
  void RedDot() const override;

 protected:
  void Awake() override { Instance = this; }
};

class PassLevel : public PassPage {
  ENGINE_COMPONENT(PassLevel)
 public:
  static inline engine::Ref<PassLevel> Instance;
  static constexpr const char* kFreeKey = "PassLevelCollected";
  static constexpr const char* kPassKey = "PassLevelCollected_WithPass";

  std::vector<std::int32_t> PassLevelCollectedList;
  std::vector<std::int32_t> PassLevelCollected_WithPass_List;

  void Init() override;
  // The largest L such that 5, 10, ..., L are all in the sorted list; 0 without 5.
  static int LastInRun(const std::vector<std::int32_t>& sorted);

  PassRewardType Kind() const override { return PassRewardType::PassLevel; }
  const char* PassItemId() const override { return "shopitem_pass_level"; }
  const char* LaneKey(bool pass) const override { return pass ? kPassKey : kFreeKey; }
  bool InList(const std::string& id, bool pass) const override;
  void RedDot() const override;

 protected:
  void Awake() override { Instance = this; }
};

class PassItem : public engine::Component {
  ENGINE_COMPONENT(PassItem)
 public:
  PassItem() = default;
  PassItem(const PassItem& o)
      : Component(o),
        Title(o.Title),
        CurrencyIcon(o.CurrencyIcon),
        Amount(o.Amount),
        CurrencyIcon2(o.CurrencyIcon2),
        Amount2(o.Amount2),
        Reward2Locked(o.Reward2Locked),
        RewardCollected(o.RewardCollected),
        Reward2Collected(o.Reward2Collected),
        BtnReward(o.BtnReward),
        BtnReward2(o.BtnReward2) {}

  std::string ItemId;
  PassRewardType passRewardType = PassRewardType::None;
  engine::Ref<engine::ui::Text> Title;
  engine::Ref<engine::ui::Image> CurrencyIcon;
  engine::Ref<engine::ui::Text> Amount;
  engine::Ref<engine::ui::Image> CurrencyIcon2;
  engine::Ref<engine::ui::Text> Amount2;
  engine::Ref<engine::GameObject> Reward2Locked;
  engine::Ref<engine::GameObject> RewardCollected;
  engine::Ref<engine::GameObject> Reward2Collected;
  engine::Ref<engine::ui::Button> BtnReward;
  engine::Ref<engine::ui::Button> BtnReward2;
  moxa::JSONNode Payload = moxa::JSONNode::array();
  engine::Ref<engine::Component> page;

  void Init();
  void _Btn_Reward();
  void _Btn_Reward2();
  // The configuration key of the mark's reward; "" for an id that is no mark.
  static std::string RewardKey(PassRewardType type, const std::string& id);

  bool WantsUpdate() const override { return false; }

 private:
  PassPage* Page() const;
};
