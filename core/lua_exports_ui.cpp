/*
 * Exposes engine objects and the UI and engine helper methods to scripts. The engine classes are
 * bound first, then the helpers, either as extensions whose first parameter is the object they act
 * on or as plain statics. Scroll routines take a longer way: the binding builds the routine,
 * StartOn starts it on the scroll view, and the script gets a number back instead of the routine.
 * GetOrAddComponent turns a script class into an engine type by way of two registries. No state is
 * kept here between calls.
 */
#include "core/lua_exports_ui.h"

#include "core/engine_extensions.h"
#include "core/lua/bind.h"
#include "core/ui_extensions.h"
#include "engine/animator.h"
#include "engine/reflection.h"
#include "engine/routine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/scroll_rect.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moxa {

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::ui::ScrollRect;

void RegisterEngineObjects() {
  lua::EngineClass<GameObject>("Engine.GameObject")
      // A new active object at the root of the active scene.
      .Constructor([] { return GameObject::Create(); })
      .Constructor([](const std::string& name) { return GameObject::Create(name); })
      .Property(
          "name", [](const GameObject& g) { return g.name; }, [](GameObject& g, const std::string& n) { g.name = n; })
      .Property("layer", &GameObject::layer, &GameObject::SetLayer)
      .ReadOnly("activeSelf", &GameObject::activeSelf)
      .ReadOnly("activeInHierarchy", &GameObject::activeInHierarchy)
      .ReadOnly("transform", &GameObject::transform)
      .Method("SetActive", &GameObject::SetActive);
  // The three local values are bound straight to data members; position and rotation go through a
  // getter and a setter, so a write to them runs engine code.
  lua::EngineClass<Transform>("Engine.Transform")
      .ReadOnly("gameObject", [](const Transform& t) { return t.gameObject(); })
      .ReadOnly("parent", &Transform::parent)
      .ReadOnly("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild)
      .Field("localPosition", &Transform::localPosition)
      .Field("localRotation", &Transform::localRotation)
      .Field("localScale", &Transform::localScale)
      .Property("position", &Transform::position, &Transform::SetPosition)
      .Property("rotation", &Transform::rotation, &Transform::SetRotation);
  // Names Transform as its base, so the members bound above are not repeated here.
  lua::EngineClass<RectTransform>("Engine.RectTransform")
      .Base<Transform>()
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta);
  lua::EngineClass<ScrollRect>("Engine.UI.ScrollRect")
      .ReadOnly("content", [](const ScrollRect& s) { return s.content.Get(); })
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition);
  lua::EngineClass<engine::ui::Canvas>("Engine.UI.Canvas").ReadOnly("gameObject", [](const engine::ui::Canvas& c) {
    return c.gameObject();
  });
  lua::EngineClass<engine::Animator>("Engine.Animator")
      .Method("SetBool", &engine::Animator::SetBool)
      .Method("GetBool", &engine::Animator::GetBool);
}

// Routines started for a script run on the scroll view, which owns them.
std::int64_t StartOn(ScrollRect& view, engine::Routine routine) {
  // The view's address names the owner, and the routine is moved because the engine takes it over.
  // The cast gives scripts a signed 64-bit integer, the usual width of a Lua integer, to hold as
  // the routine's number.
  return static_cast<std::int64_t>(engine::StartRoutine(&view, std::move(routine)));
}

