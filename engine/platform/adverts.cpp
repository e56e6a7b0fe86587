/*
 * Keeps one process-wide advert service, made on first use, and simulates an advert with a timer
 * that reports back through the caller's callback.
 */
#include "engine/platform/adverts.h"

#include "engine/routine.h"

namespace engine::platform {

namespace {
std::shared_ptr<RewardedAds>& Slot() {
  static auto* slot = new std::shared_ptr<RewardedAds>();  // lives for the whole process
  return *slot;
}
}  // namespace

RewardedAds& RewardedAds::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_shared<LocalRewardedAds>();
  return *slot;
}

// Drops the slot's share of the previous object, so a reference from Instance() stays valid only
// while another owner holds it.
void RewardedAds::SetInstance(std::shared_ptr<RewardedAds> ads) { Slot() = std::move(ads); }

void LocalRewardedAds::Initialize() { ++initializeCount_; }

void LocalRewardedAds::Show(std::function<void(bool completed)> onEnded) {
  bool available = IsAvailable();
  if (available) ++shown_;
  // Fixed here, so a later SetCompletes doesn't change an advert already running.
  bool completed = available && completes_;
  Invoke(
      nullptr, available ? duration_ : 0,
      [onEnded = std::move(onEnded), completed] {
        if (onEnded) onEnded(completed);
      },
      /*realTime=*/true);
}

}  // namespace engine::platform
