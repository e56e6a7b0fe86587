#pragma once
// The shell's button sounds and its scene change: the click and close sound templates of
// Global (ClickAudioPrefab, CloseAudioPrefab) made at the root of the active scene, where they
// play and remove themselves, and a single-mode scene load that starts 0.3 s of real time
// after the call (so it happens under time scale 0 too). Without a Global or a template
// there is no sound.
#include <string>

namespace shell {

void ButtonClick();
void ButtonClose();
// Records the name as Global's LastOpenScene at once; nothing for an empty name.
void LoadSceneSingle(const std::string& name);

}  // namespace shell
