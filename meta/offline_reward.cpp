/*
 * Works out what the minutes away are worth and pays it a single time. Start builds the popup at
 * once, or hides it and builds once the tutorial overlay is gone; Build limits the minutes and
 * fills Payload, which both buttons later hand to GiveReward. The flags built_ and paid_ keep the
 * order: no payment before Build has run, and none after the first.
 */
#include "meta/offline_reward.h"

#include "core/platform_utils.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "meta/reward_page.h"

#include <algorithm>
#include <cmath>

namespace {
// The routine is started without an owner, so it holds a Ref and also wakes when the popup is
// gone; the second test then keeps show from touching a destroyed object.
engine::Routine ShowAfterTutorial(engine::Ref<OfflineReward> popup, std::function<void()> show) {
  co_await engine::Until([popup] { return !popup || !Global::State().IsToturialShowing; });
  if (popup) show();
}
}  // namespace

void OfflineReward::Start() {
  if (!Global::State().IsToturialShowing) {
    Build();
    return;
  }
  // Hidden until the overlay (and any that follows it) is gone, then shown once.
  gameObject()->SetActive(false);
  engine::Ref<OfflineReward> self(this);
  engine::StartRoutine(nullptr, ShowAfterTutorial(self, [self] {
                         self->gameObject()->SetActive(true);
                         self->Build();
                       }));
}

moxa::JSONNode OfflineReward::Amounts(int minutes, int level, bool doubled) {
  moxa::JSONNode out = moxa::JSONNode::array();
  auto rates =
      gamedata::ParseJson(GameData::GetConfig(std::string_view(kConfig)).value_or(""), {"tbl_config", kConfig});
  if (!rates || !rates->is_array()) {
    engine::Log::Errorf("<OfflineReward> \"{}\" is no list; nothing is paid", kConfig);
    return out;
  }
  for (const moxa::JSONNode& rate : *rates) {
    if (!rate.is_object() || !rate.contains("Currency") || !rate.contains("Amount")) {
      engine::Log::Errorf("<OfflineReward> a rate without a currency or an amount: {}", rate.dump());
      continue;
    }
    const moxa::JSONNode& a = rate["Amount"];
    std::optional<double> perMinute =
        a.is_number()
            ? std::optional<double>(a.get<double>())
            : gamedata::ParseDecimal(a.is_string() ? a.get<std::string>() : a.dump(), {"tbl_config", kConfig});
    // A rate whose text is no decimal is dropped alone; the others still pay.
    if (!perMinute) continue;
    // For 0.5 a minute at level 10 over 61 minutes this is 305, or 610 doubled. Fractions are cut
    // before the doubling, so 1.5 pays 2 when doubled, not 3.
    auto amount = static_cast<std::int64_t>(std::trunc(*perMinute * level * minutes));
    if (amount <= 0) continue;
    if (doubled) amount *= 2;
    out.push_back({{"Currency", rate["Currency"]}, {"Amount", amount}});
  }
  return out;
}

void OfflineReward::Build() {
  if (built_) return;
  built_ = true;
  // 900 becomes 720 and -5 becomes 0; with 0 minutes every amount is 0 and Payload stays empty.
  TotalMinutes = std::clamp(TotalMinutes, 0, kMaxMinutes);
  if (auto* t = TotalMinutesTxt.Get()) {
    moxa::TimeSpan span{std::int64_t{TotalMinutes} * 60 * moxa::TimeSpan::kTicksPerSecond};
    t->SetText(GameData::GetTrans("accumulated_time", GameData::kSystemTexts) + " " +
               GameData::GetCountDownString(span, false, true));
  }
  Payload = Amounts(TotalMinutes, GameData::GetProfile<int>("LV"), GameData::CheckExistingFromId(kDoubleItem));
  for (const moxa::JSONNode& entry : Payload) ShowRewardObj::Create(ShowRewardObj.Get(), ContentLayer.Get(), entry);
}

void OfflineReward::GiveReward(const moxa::JSONNode& payload) {
  moxa::JSONNode granted = meta::GrantJson(payload);
  // A null grant means nothing was given; the page then gets an empty list.
  GameData::ShowRewardPage(granted.is_null() ? moxa::JSONNode::array() : granted, 0);
}

void OfflineReward::_BtnClick() {
  // Paid once, also for a second tap while the popup hides or an advert runs.
  if (paid_ || flow_.InFlight() || !built_) return;
  Global::ButtonClick();
  paid_ = true;
  GiveReward(Payload);
  Global::DestroyMe(gameObject());
}

void OfflineReward::_BtnAdClick() {
  if (paid_ || !built_) return;
  flow_.Tap(gameObject(), nullptr,
            {.adFree = [] { return GameData::CheckExistingFromId(kRemoveAd); },
             .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void OfflineReward::CompleteMethod(bool completed) {
  // An advert closed early pays nothing; the popup stays for another try or the plain collect.
  if (!completed || paid_) return;
  paid_ = true;
  GameData::AddQuestAmount(kQuest, 1);
  // Comes on top of the shop item's doubling already in Payload: 305 becomes 610 without the item,
  // and 1220 with it.
  Payload = Global::JSONMultiplier(Payload, 2);
  GiveReward(Payload);
  Global::DestroyMe(gameObject());
}
