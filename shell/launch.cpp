/*
 * Drives the boot as a state machine stepped from Update. Startup waits for the version gate,
 * PatchStart passes the gate's patch address to the archive manager, and Patching shows progress
 * until the archives are ready. StartupSequence then runs the scripts, binds the hooks, loads the
 * item templates and asks for the login scene. It has to come last because the script modules are
 * read from the patched archives. A failed download can be started again from its box, while a
 * failed script start leaves the machine in Limbo.
 */
#include "shell/launch.h"

#include "core/asset_source.h"
#include "core/documents.h"
#include "core/localizer.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/browser.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/ops_center.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"
#include "shell/msgbox_panel.h"
#include "shell/script_calls.h"
#include "shell/services.h"
#include "shell/sounds.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>

namespace {

std::string Term(const char* key) { return moxa::Localizer::GetLocalizedString(key); }

}  // namespace

Launch::Launch(const Launch& o)
    : Component(o),
      launchMessage(o.launchMessage),
      progressBar(o.progressBar),
      progressText(o.progressText),
      LogoTw(o.LogoTw),
      LogoEn(o.LogoEn) {}

Launch::Launch() = default;
Launch::~Launch() = default;

// A reference left unset in the scene is skipped, so logos, bar and texts are optional.
void Launch::SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (auto* g = obj.Get()) g->SetActive(active);
}

void Launch::Awake() {
  Instance = this;
  engine::Time::SetTimeScale(1);
  const std::string platform = engine::Application::platform();
  // Any platform name but these two counts as a local test, which PatchStart turns into the
  // archive manager's local mode.
  m_localTestMode = platform != "IPhonePlayer" && platform != "Android";
  Global::InitDeviceLanguage();
  moxa::LocalizationTerms::Instance().SetCurrentLanguage(Global::State().Lang);
}

void Launch::Start() {
  const std::string& lang = Global::State().Lang;
  const bool chinese = lang == "TW" || lang == "CN";
  SetActive(LogoTw, chinese);
  SetActive(LogoEn, !chinese);
  if (auto* g = progressText.Get())
    if (auto* text = g->GetComponentInChildren<engine::ui::Text>(true)) text->SetText("");
  Global::Init();

  m_webAPI = &ShellServices::WebAPI();
  if (!m_webAPI->SetDomainURL(Global::State().DomainURL))
    engine::Log::Error("<Launch.Start> the server address is refused (https, or http to a loopback host)");
  m_nexus = &ShellServices::Nexus();

  m_opsCenter = std::make_unique<moxa::OpsCenter>(*m_webAPI);
  m_opsCenter->SetLocalizer([](std::string_view key) { return moxa::Localizer::GetLocalizedString(key); });
  // The handlers hold a Ref and test it, so an event that comes after this component is gone does
  // nothing.
  engine::Ref<Launch> self(this);
  m_opsCenter->OnClientObsolete.Subscribe([self] {
    if (self) self->OnClientObsolete();
  });
  m_opsCenter->OnMaintenanceInProgress.Subscribe([self] {
    if (self) self->OnMaintenanceInProgress();
  });
  engine::Application::SetTargetFrameRate(kFrameRate);
}

// Update returns at once when the gate is gone, so nothing is stepped after this.
void Launch::OnDestroy() { m_opsCenter.reset(); }

void Launch::Update() {
  if (!m_opsCenter) return;
  // At the target of 60 frames a second this polls about six times a second.
  if (engine::Time::frameCount() % kPollFrames == 0) {
    m_opsCenter->Update();
    m_nexus->Update();
  }
  StatusCheck();
}

void Launch::StatusCheck() {
  switch (m_state) {
    case State::Startup:
      SetActive(progressBar, false);
      if (m_opsCenter->Ready()) m_state = State::PatchStart;
      return;
    case State::PatchStart:
      // Address and mode are kept in members because the retry in DownloadFailed passes them to
      // Initialize again.
      patchURI_ = m_opsCenter->PatchURI();
      localMode_ = m_localTestMode || m_opsCenter->IsPreReleaseClient();
      m_nexus->Initialize(patchURI_, localMode_);
      m_state = State::Patching;
      return;
    case State::Patching: Patching(); return;
    default: return;
  }
}