void RegisterUiExtensions() {
  using R = RectTransformExtension;
  // Each lambda fixes one parameter list for its name. Those with a return hand the helper's
  // result to the script; the others, such as Fill and SetPivot, give nothing back.
  lua::StaticClass<R>("RectTransformExtension")
      .Extension("AlignBottom", [](RectTransform& t, float o) { return R::AlignBottom(t, o); })
      .Extension("AlignTop", [](RectTransform& t, float o) { return R::AlignTop(t, o); })
      .Extension("AlignLeft", [](RectTransform& t, float o) { return R::AlignLeft(t, o); })
      .Extension("AlignLeftCentered", [](RectTransform& t, float o) { return R::AlignLeftCentered(t, o); })
      .Extension("AlignLeftWithAspectRatio",
                 [](RectTransform& t, float o, float a) { return R::AlignLeftWithAspectRatio(t, o, a); })
      .Extension("AlignLeftWithCenteredGridSpacing",
                 [](RectTransform& t, int i, int n) { R::AlignLeftWithCenteredGridSpacing(t, i, n); })
      .Extension("CenteredHorizontalFill", [](RectTransform& t, float p) { R::CenteredHorizontalFill(t, p); })
      .Extension("Fill", [](RectTransform& t) { R::Fill(t); })
      .Extension("FillHorizontalWithOffset",
                 [](RectTransform& t, float o) { return R::FillHorizontalWithOffset(t, o); })
      .Extension("FillHorizontalPreserveAspectRatio",
                 [](RectTransform& t, float o) { return R::FillHorizontalPreserveAspectRatio(t, o); })
      .Extension("FillVerticalWithOffset", [](RectTransform& t, float o) { return R::FillVerticalWithOffset(t, o); })
      .Extension("FillVerticalPreserveAspectRatio",
                 [](RectTransform& t, float o) { return R::FillVerticalPreserveAspectRatio(t, o); })
      .Extension("GetWorldCenter", [](RectTransform& t) { return R::GetWorldCenter(t); })
      .Extension("SetPivot", [](RectTransform& t, Vector2 p) { R::SetPivot(t, p); })
      .Extension("TweenInDisplacement", [](RectTransform& t, Vector2 d, std::function<void()> done) {
        return R::TweenInDisplacement(t, d, std::move(done));
      });
  using S = ScrollRectExtension;
  // Takes a pointer, where FocusOnItem takes a reference, so that a missing item has an answer: 0
  // comes back and no routine is started. The item is dereferenced only past that test. Both
  // script names below share this lambda, which keeps them identical.
  auto focusOnItem = [](ScrollRect& v, RectTransform* item, float speed) -> std::int64_t {
    return item ? StartOn(v, S::FocusOnItemRoutine(v, *item, speed)) : 0;
  };
  // CalculateFocusedScrollPosition is bound twice, and the argument decides between them: a
  // Vector2 focus point or the RectTransform of an item.
  lua::StaticClass<S>("ScrollRectExtension")
      .Extension("CalculateFocusedScrollPosition",
                 [](ScrollRect& v, Vector2 focus) { return S::CalculateFocusedScrollPosition(v, focus); })
      .Extension("CalculateFocusedScrollPosition",
                 [](ScrollRect& v, RectTransform& item) { return S::CalculateFocusedScrollPosition(v, item); })
      .Extension("FocusAtPoint", [](ScrollRect& v, Vector2 focus) { S::FocusAtPoint(v, focus); })
      .Extension("FocusOnItem", [](ScrollRect& v, RectTransform& item) { S::FocusOnItem(v, item); })
      .Extension("LerpToScrollPositionRoutine",
                 [](ScrollRect& v, Vector2 target, float speed) {
                   return StartOn(v, S::LerpToScrollPositionRoutine(v, target, speed));
                 })
      .Extension("FocusAtPointRoutine", [](ScrollRect& v, Vector2 focus,
                                           float speed) { return StartOn(v, S::FocusAtPointRoutine(v, focus, speed)); })
      .Extension("FocusOnItemRoutine", focusOnItem)
      .Extension("FocusOnItemCoroutine", focusOnItem)  // the name the screens use
      .Extension("InsertHorizontalEdgeSpacer", [](ScrollRect& v) { S::InsertHorizontalEdgeSpacer(v); });
}

