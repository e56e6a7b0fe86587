#pragma once
// Where the support list hands the hero the player picked: the friend screen above registers
// its target when it opens and drops it when it goes. Without one the pick is logged and the
// list closes.
//
//   HeroPickTarget::Register(std::make_shared<MyFriendBar>());
#include <memory>
#include <string>

class HeroPickTarget {
 public:
  virtual ~HeroPickTarget() = default;
  // The friend screen shows the picked hero (FriendApplyBar.UpdateHeroIcon).
  virtual void UpdateHeroIcon(const std::string& heroId) = 0;

  // nullptr unregisters. Main thread only.
  static void Register(std::shared_ptr<HeroPickTarget> target) { Slot() = std::move(target); }
  static std::shared_ptr<HeroPickTarget> Current() { return Slot(); }

 private:
  static std::shared_ptr<HeroPickTarget>& Slot() {
    static auto* slot = new std::shared_ptr<HeroPickTarget>();  // lives for the whole process
    return *slot;
  }
};
