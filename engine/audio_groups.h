#pragma once
// Named sound groups: each holds variations (clips with their own volume and pitch) and
// picks one per play, at random or in turn. A play hands back the playing variation, which
// can be stopped or faded. Groups come from code or from JSON documents of the content pack:
//
//   { "clips":  [ {"name": "ui_click_01", "length": 0.2} ],
//     "groups": [ {"name": "Click", "pick": "random", "volume": 1, "loop": false,
//                  "variations": [ {"clip": "ui_click_01", "name": "a", "volume": 0.8, "pitch": 1} ]} ] }
//
// "pick" is "random" (the default) or "sequential"; a variation is named after its clip
// unless it has a "name". Clips listed under "clips" are registered with AudioClips.
#include "engine/audio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Transform;

enum class VariationPick { Random, Sequential };

struct SoundVariation {
  std::string name;
  std::string clip;
  float volume = 1;
  float pitch = 1;
};

struct SoundGroup {
  std::string name;
  std::vector<SoundVariation> variations;
  VariationPick pick = VariationPick::Random;
  float volume = 1;
  bool loop = false;
};

// One playing variation of a group; inert once it has stopped.
class SoundHandle {
 public:
  SoundHandle() = default;
  explicit SoundHandle(VoiceId voice, std::string group, std::string variation)
      : voice_(voice), group_(std::move(group)), variation_(std::move(variation)) {}
  VoiceId voice() const { return voice_; }
  const std::string& group() const { return group_; }
  const std::string& variation() const { return variation_; }
  bool IsPlaying() const { return Audio::IsPlaying(voice_); }
  void Stop() const { Audio::Stop(voice_); }
  // Fades to silence over real seconds, then stops.
  void FadeOut(float seconds) const { Audio::Fade(voice_, 0, seconds, true); }
  void FadeTo(float level, float seconds) const { Audio::Fade(voice_, level, seconds, false); }

 private:
  VoiceId voice_ = 0;
  std::string group_, variation_;
};

struct SoundPlay {
  bool played = false;
  SoundHandle variation;
};

class SoundGroups {
 public:
  // Adds or replaces a group; refused (logged) without a name or variations.
  static bool Add(SoundGroup group);
  // Adds every group of a document; nothing is added when it is malformed.
  static bool Load(std::string_view json, std::string& error);
  static const SoundGroup* Find(std::string_view name);
  static void Clear();
  // Random picks draw from this seed from now on.
  static void Seed(std::uint32_t seed);

  // Plays one variation. Not played (logged) for an unknown group or a variation whose clip
  // is unknown. fadeIn: real seconds from silence.
  static SoundPlay Play(std::string_view group, float volume = 1, float pitch = 1, float delay = 0, float fadeIn = 0);
  // Once, at a point in the world.
  static SoundPlay PlayAt(std::string_view group, Vector3 position, float volume = 1, float pitch = 1);
  static SoundPlay PlayAt(std::string_view group, const Transform& at, float volume = 1, float pitch = 1);
  // Every playing variation of the group.
  static void Stop(std::string_view group);
  static void FadeOut(std::string_view group, float seconds);
  static bool IsPlaying(std::string_view group);
  static int PlayingCount(std::string_view group);
  // Applies to what plays now and later.
  static void SetGroupVolume(std::string_view group, float volume);
};

}  // namespace engine
