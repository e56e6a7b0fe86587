#pragma once
// The rewarded-advert flow every screen with an advert button follows. A tap: the click
// sound; without a video the "no_video" toast (1 s) and the cover stays on; otherwise the
// cover goes on and stays on while the advert is in flight (the screen's own cover refresh
// must keep it: InFlight()); ad-free players complete at once without a video; else the
// lobby music stops, the video plays and the music starts again when it ends. The screen's
// completion runs once per tap, with whether it counts as completed, and is dropped (logged)
// when its owner is gone by then.
//
//   flow_.Tap(gameObject(), AdDisabled.Get(), {.adFree = ..., .onEnded = [this](bool done) { ... }});
#include "engine/component.h"
#include "engine/game_object.h"

#include <functional>
#include <memory>

namespace meta {

class RewardedAdFlow {
 public:
  struct Policy {
    std::function<bool()> adFree;   // complete at once, no video
    bool incompleteCounts = false;  // an early close still reaches onEnded (with false)
    std::function<void(bool completed)> onEnded;
  };
  static constexpr const char* kNoVideo = "no_video";

  // False when nothing started (no video, or one already in flight).
  bool Tap(engine::GameObject* owner, engine::GameObject* cover, Policy policy);
  bool InFlight() const { return *inFlight_; }

 private:
  std::shared_ptr<bool> inFlight_ = std::make_shared<bool>(false);
};

}  // namespace meta
