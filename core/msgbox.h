#pragma once
// The app shell's message box as the code below the shell calls it. The shell registers its
// box at start-up; until one is registered a call is logged (without its text, which may name
// the player) and dropped, and an action given with it never runs.
//
//   Msgbox::Register(std::make_shared<MyBox>());   // the app shell; tests register a recorder
//   Msgbox::Next(text);
#include "engine/log.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class Msgbox {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // A box showing the text with only its confirm button; calls nothing back.
    virtual void Show(const std::string& text) = 0;
    // A modal box showing the text with only its confirm button; pressing it runs the action
    // (when there is one) and closes the box.
    virtual void Show(std::function<void()> action, const std::string& text) = 0;
    // A box showing the text without buttons, closed by a tap anywhere on its background.
    virtual void Next(const std::string& text) = 0;
    // A box with its confirm and cancel buttons; confirming runs the action (when there is
    // one), either button closes the box. A presenter without one shows the confirm form.
    virtual void Confirm(std::function<void()> action, const std::string& text) { Show(std::move(action), text); }
    // A box without buttons whose background runs the action at every tap (the box stays);
    // without an action nothing closes it. A presenter without one shows the plain form.
    virtual void Next(std::function<void()> action, const std::string& text) {
      (void)action;
      Next(text);
    }
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered() { return Slot() != nullptr; }

  static void Show(std::string_view text) {
    if (auto p = Slot())
      p->Show(std::string(text));
    else
      Dropped("Show");
  }
  static void Show(std::function<void()> action, std::string_view text) {
    if (auto p = Slot())
      p->Show(std::move(action), std::string(text));
    else
      Dropped("Show");
  }
  static void Next(std::string_view text) {
    if (auto p = Slot())
      p->Next(std::string(text));
    else
      Dropped("Next");
  }
  static void Confirm(std::function<void()> action, std::string_view text) {
    if (auto p = Slot())
      p->Confirm(std::move(action), std::string(text));
    else
      Dropped("Confirm");
  }
  static void Next(std::function<void()> action, std::string_view text) {
    if (auto p = Slot())
      p->Next(std::move(action), std::string(text));
    else
      Dropped("Next");
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
  static void Dropped(const char* operation) {
    engine::Log::Warningf("<Msgbox.{}> no message box is registered; the message was dropped", operation);
  }
};
