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
  // The store build number that goes with the version (1 until set).
  static int versionCode();
  static void SetVersionCode(int code);
  // The device's language name, e.g. "English", "ChineseTraditional".
  static std::string systemLanguage();
  static void SetSystemLanguage(std::string language);
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string id);
  static bool isEditor();
  static void SetIsEditor(bool editor);
  // The developer configuration (moxa-client --developer): free grants and the test screens.
  // Off unless set.
  static bool developerMode();
  static void SetDeveloperMode(bool on);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  // The screen in pixels: the size the UI lays out in (engine::ui::ScreenSize). 1080 by 1920
  // until a resolution is set.
  static int screenWidth();
  static int screenHeight();
  static bool fullScreen();
  // Sizes below 1 pixel are refused (logged) and change nothing.
  static void SetResolution(int width, int height, bool fullScreen);
  // Seconds of inactivity before the screen dims; kNeverSleep keeps it on.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;
  static int sleepTimeout();
  static void SetSleepTimeout(int timeout);
  // The index of the active quality level (0 the highest); negative values are refused.
  static int qualityLevel();
  static void SetQualityLevel(int level);

  // Asks the runtime to end after the current frame.
  static void Quit(int exitCode = 0);
};

}  // namespace engine
