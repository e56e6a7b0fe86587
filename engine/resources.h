#pragma once
// The application's built-in resources: templates and audio clips shipped with the client
// itself (not in the downloaded archives), under one root folder, looked up by a relative
// path without extension ("FX/Hit", "Music/Lobby"):
//
//   <root>/FX/Hit.json              a template document (engine/template.h)
//   <root>/Music/Lobby/theme.clip   an audio clip: {"length": seconds}; registered with
//                                   AudioClips as "Music/Lobby/theme"
//
// Paths come from scripts, so every lookup stays inside the root: an empty or absolute path,
// one with "." or ".." parts, a backslash or a drive colon is refused with a log line, and so
// is a file that resolves outside the root. Without a root nothing is found. Main thread only.
#include "engine/audio.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class Resources {
 public:
  // Forgets the cached templates.
  static void SetRoot(std::filesystem::path root);
  static const std::filesystem::path& root();

  // The cached prototype of the template (a detached object that receives no callbacks),
  // built on first use; null, logged, when the path is refused, missing or not a valid template.
  static GameObject* Load(std::string_view path);
  // Every clip of the folder, in name order; empty (the refusal logged) when there is none.
  static std::vector<std::shared_ptr<const AudioClip>> LoadAllAudioClips(std::string_view folder);
  // The one clip at the path, registered as that name; null when there is none. The
  // application hands this to AudioClips::SetLoader, so templates name clips by path.
  static std::shared_ptr<const AudioClip> LoadAudioClip(std::string_view path);

  // Drops the cached templates (their copies stay); counts the sweeps.
  static void UnloadUnusedAssets();
  static int unloadCount();
};

}  // namespace engine
