/*
 * Plays two kinds of sound: looping or long tracks, kept in a per-track record so the next switch
 * can fade them out, and one-shot cues, which leave nothing behind. An enabled AudibleControl goes
 * through its cues first and its track settings second, both ending in the static Play overloads.
 * The codecs at the end turn its two list entry types to and from JSON.
 */
#include "core/audible.h"

#include "engine/game_object.h"
#include "engine/routine.h"

#include <cfloat>

namespace moxa {

Audible& Audible::Instance() {
  static Audible* instance = new Audible();  // never torn down
  return *instance;
}

// The map makes an empty record the first time a track is asked for, so callers need no null
// check. Map entries don't move, so the reference stays good when another track is added.
Audible::TrackDesc& Audible::GetTrack(Tracks track) { return Instance()._tracks[track]; }

bool Audible::Play(Tracks track, const std::string& soundGroupName) {
  TrackDesc& desc = GetTrack(track);
  if (desc.ActingVariation) {
    // A group that has finished playing doesn't count as the same one: it falls through and is
    // started again.
    if (desc.ActingVariation->group() == soundGroupName && desc.ActingVariation->IsPlaying()) return true;
    desc.ActingVariation->FadeOut(kFadeSeconds);
    desc.ActingVariation.reset();
  }
  while (!desc.SoundStack.empty()) {
    desc.SoundStack.back().Stop();
    desc.SoundStack.pop_back();
  }
  engine::SoundPlay play = engine::SoundGroups::Play(soundGroupName);
  // The old sound is already fading by now, so a group that can't play leaves the track empty
  // rather than returning to the old one.
  if (!play.played) return false;
  desc.ActingVariation = play.variation;
  return true;
}

void Audible::Stop(Tracks track) {
  TrackDesc& desc = GetTrack(track);
  if (!desc.ActingVariation) return;
  desc.ActingVariation->FadeOut(kFadeSeconds);
  desc.ActingVariation.reset();
}

void Audible::Play(const std::string& soundGroupName, const engine::Transform& at) {
  engine::SoundGroups::PlayAt(soundGroupName, at);
}

namespace {
// The group name is taken by value because the coroutine outlives the call that started it; a
// reference could dangle by the time the wait ends.
engine::Routine DelayedCue(engine::Ref<engine::Transform> at, float delay, std::string group) {
  co_await engine::Seconds(delay);
  // The object may have been destroyed during the wait, in which case the cue is dropped.
  if (at) Audible::Play(group, *at);
}
}  // namespace

void AudibleControl::ProcessForPlay() {
  for (const auto& action : Actions) {
    // A delay of zero or less plays within this call, while 0.5 goes through a routine and plays
    // half a second later.
    if (action.Delay > FLT_MIN) {
      engine::StartRoutine(
          this, DelayedCue(engine::Ref<engine::Transform>(transform()), action.Delay, action.SoundGroupName));
    } else if (transform()) {
      Audible::Play(action.SoundGroupName, *transform());
    }
  }
  for (const auto& setting : Tracks) {
    if (!setting.SoundGroupName.empty())
      Audible::Play(setting.Track, setting.SoundGroupName);
    else
      Audible::Stop(setting.Track);
  }
}

}  // namespace moxa

namespace engine {

bool FieldCodec<moxa::AudibleControl::AudibleAction>::Read(const Json& j, moxa::AudibleControl::AudibleAction& v,
                                                           CodecContext& ctx) {
  // Members left out of the JSON keep the value v came with, and an unknown member fails the read.
  // Members read before a failure have already been written to v.
  if (!j.is_object()) return ctx.Fail("expected an object {\"Delay\", \"SoundGroupName\"}");
  for (auto& [k, value] : j.items()) {
    if (k == "Delay") {
      if (!FieldCodec<float>::Read(value, v.Delay, ctx)) return ctx.Fail("Delay: " + ctx.error);
    } else if (k == "SoundGroupName") {
      if (!FieldCodec<std::string>::Read(value, v.SoundGroupName, ctx)) return ctx.Fail("SoundGroupName: " + ctx.error);
    } else {
      return ctx.Fail("unknown member '" + k + "'");
    }
  }
  return true;
}

Json FieldCodec<moxa::AudibleControl::AudibleAction>::Write(const moxa::AudibleControl::AudibleAction& v,
                                                            CodecContext&) {
  return Json{{"Delay", v.Delay}, {"SoundGroupName", v.SoundGroupName}};
}

bool FieldCodec<moxa::AudibleControl::TrackSetting>::Read(const Json& j, moxa::AudibleControl::TrackSetting& v,
                                                          CodecContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected an object {\"Track\", \"SoundGroupName\"}");
  for (auto& [k, value] : j.items()) {
    if (k == "Track") {
      if (!FieldCodec<moxa::Audible::Tracks>::Read(value, v.Track, ctx)) return ctx.Fail("Track: " + ctx.error);
    } else if (k == "SoundGroupName") {
      if (!FieldCodec<std::string>::Read(value, v.SoundGroupName, ctx)) return ctx.Fail("SoundGroupName: " + ctx.error);
    } else {
      return ctx.Fail("unknown member '" + k + "'");
    }
  }
  return true;
}

// The track goes through its own codec, the same one Read uses, so both directions agree on its
// form.
Json FieldCodec<moxa::AudibleControl::TrackSetting>::Write(const moxa::AudibleControl::TrackSetting& v,
                                                           CodecContext& ctx) {
  return Json{{"Track", FieldCodec<moxa::Audible::Tracks>::Write(v.Track, ctx)}, {"SoundGroupName", v.SoundGroupName}};
}

}  // namespace engine
