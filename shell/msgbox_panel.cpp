/*
 * Opens modal message boxes from a shared template and answers their buttons. Every static opener
 * ends up in Open, which makes the copy and writes the text; the opener then removes the buttons
 * it does not need and stores the action. Presses come in later through the instance methods,
 * which close the box and, except for No, run the stored action.
 */
#include "shell/msgbox_panel.h"

#include "core/localizer.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/sounds.h"

#include <utility>

namespace {

// The label of a button: the table's text, else the library's term.
std::string Label(const char* key, const char* term) {
  std::string text = GameData::GetTrans(key, MsgboxPanel::kTextTable);
  return text.empty() ? moxa::Localizer::GetLocalizedString(term) : text;
}

}  // namespace

// The newest box takes Instance over; closing it does not give Instance back to an older box that
// is still open.
void MsgboxPanel::Awake() { Instance = this; }

void MsgboxPanel::Start() {
  // Also where the buttons are gone: the labels may live elsewhere in the template.
  if (auto* t = ConfirmTxt.Get()) t->SetText(Label(kConfirmKey, kConfirmTerm));
  if (auto* t = CancelTxt.Get()) t->SetText(Label(kCancelKey, kCancelTerm));
}

MsgboxPanel* MsgboxPanel::Open(const char* opener, std::string_view text) {
  Global* global = Global::State().Instance.Get();
  engine::GameObject* prefab = global ? global->MsgboxPrefab.Get() : nullptr;
  if (!prefab) {
    engine::Log::Errorf("<Msgbox.{}> there is no message-box template (Global.MsgboxPrefab)", opener);
    return nullptr;
  }
  engine::GameObject* obj = engine::Instantiate(*prefab, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
  MsgboxPanel* box = obj ? obj->GetComponent<MsgboxPanel>() : nullptr;
  if (!box) {
    engine::Log::Errorf("<Msgbox.{}> the template '{}' carries no Msgbox", opener, prefab->name);
    // Without this, a copy that has no component to close it would stay in the scene.
    if (obj) engine::Destroy(obj);
    return nullptr;
  }
  // Start writes only the button labels, so the text is put on screen here, before the opener gets
  // the box.
  box->Content = std::string(text);
  box->SetText();
  return box;
}

MsgboxPanel* MsgboxPanel::Confirm(std::function<void()> action, std::string_view text) {
  MsgboxPanel* box = Open("Confirm", text);
  if (!box) return nullptr;
  box->ReturnCallback = std::move(action);
  box->MsgOnly = false;
  return box;
}

MsgboxPanel* MsgboxPanel::Show(std::function<void()> action, std::string_view text) {
  MsgboxPanel* box = Open("Show", text);
  if (!box) return nullptr;
  box->DestroyButton(box->NoBtn);
  // An empty action leaves the copy's own ReturnCallback in place, while Confirm overwrites it
  // even with an empty one.
  if (action) box->ReturnCallback = std::move(action);
  box->MsgOnly = true;
  return box;
}

MsgboxPanel* MsgboxPanel::Show(std::string_view text) { return Show(nullptr, text); }

// The "next" forms: no buttons, and what the box says goes to the log.
MsgboxPanel* MsgboxPanel::OpenNext(std::string_view text) {
  // Logged before opening, so the text reaches the log even when there is no template.
  engine::Log::Infof("{}{}", kNextLog, text);
  MsgboxPanel* box = Open("Next", text);
  if (!box) return nullptr;
  box->DestroyButton(box->YesBtn);
  box->DestroyButton(box->NoBtn);
  box->MsgOnly = true;
  return box;
}

MsgboxPanel* MsgboxPanel::Next(std::function<void()> action, std::string_view text) {
  MsgboxPanel* box = OpenNext(text);
  if (!box) return nullptr;
  if (!action) {
    box->OnBackground(nullptr);
    return box;
  }
  box->ReturnCallback = std::move(action);
  // The listener holds the box through a Ref, which reads as null once the box is destroyed.
  // ReturnCallback is looked up at each tap, so a later replacement takes effect.
  engine::Ref<MsgboxPanel> self(box);
  box->OnBackground([self] {
    if (self && self->ReturnCallback) self->ReturnCallback();
  });
  return box;
}

MsgboxPanel* MsgboxPanel::Next(std::string_view text) {
  MsgboxPanel* box = OpenNext(text);
  if (!box) return nullptr;
  engine::Ref<MsgboxPanel> self(box);
  box->OnBackground([self] {
    if (self) self->CloseMe();
  });
  return box;
}

// A reference that is already null is skipped, so a template may lack the button.
void MsgboxPanel::DestroyButton(engine::Ref<engine::GameObject>& button) {
  if (auto* b = button.Get()) engine::Destroy(b);
}

// A tap on the background runs `tap`; without one the background takes no taps at all.
void MsgboxPanel::OnBackground(std::function<void()> tap) {
  auto* button = Alpha ? Alpha->GetComponent<engine::ui::Button>() : nullptr;
  if (!button) {
    engine::Log::Errorf("<Msgbox.Next> the box's background carries no button");
    return;
  }
  if (tap)
    button->onClick.AddListener(std::move(tap));
  else
    button->SetInteractable(false);
}

void MsgboxPanel::Confirm() {
  shell::ButtonClick();
  // Closed first: the action may open the next box, and one that fails still closes this one.
  engine::Destroy(gameObject());
  // Runs a copy, so the function stays valid while it runs even if it replaces ReturnCallback.
  if (auto action = ReturnCallback) action();
}

void MsgboxPanel::CloseMe() {
  shell::ButtonClose();
  engine::Destroy(gameObject());
}

void MsgboxPanel::TweenComplete() {
  CloseMe();
  if (auto action = ReturnCallback) action();
}

// Assigning Content alone changes nothing on screen; this call has to follow it.
void MsgboxPanel::SetText() {
  if (auto* t = ContentUI.Get()) t->SetText(Content);
}
