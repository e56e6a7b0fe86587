#pragma once
// The boot scene's controller (scene "Launch"): from a cold start to the rule scripts running,
// the rule hooks bound and the item templates loaded, then on to scene "Login". It asks the
// version gate whether this client may play, lets the archive manager patch, and runs the
// start-up sequence once the archives are ready. The gate and the archive manager are
// stepped every tenth frame; the state is checked every frame.
//
// Where start-up stops, a message box says why: an obsolete client (its confirm opens the
// store page), maintenance, a failed version request (the gate's own box), archives that
// cannot be had (its confirm starts the archive manager again) and scripts that do not start.
#include "engine/component.h"
#include "engine/game_object.h"

#include <array>
#include <memory>
#include <string>

namespace moxa {
class Nexus;
class OpsCenter;
class WebAPI;
}  // namespace moxa

class Launch : public engine::Component {
  ENGINE_COMPONENT(Launch)
 public:
  // Shared in value with Login's states.
  enum class State {
    Limbo = 0,
    Startup = 1,
    PatchStart = 2,
    Patching = 3,
    Prelaunch = 4,
    Launching = 5,
    Prelogin = 6,
    LoginStart = 7,
    LoginWait = 8,
    Ready = 9
  };

  static constexpr const char* kLoginScene = "Login";
  static constexpr const char* kStartupChunk = "require('startup')";
  static constexpr const char* kStartupChunkName = "chunk";
  static constexpr int kPollFrames = 10;
  static constexpr int kFrameRate = 60;
  // Terms of the package's term sheet.
  static constexpr const char* kNewVersionTerm = "NewVersionAvailable";
  static constexpr const char* kMaintenanceTerm = "MaintenanceInProgress";
  static constexpr const char* kDownloadFailedTerm = "DownloadFailed";
  static constexpr const char* kStartupFailedTerm = "StartupFailed";

  static inline engine::Ref<Launch> Instance;

  Launch();
  // A copy has the scene fields only.
  Launch(const Launch& o);
  ~Launch() override;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> launchMessage;
  engine::Ref<engine::GameObject> progressBar;  // carries a slider 0..100
  engine::Ref<engine::GameObject> progressText;
  engine::Ref<engine::GameObject> LogoTw;
  engine::Ref<engine::GameObject> LogoEn;

  // The version gate's events.
  void OnClientObsolete();
  void OnMaintenanceInProgress();
  // The item templates of the eleven item tables.
  void TraitInit();

  State state() const { return m_state; }
  const moxa::OpsCenter* opsCenter() const { return m_opsCenter.get(); }
  bool localTestMode() const { return m_localTestMode; }
  // How often download consent was given (once at most).
  int consentsGiven() const { return consents_; }
  // Set when the start-up sequence stopped on a script that did not start.
  bool startupFailed() const { return startupFailed_; }
  // The start-up sequence ran through and "Login" is on its way.
  bool startupDone() const { return startupDone_; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void StatusCheck();
  void Patching();
  void StartupSequence();
  void StartupFailed(const std::string& why);
  void DownloadFailed();
  void SetActive(const engine::Ref<engine::GameObject>& obj, bool active);

  moxa::WebAPI* m_webAPI = nullptr;
  moxa::Nexus* m_nexus = nullptr;
  std::unique_ptr<moxa::OpsCenter> m_opsCenter;
  bool m_localTestMode = false;
  State m_state = State::Startup;
  bool m_promptedForConsent = false;
  std::string patchURI_;
  bool localMode_ = false;
  bool downloadBoxShown_ = false;
  bool startupFailed_ = false;
  bool startupDone_ = false;
  int consents_ = 0;
};
