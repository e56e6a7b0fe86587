#pragma once
// The lobby as the game data reaches it: the canvases that popups, panels and overlays go on,
// the background-music source and the header. The app shell registers the lobby's link when
// the lobby starts and drops it when it goes; tests register their own. Without one there is
// no canvas (null), no music source and no header to redraw.
//
//   LobbyLink::Register(std::make_shared<MyLobby>());
#include <memory>

namespace engine {
class AudioSource;
class GameObject;
}  // namespace engine

class LobbyLink {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The lobby's top canvas (Lobby.Instance.CanvasTop); null while there is none.
    virtual engine::GameObject* CanvasTop() = 0;
    // The second top canvas, shown and hidden with the first (Lobby.Instance.CanvasTopDownFixed).
    virtual engine::GameObject* CanvasTopDownFixed() { return nullptr; }
    // The source of the background music (Lobby.Instance.BgAudio).
    virtual engine::AudioSource* BgAudio() { return nullptr; }
    // Redraws the lobby header (Header.Instance.UpdateHeaderNumber).
    virtual void UpdateHeaderNumber() {}
  };

  // nullptr unregisters. Main thread only.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered() { return Slot() != nullptr; }
  static engine::GameObject* CanvasTop() {
    auto p = Slot();
    return p ? p->CanvasTop() : nullptr;
  }
  static engine::GameObject* CanvasTopDownFixed() {
    auto p = Slot();
    return p ? p->CanvasTopDownFixed() : nullptr;
  }
  static engine::AudioSource* BgAudio() {
    auto p = Slot();
    return p ? p->BgAudio() : nullptr;
  }
  static void UpdateHeaderNumber() {
    if (auto p = Slot()) p->UpdateHeaderNumber();
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
};
