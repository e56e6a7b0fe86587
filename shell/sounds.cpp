/*
 * Plays the button sounds through Global's templates and changes scenes through a short delayed
 * routine.
 */
#include "shell/sounds.h"

#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "gamedata/global.h"

namespace shell {

namespace {

constexpr float kSceneLoadDelay = 0.3f;

// The pointer to member picks the template, so both sounds share one path for a missing Global.
void Play(engine::Ref<engine::GameObject> Global::*sound) {
  Global* global = Global::State().Instance.Get();
  Global::LoadPrefab(global ? (global->*sound).Get() : nullptr, nullptr);
}

// The name is taken by value because the routine outlives the caller's string.
engine::Routine LoadAfterDelay(std::string name) {
  co_await engine::RealSeconds(kSceneLoadDelay);
  engine::Runtime::Get().scenes().LoadScene(name, engine::LoadSceneMode::Single);
}

}  // namespace

void ButtonClick() { Play(&Global::ClickAudioPrefab); }
void ButtonClose() { Play(&Global::CloseAudioPrefab); }

void LoadSceneSingle(const std::string& name) {
  if (name.empty()) return;
  engine::StartRoutine(nullptr, LoadAfterDelay(name));
  Global::State().LastOpenScene = name;
}

}  // namespace shell
