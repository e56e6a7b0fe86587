#include "engine/application.h"

#include "engine/runtime.h"

namespace engine {
namespace {
struct State {
  std::filesystem::path data = std::filesystem::temp_directory_path() / "moxa-data";
  std::filesystem::path package = "package";
  std::string platform = "LinuxPlayer";
  std::string version = "1.0.0";
  std::string language = "English";
  std::string device = "linux-device";
  bool editor = false;
};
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
std::string Application::systemLanguage() { return state().language; }
void Application::SetSystemLanguage(std::string l) { state().language = std::move(l); }
std::string Application::deviceUniqueIdentifier() { return state().device; }
void Application::SetDeviceUniqueIdentifier(std::string id) { state().device = std::move(id); }
bool Application::isEditor() { return state().editor; }
void Application::SetIsEditor(bool e) { state().editor = e; }
int Application::targetFrameRate() { return Runtime::Get().targetFrameRate(); }
void Application::SetTargetFrameRate(int fps) { Runtime::Get().SetTargetFrameRate(fps); }
void Application::Quit(int exitCode) { Runtime::Get().Quit(exitCode); }

}  // namespace engine
