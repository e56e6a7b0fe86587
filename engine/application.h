#pragma once
// Facts about the running application and the device, all settable: on this platform they
// come from the command line and the tests rather than from an app store build.
#include <filesystem>
#include <string>

namespace engine {

struct Application {
  // Folder that survives restarts: preferences, config, archive cache.
  static std::filesystem::path persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);
  // Read-only folder shipped with the application (the packed archives).
  static std::filesystem::path packagePath();
  static void SetPackagePath(std::filesystem::path path);

  // "Android", "IPhonePlayer", "LinuxPlayer", ...
  static std::string platform();
  static void SetPlatform(std::string platform);
  static std::string version();
  static void SetVersion(std::string version);
  // The device's language name, e.g. "English", "ChineseTraditional".
  static std::string systemLanguage();
  static void SetSystemLanguage(std::string language);
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string id);
  static bool isEditor();
  static void SetIsEditor(bool editor);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  // Asks the runtime to end after the current frame.
  static void Quit(int exitCode = 0);
};

}  // namespace engine
