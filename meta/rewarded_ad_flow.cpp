/*
 * Takes one advert tap from its checks to its ending, with a shared in-flight flag as the gate.
 * Tap raises the flag and one closure lowers it, called directly for ad-free players and by the
 * advert's callback for the others.
 */
#include "meta/rewarded_ad_flow.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/platform/adverts.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "shell/toast.h"

namespace meta {

namespace {
void Music(bool on) {
  if (auto* music = LobbyLink::BgAudio()) on ? music->Play() : music->Stop();
}
}  // namespace

bool RewardedAdFlow::Tap(engine::GameObject* owner, engine::GameObject* cover, Policy policy) {
  Global::ButtonClick();
  if (*inFlight_) return false;
  auto& ads = engine::platform::RewardedAds::Instance();
  if (!(policy.adFree && policy.adFree()) && !ads.IsAvailable()) {
    Toast::Show(GameData::GetTrans(kNoVideo, GameData::kSystemTexts), 1);
    if (cover) cover->SetActive(true);
    return false;
  }
  if (cover) cover->SetActive(true);
  *inFlight_ = true;
  // The closure holds the flag and a Ref to the owner, not this, so a late callback does not touch
  // a destroyed flow object.
  auto flag = inFlight_;
  engine::Ref<engine::GameObject> ownerRef(owner);
  auto done = [flag, ownerRef, policy](bool completed, bool video) {
    if (!*flag) return;  // ended once already
    *flag = false;
    // Comes before the owner check, so the music also returns when the screen has closed
    // meanwhile.
    if (video) Music(true);
    if (!ownerRef) {
      engine::Log::Warning("<RewardedAdFlow> the advert ended after its screen closed; nothing is counted");
      return;
    }
    if (!completed && !policy.incompleteCounts) return;
    if (policy.onEnded) policy.onEnded(completed);
  };
  if (policy.adFree && policy.adFree()) {
    done(true, false);
    return true;
  }
  Music(false);
  ads.Show([done](bool completed) { done(completed, true); });
  return true;
}

}  // namespace meta