void Launch::Patching() {
  // The state stays Patching during a failure, so this is reached every frame until a retry clears
  // it; downloadBoxShown_ keeps that to one box.
  if (m_nexus->Failed()) return DownloadFailed();
  if (m_nexus->WaitingForConsent()) {
    SetActive(progressBar, false);
    // The player is not asked: consent is given the first time it is wanted.
    if (!m_promptedForConsent) {
      m_promptedForConsent = true;
      ++consents_;
      m_nexus->ConsentToDownload();
    }
  } else if (float progress = m_nexus->Progress(); progress > 0) {
    SetActive(launchMessage, false);
    SetActive(progressBar, true);
    if (auto* g = progressBar.Get())
      if (auto* slider = g->GetComponentInChildren<engine::ui::Slider>(true)) slider->SetValue(progress * 100);
    if (auto* g = progressText.Get())
      if (auto* text = g->GetComponentInChildren<engine::ui::Text>(true))
        text->SetText(fmt::format("{}%", std::lround(progress * 100)));
  }
  // Tested outside the branches above, so archives that are ready without any visible progress
  // still go on.
  if (m_nexus->Ready()) StartupSequence();
}

void Launch::DownloadFailed() {
  if (downloadBoxShown_) return;
  downloadBoxShown_ = true;
  engine::Log::Errorf("<Launch.Patching> the archives could not be had: {}", m_nexus->Error());
  engine::Ref<Launch> self(this);
  MsgboxPanel::Show(
      [self] {
        if (!self) return;
        // Reset before the restart, so that another failure can show its box again.
        self->downloadBoxShown_ = false;
        self->m_nexus->Initialize(self->patchURI_, self->localMode_);
      },
      Term(kDownloadFailedTerm));
}

void Launch::StartupSequence() {
  SetActive(progressText, false);
  SetActive(progressBar, false);
  // StatusCheck does nothing in Limbo. Setting it before the steps that can fail keeps the
  // sequence from running again on the next frame.
  m_state = State::Limbo;

  // The modules come from the archives this manager has just made ready.
  moxa::AssetSource::SetCurrent(m_nexus);
  // A script error arrives as an exception, a Startup that did not run as a false result. Both end
  // in StartupFailed before the hooks are bound or the template source is changed.
  try {
    moxa::Lua::Instance().env.DoString(kStartupChunk, kStartupChunkName);
  } catch (const std::exception& e) {
    return StartupFailed(std::string(kStartupChunk) + " failed: " + e.what());
  }
  if (!ScriptCalls::Startup()) return StartupFailed("the script global Startup did not run");
  game::Bindings::Initialize();
  TraitInit();

  // From now on every template and scene comes from the patched archives.
  engine::Templates::SetSource(moxa::ArchiveDocuments(*m_nexus));
  startupDone_ = true;
  shell::LoadSceneSingle(kLoginScene);
}

void Launch::StartupFailed(const std::string& why) {
  // The log gets the exact reason, the player only the general text.
  engine::Log::Errorf("<Launch.StartupSequence> {}", why);
  startupFailed_ = true;
  MsgboxPanel::Next(Term(kStartupFailedTerm));
}

void Launch::TraitInit() {
  for (const char* table : GameData::kItemTables) GameData::TraitLoad(table);
}

void Launch::OnClientObsolete() {
  // Whatever the answer named; the browser opens web addresses only.
  std::string store = m_opsCenter ? m_opsCenter->StoreURI() : std::string();
  // The address is copied into the callback, so the confirm button works without this component or
  // its gate.
  MsgboxPanel::Show([store] { engine::platform::Browser::Instance().OpenURL(store); }, Term(kNewVersionTerm));
}

void Launch::OnMaintenanceInProgress() { MsgboxPanel::Next(Term(kMaintenanceTerm)); }
