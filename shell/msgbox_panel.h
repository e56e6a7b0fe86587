#pragma once
// The modal message box: the component at the root of the template "Msgbox" (reflected under
// that name), with a text, a Yes button, a No button and a full-screen background (`Alpha`).
// Five openers make a new box from Global's MsgboxPrefab at the root of the active scene (the
// template carries its own canvas); boxes stack, and Instance names the newest one (null
// once it is destroyed). What each form keeps:
//
//   Confirm(action, text)  Yes and No; Yes runs the action (also none) and closes, No closes
//   Show(action, text)     Yes only; Yes runs the action when there is one and closes
//   Show(text)             Yes only; Yes closes
//   Next(action, text)     no buttons; each background tap runs the action, the box stays;
//                          without an action the background is disabled and nothing closes it
//   Next(text)             no buttons; a background tap closes the box
//
// The button labels are the texts of "confirm" and "cancel" in "loca_system", or the terms
// "Confirm" and "Cancel" where the table has none. MsgboxPresenter puts these boxes behind
// core's Msgbox face (core/msgbox.h), so the code below the shell opens real boxes.
#include "core/msgbox.h"
#include "engine/component.h"
#include "engine/game_object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine::ui {
class Text;
}

class MsgboxPanel : public engine::Component {
 public:
  // Templates, scripts and logs know the component as "Msgbox".
  static constexpr const char* kTypeName = "Msgbox";
  std::string TypeName() const override { return kTypeName; }
  std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MsgboxPanel>(*this); }

  static constexpr const char* kTextTable = "loca_system";
  static constexpr const char* kConfirmKey = "confirm";
  static constexpr const char* kCancelKey = "cancel";
  static constexpr const char* kConfirmTerm = "Confirm";
  static constexpr const char* kCancelTerm = "Cancel";
  static constexpr const char* kNextLog = "Next: ";

  static inline engine::Ref<MsgboxPanel> Instance;

  std::function<void()> ReturnCallback;
  engine::Ref<engine::ui::Text> ConfirmTxt;
  engine::Ref<engine::ui::Text> CancelTxt;
  engine::Ref<engine::ui::Text> ContentUI;
  engine::Ref<engine::GameObject> Container;
  engine::Ref<engine::GameObject> YesBtn;
  engine::Ref<engine::GameObject> NoBtn;
  engine::Ref<engine::GameObject> Success;
  engine::Ref<engine::GameObject> Error;
  engine::Ref<engine::GameObject> Alpha;  // carries the background's button
  std::string Title;
  std::string Content;
  bool MsgOnly = true;
  std::string FunctionName;

  // ---- openers: the new box, or null (logged) without a template ----
  static MsgboxPanel* Confirm(std::function<void()> action, std::string_view text);
  static MsgboxPanel* Show(std::function<void()> action, std::string_view text);
  static MsgboxPanel* Show(std::string_view text);
  static MsgboxPanel* Next(std::function<void()> action, std::string_view text);
  static MsgboxPanel* Next(std::string_view text);

  // ---- bound in the template ----
  // Yes: the click sound, the action when there is one, then the box goes.
  void Confirm();
  // No: the close sound, and the box goes; no action runs.
  void CloseMe();
  // For an animation that ends the box: CloseMe, then the action when there is one.
  void TweenComplete();
  // Writes Content into ContentUI again.
  void SetText();

 protected:
  void Awake() override;
  void Start() override;

 private:
  static MsgboxPanel* Open(const char* opener, std::string_view text);
  static MsgboxPanel* OpenNext(std::string_view text);
  void DestroyButton(engine::Ref<engine::GameObject>& button);
  void OnBackground(std::function<void()> tap);
};

// Core's message-box face answered by the shell's boxes.
class MsgboxPresenter final : public Msgbox::Presenter {
 public:
  void Show(const std::string& text) override { MsgboxPanel::Show(text); }
  void Show(std::function<void()> action, const std::string& text) override {
    MsgboxPanel::Show(std::move(action), text);
  }
  void Next(const std::string& text) override { MsgboxPanel::Next(text); }
  void Confirm(std::function<void()> action, const std::string& text) override {
    MsgboxPanel::Confirm(std::move(action), text);
  }
  void Next(std::function<void()> action, const std::string& text) override {
    MsgboxPanel::Next(std::move(action), text);
  }
};
