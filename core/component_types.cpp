/*
 * Tells the type registry which names stand for which component classes, fields, methods and enum
 * values. The names are what stored data refers to, so renaming a string here cuts off data
 * written with the old one, even if the C++ member keeps its name.
 */
#include "core/component_types.h"

#include "core/audible.h"
#include "core/behaviours.h"
#include "core/director.h"
#include "core/engine_extensions.h"
#include "engine/animator.h"
#include "engine/reflection.h"

#include <mutex>

namespace moxa {

void RegisterComponentTypes() {
  static std::once_flag once;
  // A second thread calling at the same time waits here until the first has finished, so no caller
  // returns to a half-filled registry.
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    r.RegisterEnum<Director::CanvasTypes>("Director.CanvasTypes", {{"Default", Director::CanvasTypes::Default},
                                                                   {"Popup", Director::CanvasTypes::Popup},
                                                                   {"Overlay", Director::CanvasTypes::Overlay}});
    r.RegisterEnum<Audible::Tracks>("Audible.Tracks",
                                    {{"Ambience", Audible::Tracks::Ambience}, {"Music", Audible::Tracks::Music}});
    r.Register<Director>().Field("Dummy", &Director::Dummy);
    r.Register<AudibleControl>()
        .Field("Actions", &AudibleControl::Actions)
        .Field("Tracks", &AudibleControl::Tracks)
        .Method("ProcessForPlay", &AudibleControl::ProcessForPlay);
    r.Register<AutoFitElement>().Field("Padding", &AutoFitElement::Padding).RequiresRectTransform();
    r.Register<Depiction>().Field("Container", &Depiction::Container).Method("CueIn", &Depiction::CueIn);
    // Only the indicator template is a registered field. The focus name, callback and nonblocking
    // flag are set at run time through the panel's setters.
    r.Register<HelpPanel>()
        .Field("FocusIndicator", &HelpPanel::FocusIndicator)
        .Method("Close", &HelpPanel::Close)
        .RequiresRectTransform();
    r.Register<AxialBillboard>()
        .Field("ConstraitAxis", &AxialBillboard::ConstraitAxis)
        .Field("ForwardAxis", &AxialBillboard::ForwardAxis);
    r.Register<Billboard>().Field("front", &Billboard::front).Field("up", &Billboard::up);
    // These two are animator state behaviours, not components, so they go into a registry of their
    // own under their kTypeName.
    engine::StateMachineBehaviour::Register<AnimBehavior_Start>(AnimBehavior_Start::kTypeName);
    engine::StateMachineBehaviour::Register<AnimBehavior_Terminate>(AnimBehavior_Terminate::kTypeName);
  });
}

}  // namespace moxa
