#pragma once
// The lobby's header: the player's portrait, name, account level with its experience bar,
// diamonds and gold. It redraws on the wallet's "LobbyHeader"/"Reload" signal while it is
// active, asks for the news on its first frame and processes them on "News"/"Ready", and
// opens the notice board once per process, half a second of real time after the first
// "News"/"NoticeReady". Screens that change the profile or the wallet call
// UpdateHeaderNumber through Instance.
#include "engine/component.h"
#include "engine/ui/signals.h"

#include <array>
#include <memory>
#include <optional>

namespace engine::ui {
class Image;
class Slider;
class Text;
class Toggle;
}  // namespace engine::ui

class Header : public engine::Component {
  ENGINE_COMPONENT(Header)
 public:
  static constexpr const char* kNewsCategory = "News";
  static constexpr const char* kReadyName = "Ready";
  static constexpr const char* kNoticeReadyName = "NoticeReady";
  static constexpr float kNoticeDelay = 0.5f;  // real seconds
  static constexpr const char* kLevelPrefix = "Lv ";

  static inline engine::Ref<Header> Instance;

  Header() = default;
  // A copy has the scene fields only.
  Header(const Header& o);
  ~Header() override;

  // ---- set in the scene ----
  engine::Ref<engine::ui::Slider> SliderExp;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> LvTxt, Username, Diamond, Gold;
  engine::Ref<engine::ui::Toggle> UITabShopMenu;

  void UpdateHeaderNumber();
  void ProcessSignal(const engine::ui::Signal& signal);
  void _BtnStarReward();
  void _BtnDiamondShop();
  void _BtnGoldShop();

  // Whether the receiver is connected to its streams (the header is active).
  bool Listening() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OpenShop();

  std::unique_ptr<engine::ui::SignalReceiver> Receiver;
  std::array<std::optional<engine::ui::SignalStream>, 3> streams_;  // Stream1 .. Stream3
  bool stopped_ = false;
};
