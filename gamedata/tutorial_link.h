#pragma once
// The tutorial overlays as the game data reaches them: every overlay object carries the tag
// "TutorialLayer" and the app shell's TutorialLayer component, whose flags say whether a
// button press may end it and whose DestroyMe ends it. The shell registers the link; tests
// register a recorder. Without one no overlay is recognised (nothing is ended) and the name
// an overlay was shown under is dropped with a log line.
//
//   TutorialLayers::Register(std::make_shared<MyLayers>());
#include "engine/log.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class GameObject;
}

class TutorialLayers {
 public:
  struct Flags {
    bool CanDestroy = false;
    bool TapToClose = false;
    bool MarkDestroy = false;
  };

  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The flags of the object's TutorialLayer; nothing when it has none.
    virtual std::optional<Flags> FlagsOf(engine::GameObject* overlay) = 0;
    // TutorialLayer.DestroyMe: ends the overlay (and shows the next one, when it has one).
    virtual void DestroyMe(engine::GameObject* overlay) = 0;
    // TutorialLayer.IndexId: the template the overlay was made from.
    virtual void SetIndexId(engine::GameObject* overlay, const std::string& indexId) = 0;
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered() { return Slot() != nullptr; }

  static std::optional<Flags> FlagsOf(engine::GameObject* overlay) {
    auto p = Slot();
    return p ? p->FlagsOf(overlay) : std::nullopt;
  }
  static void DestroyMe(engine::GameObject* overlay) {
    if (auto p = Slot()) p->DestroyMe(overlay);
  }
  static void SetIndexId(engine::GameObject* overlay, const std::string& indexId) {
    if (auto p = Slot())
      p->SetIndexId(overlay, indexId);
    else
      engine::Log::Warningf("<TutorialLayers.SetIndexId> no tutorial layers are registered; {} is not named", indexId);
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
};
