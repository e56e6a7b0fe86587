#pragma once
// Rewarded video adverts. On this platform LocalRewardedAds stands in for the advert service:
// once initialised an advert is available (a setting), and a shown advert ends, completed or
// failed (a setting), after a delay of real time.
//
//   auto& ads = engine::platform::RewardedAds::Instance();
//   if (ads.IsAvailable()) ads.Show([](bool completed) { if (completed) Grant(); });
#include <functional>
#include <memory>

namespace engine::platform {

class RewardedAds {
 public:
  virtual ~RewardedAds() = default;
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsAvailable() const = 0;
  // The callback runs on the main thread when the advert ended: true when watched to the end.
  // Without an available advert it runs in a later frame with false.
  virtual void Show(std::function<void(bool completed)> onEnded) = 0;

  // The one set with SetInstance, else a LocalRewardedAds made on first use.
  static RewardedAds& Instance();
  // nullptr goes back to the local one. Main thread only.
  static void SetInstance(std::shared_ptr<RewardedAds> ads);
};

class LocalRewardedAds final : public RewardedAds {
 public:
  static constexpr float kDefaultDuration = 1;

  void Initialize() override;
  bool IsInitialized() const override { return initializeCount_ > 0; }
  bool IsAvailable() const override { return IsInitialized() && available_; }
  void Show(std::function<void(bool completed)> onEnded) override;

  void SetAvailable(bool available) { available_ = available; }
  void SetCompletes(bool completes) { completes_ = completes; }
  // Seconds of real time a shown advert runs.
  void SetDuration(float seconds) { duration_ = seconds; }
  int InitializeCount() const { return initializeCount_; }
  int ShownCount() const { return shown_; }

 private:
  bool available_ = true;
  bool completes_ = true;
  float duration_ = kDefaultDuration;
  int initializeCount_ = 0;
  int shown_ = 0;
};

}  // namespace engine::platform