// The component type of the exported class a script names (CS.MOXA.Agent).
const engine::TypeInfo* ComponentTypeOf(const lua::Value& cls) {
  // Goes from script class to engine type in two lookups: the class name finds the exported
  // ClassInfo, then its C++ type is matched against the types the engine's registry holds. A
  // failure at either stage throws std::invalid_argument.
  std::optional<std::string> name = lua::ClassNameOf(cls);
  const lua::detail::ClassInfo* c = name ? lua::detail::Registry::Get().FindByName(*name) : nullptr;
  // A null c covers both a value that names no class and a name the registry lacks. It also means
  // that name holds a value by the time the last throw dereferences it.
  if (!c || !c->registered) throw std::invalid_argument("an exported class expected, got " + cls.ToString());
  // A linear search on each call. Being exported to scripts is not enough: a class without an
  // entry in the type registry runs off the end of the loop and throws.
  for (const engine::TypeInfo* t : engine::TypeRegistry::Get().Types())
    if (t->cppType() == c->type) return t;
  throw std::invalid_argument(*name + " is not a component type");
}

void RegisterEngineExtensions() {
  lua::StaticClass<AnimatorExtension>("AnimatorExtension")
      .Extension("HasState", [](engine::Animator& a, int layer, const std::string& name) {
        return AnimatorExtension::HasState(a, layer, name);
      });
  // IsDescendantOf takes both objects as pointers and passes them on untested, so a null is left
  // to the helper; the other entries here take the object by reference.
  lua::StaticClass<GameObjectExtension>("GameObjectExtension")
      .Extension("GetPreferredSize", [](GameObject& g) { return GameObjectExtension::GetPreferredSize(&g); })
      // The component type by its exported class (CS.MOXA.Agent), through the type registry.
      .Extension("GetOrAddComponent",
                 [](GameObject& g, const lua::Value& cls) {
                   // Dereferenced without a test because ComponentTypeOf throws rather than return
                   // null.
                   return GameObjectExtension::GetOrAddComponent(g, *ComponentTypeOf(cls));
                 })
      .Extension("IsDescendantOf",
                 [](GameObject* g, GameObject* root) { return GameObjectExtension::IsDescendantOf(g, root); })
      .Extension("ReconnectShaders", [](GameObject& g) { GameObjectExtension::ReconnectShaders(g); });
  // Asks only whether the script value is nil, so false, 0 and an empty table all answer false.
  lua::StaticClass<ObjectExtension>("ObjectExtension").Static("IsNull", [](const lua::Value& v) { return v.IsNil(); });
  lua::StaticClass<QuaternionExtension>("QuaternionExtension")
      .Static("FromToRotation", &QuaternionExtension::FromToRotation)
      .Static("RotateTowards", &QuaternionExtension::RotateTowards);
  using T = TransformExtension;
  // FindChildByRecursion differs from its neighbours: it takes the transform as a pointer and
  // hands it to the helper untested.
  lua::StaticClass<T>("TransformExtension")
      .Extension("DetachChildren", [](Transform& t) { T::DetachChildren(t); })
      .Extension("DestroyChildren", [](Transform& t) { T::DestroyChildren(t); })
      .Extension("DisableChildren", [](Transform& t) { T::DisableChildren(t); })
      .Extension("MoveToLayer", [](Transform& t, int layer) { T::MoveToLayer(t, layer); })
      .Extension("MoveToLevel", [](Transform& t, int level) { T::MoveToLevel(t, level); })
      .Extension("FindChildByRecursion",
                 [](Transform* t, const std::string& name) { return T::FindChildByRecursion(t, name); });
  // The vector comes in as a const reference and Rotate returns its result, so a script has to use
  // the returned value.
  lua::StaticClass<Vector2Extension>("Vector2Extension")
      .Extension("Rotate", [](const Vector2& v, float deg) { return Vector2Extension::Rotate(v, deg); })
      .Extension("Is", [](const Vector2& v, const std::string& type) { return Vector2Extension::Is(v, type); });
  lua::StaticClass<Vector3Extension>("Vector3Extension").Extension("Is", [](const Vector3& v, const std::string& type) {
    return Vector3Extension::Is(v, type);
  });
}

}  // namespace

// The engine classes are registered before the extensions whose signatures use them. There is no
// guard against a second call, which would run all three again.
void RegisterUiLuaExports() {
  RegisterEngineObjects();
  RegisterUiExtensions();
  RegisterEngineExtensions();
}

}  // namespace moxa
