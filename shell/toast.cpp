/*
 * Makes a toast from its template and lets its view's events carry it to its end. Show fills in
 * the text and time, Start subscribes to the view, visibility starts the timer, the timer hides
 * the view, and the hidden event destroys the object.
 */
#include "shell/toast.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/view.h"
#include "gamedata/global.h"

#include <string>

Toast* Toast::Show(std::string_view text, float closeTime) {
  Global* global = Global::State().Instance.Get();
  engine::GameObject* prefab = global ? global->ToastPrefab.Get() : nullptr;
  if (!prefab) {
    engine::Log::Error("<Toast.Show> there is no toast template (Global.ToastPrefab)");
    return nullptr;
  }
  engine::GameObject* obj = engine::Instantiate(*prefab, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
  Toast* toast = obj ? obj->GetComponent<Toast>() : nullptr;
  if (!toast) {
    engine::Log::Errorf("<Toast.Show> the template '{}' carries no Toast", prefab->name);
    // The copy already stands in the scene, so it has to be removed before giving up.
    if (obj) engine::Destroy(obj);
    return nullptr;
  }
  if (auto* label = toast->Content.Get()) label->SetText(std::string(text));
  toast->CloseTime = closeTime;
  return toast;
}

void Toast::Start() {
  engine::ui::UIView* view = uiView.Get();
  if (!view) {
    engine::Log::Errorf("<Toast.Start> '{}' has no view; it goes at once", gameObject()->name);
    CloseMe();
    return;
  }
  // The callbacks hold a checked reference, so one that comes after the toast is gone does
  // nothing.
  engine::Ref<Toast> self(this);
  visibleToken_ = view->OnVisible.Subscribe([self] {
    if (self) self->ReadyToHide();
  });
  // Whatever hides the view ends the toast, even before its time is up.
  hiddenToken_ = view->OnHidden.Subscribe([self] {
    if (self) self->CloseMe();
  });
  // A view that appeared at once has said so already.
  if (view->IsVisible()) ReadyToHide();
}

// Drops both subscriptions, as the view may still exist at this point.
void Toast::OnDestroy() {
  if (auto* view = uiView.Get()) {
    view->OnVisible.Unsubscribe(visibleToken_);
    view->OnHidden.Unsubscribe(hiddenToken_);
  }
}

void Toast::ReadyToHide() {
  engine::Ref<Toast> self(this);
  engine::Invoke(this, CloseTime, [self] {
    if (self) self->Hide();
  });
}

void Toast::Hide() {
  if (auto* view = uiView.Get()) view->Hide();
}

void Toast::CloseMe() { engine::Destroy(gameObject()); }
