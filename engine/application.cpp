/*
 * Keeps the process-wide settings behind Application's static getters and setters in one shared
 * State object that starts with usable defaults. The plain settings are copied in and out of it.
 * The frame rate and the quit request go to the Runtime and the screen size goes to the UI module,
 * so those values live there and have no second copy here. Nothing locks the State, so callers on
 * different threads must order their own calls.
 */
#include "engine/application.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/types.h"

namespace engine {
namespace {
struct State {
  std::filesystem::path data = std::filesystem::temp_directory_path() / "moxa-data";
  std::filesystem::path package = "package";
  std::string platform = "LinuxPlayer";
  std::string version = "1.0.0";
  int versionCode = 1;
  std::string language = "English";
  std::string device = "linux-device";
  bool editor = false;
  bool developer = false;
  bool fullScreen = true;
  int sleepTimeout = Application::kSystemSetting;
  int qualityLevel = 0;
};
// Built on the first call, so code that runs during static initialisation in another source file
// can already read or set values. The reference stays the same for the life of the process.
State& state() {
  static State s;
  return s;
}
}  // namespace

std::filesystem::path Application::persistentDataPath() { return state().data; }
void Application::SetPersistentDataPath(std::filesystem::path p) { state().data = std::move(p); }
std::filesystem::path Application::packagePath() { return state().package; }
void Application::SetPackagePath(std::filesystem::path p) { state().package = std::move(p); }
std::string Application::platform() { return state().platform; }
void Application::SetPlatform(std::string p) { state().platform = std::move(p); }
std::string Application::version() { return state().version; }
void Application::SetVersion(std::string v) { state().version = std::move(v); }
int Application::versionCode() { return state().versionCode; }
void Application::SetVersionCode(int code) { state().versionCode = code; }
std::string Application::systemLanguage() { return state().language; }
void Application::SetSystemLanguage(std::string l) { state().language = std::move(l); }
std::string Application::deviceUniqueIdentifier() { return state().device; }
void Application::SetDeviceUniqueIdentifier(std::string id) { state().device = std::move(id); }
bool Application::isEditor() { return state().editor; }
void Application::SetIsEditor(bool e) { state().editor = e; }
bool Application::developerMode() { return state().developer; }
void Application::SetDeveloperMode(bool on) { state().developer = on; }
int Application::targetFrameRate() { return Runtime::Get().targetFrameRate(); }
void Application::SetTargetFrameRate(int fps) { Runtime::Get().SetTargetFrameRate(fps); }
// The UI holds the size as floating point and the cast drops a fraction, so 1080.9 would read as
// 1080.
int Application::screenWidth() { return static_cast<int>(ui::ScreenSize().x); }
int Application::screenHeight() { return static_cast<int>(ui::ScreenSize().y); }
bool Application::fullScreen() { return state().fullScreen; }
void Application::SetResolution(int width, int height, bool fullScreen) {
  // Tested before either write, so a refused size such as 0 by 720 leaves the full-screen flag as
  // it was too.
  if (width < 1 || height < 1) {
    Log::Errorf("<Application.SetResolution> {} by {} is no screen size", width, height);
    return;
  }
  ui::SetScreenSize(Vector2(static_cast<float>(width), static_cast<float>(height)));
  state().fullScreen = fullScreen;
}
int Application::sleepTimeout() { return state().sleepTimeout; }
void Application::SetSleepTimeout(int timeout) { state().sleepTimeout = timeout; }
int Application::qualityLevel() { return state().qualityLevel; }
void Application::SetQualityLevel(int level) {
  // A refused level leaves the previous one active.
  if (level < 0) {
    Log::Errorf("<Application.SetQualityLevel> {} is no quality level", level);
    return;
  }
  state().qualityLevel = level;
}
void Application::Quit(int exitCode) { Runtime::Get().Quit(exitCode); }

}  // namespace engine
