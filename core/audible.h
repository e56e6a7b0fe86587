#pragma once
// MOXA.Audible: background sound in two tracks (ambience and music), each playing at most one
// sound group, switched with a fade-out of the previous one; and one-shot positional sounds.
// AudibleControl declares an object's sound: when enabled it starts its cues (each after its
// own delay in game time) and sets the tracks.
#include "engine/audio_groups.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/transform.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moxa {

class Audible {
 public:
  enum class Tracks { Ambience = 0, Music = 1 };
  struct TrackDesc {
    std::optional<engine::SoundHandle> ActingVariation;
    std::vector<engine::SoundHandle> SoundStack;  // stopped whenever the track changes
  };
  static constexpr float kFadeSeconds = 1;

  // Made on first use; lives for the process.
  static Audible& Instance();

  // Switches the track to the group; true when it plays. The same group keeps playing.
  static bool Play(Tracks track, const std::string& soundGroupName);
  static void Stop(Tracks track);
  // Once at the transform, full volume; nothing kept.
  static void Play(const std::string& soundGroupName, const engine::Transform& at);
  static TrackDesc& GetTrack(Tracks track);

 private:
  Audible() = default;
  std::map<Tracks, TrackDesc> _tracks;
};

class AudibleControl : public engine::Component {
  ENGINE_COMPONENT(AudibleControl)
 public:
  struct AudibleAction {
    float Delay = 0;
    std::string SoundGroupName;
  };
  struct TrackSetting {
    Audible::Tracks Track = Audible::Tracks::Ambience;
    std::string SoundGroupName;  // empty: silence
  };
  std::vector<AudibleAction> Actions;
  std::vector<TrackSetting> Tracks;

  bool WantsUpdate() const override { return false; }
  void ProcessForPlay();

 protected:
  void OnEnable() override { ProcessForPlay(); }
};

}  // namespace moxa

namespace engine {
template <>
struct FieldCodec<moxa::AudibleControl::AudibleAction> {
  static constexpr FieldKind kKind = FieldKind::Other;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "AudibleAction"; }
  static bool Read(const Json& j, moxa::AudibleControl::AudibleAction& v, CodecContext& ctx);
  static Json Write(const moxa::AudibleControl::AudibleAction& v, CodecContext&);
  static void Remap(moxa::AudibleControl::AudibleAction&, const CloneMap&) {}
};
template <>
struct FieldCodec<moxa::AudibleControl::TrackSetting> {
  static constexpr FieldKind kKind = FieldKind::Other;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "TrackSetting"; }
  static bool Read(const Json& j, moxa::AudibleControl::TrackSetting& v, CodecContext& ctx);
  static Json Write(const moxa::AudibleControl::TrackSetting& v, CodecContext&);
  static void Remap(moxa::AudibleControl::TrackSetting&, const CloneMap&) {}
};
}  // namespace engine
