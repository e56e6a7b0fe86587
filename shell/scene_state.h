#pragma once
// The states of the boot and sign-in scenes, one numbering for both: the boot scene goes up
// to Ready, the sign-in scene reuses those values and adds its own two.
namespace shell {

enum class SceneState {
  Limbo = 0,
  Startup = 1,
  PatchStart = 2,
  Patching = 3,
  Prelaunch = 4,
  Launching = 5,
  Prelogin = 6,
  LoginStart = 7,
  LoginWait = 8,
  Ready = 9,
  Binding = 10,
  GetBindUID = 11
};

}  // namespace shell
