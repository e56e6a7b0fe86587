#pragma once
// The lobby as the game data reaches it: the canvas that popups, panels and overlays go on.
// The app shell registers the lobby's link when the lobby starts and drops it when it goes;
// tests register their own. Without one there is no canvas (null).
//
//   LobbyLink::Register(std::make_shared<MyLobby>());
#include <memory>

namespace engine {
class GameObject;
}

class LobbyLink {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The lobby's top canvas (Lobby.Instance.CanvasTop); null while there is none.
    virtual engine::GameObject* CanvasTop() = 0;
  };

  // nullptr unregisters. Main thread only.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static engine::GameObject* CanvasTop() {
    auto p = Slot();
    return p ? p->CanvasTop() : nullptr;
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
};
