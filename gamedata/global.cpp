/*
 * Ties the scene's component to the shared state and carries out the boot, sign-in, clock and
 * clipboard operations. Awake records the component in State().Instance, through which GameData
 * reaches the gradients; Start then registers the exports and hands the component to the scripts.
 * The remaining operations, apart from Gradient, are static and need no component. Sign-in data is
 * written to State() and the preferences together, so the two stay in step.
 */
#include "gamedata/global.h"

#include "core/lua/host.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/clipboard.h"
#include "engine/preferences.h"
#include "engine/runtime.h"
#include "gamedata/lua_exports.h"

#include <cmath>

// Matches upper-case names exactly. The pointer leads into this component and must not outlive it.
const engine::AssetRef* Global::Gradient(std::string_view grade) const {
  if (grade == "N") return &N;
  if (grade == "C") return &C;
  if (grade == "B") return &B;
  if (grade == "A") return &A;
  if (grade == "S") return &S;
  if (grade == "SS") return &SS;
  if (grade == "SSS") return &SSS;
  return nullptr;
}

void Global::Awake() { State().Instance = this; }

void Global::Start() {
  RegisterGameDataLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
  State().CurrentGameMode = GameMode::Normal;
  State().LastUnloadUnusedAssetsTime = static_cast<float>(engine::Time::realtimeSinceStartup());
  // ShowNotice stays as it is: the first automatic notice clears it.
}

void Global::Init() {
  engine::Log::Info(kInitLog);
  State().isLandingLoaded = true;
  SetResolution();
}

void Global::SetResolution() {
  int width = engine::Application::screenWidth();
  int height = engine::Application::screenHeight();
  if (width > kMaxScreenWidth) {
    // Dividing both sides by one scale keeps the proportions: 1440 x 2960 gives scale 2 and so 720
    // x 1480.
    float scale = static_cast<float>(width) / static_cast<float>(kMaxScreenWidth);
    int scaled = static_cast<int>(static_cast<float>(height) / scale);
    engine::Application::SetResolution(kMaxScreenWidth, scaled, true);
    engine::Log::Infof("<Global.SetResolution> {} x {} -> {} x {}", width, height, kMaxScreenWidth, scaled);
    State().isSetResolution = true;
  }
  engine::Application::SetSleepTimeout(engine::Application::kNeverSleep);
}

void Global::InitDeviceLanguage() {
  std::string system = engine::Application::systemLanguage();
  bool chinese = system == "Chinese" || system == "ChineseSimplified" || system == "ChineseTraditional";
  // These codes are also the column names that GetTrans and GetHeroName read.
  State().Lang = chinese ? "TW" : "EN";
  engine::Log::Infof("<Global.InitDeviceLanguage> system language {}: {}", system, State().Lang);
}

namespace {
const char* ProviderName(moxa::WebAPI::SignInProvider provider) {
  using P = moxa::WebAPI::SignInProvider;
  switch (provider) {
    case P::Apple: return "Apple";
    case P::Facebook: return "Facebook";
    case P::Google: return "Google";
    // None leaves the switch for the shared return below, which also covers values outside the
    // enum.
    case P::None: break;
  }
  return "None";
}
}  // namespace

void Global::SaveLoginInfo(const std::string& email, moxa::WebAPI::SignInProvider provider) {
  State().MyEmail = email;
  State().CurrentSignInProvider = provider;
  engine::Preferences::SetString(kPrefEmail, email);
  engine::Preferences::SetString(kPrefLoginApp, ProviderName(provider));
}

void Global::ClearLoginInfo() {
  State().MyEmail.clear();
  State().CurrentSignInProvider = moxa::WebAPI::SignInProvider::None;
  engine::Preferences::SetString(kPrefEmail, "");
  engine::Preferences::SetString(kPrefLoginApp, "");
}

gamedata::DateTime Global::GetTodayDate() {
  // Floors to whole milliseconds, so the result is never later than the clock's own reading.
  return std::chrono::floor<std::chrono::milliseconds>(engine::Runtime::Get().clock().UtcNow());
}

void Global::CopyToClipboard(const std::string& text) { engine::platform::Clipboard::Instance().SetText(text); }
