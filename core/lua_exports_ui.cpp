#include "core/lua_exports_ui.h"

#include "core/audible.h"
#include "core/behaviours.h"
#include "core/director.h"
#include "core/engine_extensions.h"
#include "core/json.h"
#include "core/lighting_context.h"
#include "core/lua/bind.h"
#include "core/lua_classes.h"
#include "core/table.h"
#include "core/trait.h"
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

// A script value as a wait requestor: objects and tables by identity, others by value.
Director::Requestor RequestorKey(const lua::Value& v) {
  return std::string(lua::Value::TypeName(v.type())) + ":" + v.ToString();
}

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

void RegisterDirector() {
  lua::Enum<Director::CanvasTypes>("MOXA.Director.CanvasTypes")
      .Value("Default", Director::CanvasTypes::Default)
      .Value("Popup", Director::CanvasTypes::Popup)
      .Value("Overlay", Director::CanvasTypes::Overlay);
  lua::EngineClass<HelpPanel>("MOXA.HelpPanel")
      .WriteOnly("Focus", [](HelpPanel& p, const std::string& name) { p.SetFocus(name); })
      .WriteOnly("Next", [](HelpPanel& p, std::function<void()> next) { p.SetNext(std::move(next)); })
      .WriteOnly("Nonblocking", &HelpPanel::SetNonblocking)
      .Method("Close", &HelpPanel::Close);
  lua::EngineClass<Depiction>("MOXA.Depiction")
      .Method("CueIn", &Depiction::CueIn)
      .ReadOnly("Mask", &Depiction::Mask)
      .ReadOnly("Object", &Depiction::Object)
      .ReadOnly("Payload", &Depiction::Payload);
  lua::EngineClass<Director>("MOXA.Director")
      .Static("GetCanvas", &Director::GetCanvas)
      .Static("IsCanvasEmpty", &Director::IsCanvasEmpty)
      .Static("BeginWait", [](const lua::Value& requestor) { Director::BeginWait(RequestorKey(requestor)); })
      .Static("EndWait", [](const lua::Value& requestor) { Director::EndWait(RequestorKey(requestor)); })
      .Static("Start", [](const std::string& scene) { Director::Start(std::nullopt, scene); })
      .Static("Start", [](const std::optional<std::string>& transition,
                          const std::string& scene) { Director::Start(transition, scene); })
      .Static("Pop", &Director::Pop)
      .Static("UnloadLightingScene", &Director::UnloadLightingScene)
      .Static("InstantiateUI", &Director::InstantiateUI)
      .Static("InstantiateHelpPanel", &Director::InstantiateHelpPanel)
      .StaticProperty(
          "WaitingOverlayTemplate", [] { return Director::WaitingOverlayTemplate.Get(); },
          [](GameObject* g) { Director::WaitingOverlayTemplate = engine::Ref<GameObject>(g); });
}

void RegisterAudio() {
  lua::Enum<Audible::Tracks>("MOXA.Audible.Tracks")
      .Value("Ambience", Audible::Tracks::Ambience)
      .Value("Music", Audible::Tracks::Music);
  lua::SingletonClass<Audible>("MOXA.Audible")
      .StaticReadOnly("Instance", []() -> Audible& { return Audible::Instance(); })
      .Static("Play", [](Audible::Tracks track, const std::string& group) { return Audible::Play(track, group); })
      .Static("Play",
              [](const std::string& group, Transform* at) {
                if (at) Audible::Play(group, *at);
              })
      .Static("Stop", &Audible::Stop);
  lua::EngineClass<AudibleControl>("AudibleControl").Method("ProcessForPlay", &AudibleControl::ProcessForPlay);
}

void RegisterTables() {
  lua::Enum<Table::Mode>("MOXA.Table.Mode")
      .Value("Dictionary", Table::Mode::Dictionary)
      .Value("LUT", Table::Mode::LUT)
      .Value("Tuple", Table::Mode::Tuple);
  lua::StaticClass<Table>("MOXA.Table")
      .Static("Load", [](const std::string& asset, const std::vector<std::string>& names,
                         Table::Mode mode) { return Table::Load(asset, names, mode); })
      .Static("Load", [](const std::string& asset, const std::string& name, Table::Mode mode) {
        auto found = XLSX::Find(asset);
        return found ? Table::Load(*found, name, mode) : false;
      });
  lua::SharedClass<LightingContext>("LightingContext")
      .Constructor<>()
      .Field("data", &LightingContext::data)
      .Method("Capture", &LightingContext::Capture)
      .Method("Apply", &LightingContext::Apply);
}

// Routines started for a script run on the scroll view, which owns them.
std::int64_t StartOn(ScrollRect& view, engine::Routine routine) {
  return static_cast<std::int64_t>(engine::StartRoutine(&view, std::move(routine)));
}

void RegisterUiExtensions() {
  using R = RectTransformExtension;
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
  auto focusOnItem = [](ScrollRect& v, RectTransform* item, float speed) -> std::int64_t {
    return item ? StartOn(v, S::FocusOnItemRoutine(v, *item, speed)) : 0;
  };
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

// The component type of an exported class a script names.
const engine::TypeInfo* ComponentTypeOf(const lua::Value& cls) {
  const lua::detail::ClassInfo* c = NamedClass(cls);
  for (const engine::TypeInfo* t : engine::TypeRegistry::Get().Types())
    if (t->cppType() == c->type) return t;
  throw std::invalid_argument(c->Name() + " is not a component type");
}

void RegisterEngineExtensions() {
  lua::StaticClass<AnimatorExtension>("AnimatorExtension")
      .Extension("HasState", [](engine::Animator& a, int layer, const std::string& name) {
        return AnimatorExtension::HasState(a, layer, name);
      });
  lua::StaticClass<GameObjectExtension>("GameObjectExtension")
      .Extension("GetPreferredSize", [](GameObject& g) { return GameObjectExtension::GetPreferredSize(&g); })
      // The component type by its exported class (CS.MOXA.Agent), through the type registry.
      .Extension("GetOrAddComponent",
                 [](GameObject& g, const lua::Value& cls) {
                   return GameObjectExtension::GetOrAddComponent(g, *ComponentTypeOf(cls));
                 })
      .Extension("IsDescendantOf",
                 [](GameObject* g, GameObject* root) { return GameObjectExtension::IsDescendantOf(g, root); })
      .Extension("ReconnectShaders", [](GameObject& g) { GameObjectExtension::ReconnectShaders(g); });
  lua::StaticClass<ObjectExtension>("ObjectExtension").Static("IsNull", [](const lua::Value& v) { return v.IsNil(); });
  lua::StaticClass<QuaternionExtension>("QuaternionExtension")
      .Static("FromToRotation", &QuaternionExtension::FromToRotation)
      .Static("RotateTowards", &QuaternionExtension::RotateTowards);
  using T = TransformExtension;
  lua::StaticClass<T>("TransformExtension")
      .Extension("DetachChildren", [](Transform& t) { T::DetachChildren(t); })
      .Extension("DestroyChildren", [](Transform& t) { T::DestroyChildren(t); })
      .Extension("DisableChildren", [](Transform& t) { T::DisableChildren(t); })
      .Extension("MoveToLayer", [](Transform& t, int layer) { T::MoveToLayer(t, layer); })
      .Extension("MoveToLevel", [](Transform& t, int level) { T::MoveToLevel(t, level); })
      .Extension("FindChildByRecursion",
                 [](Transform* t, const std::string& name) { return T::FindChildByRecursion(t, name); });
  lua::StaticClass<Vector2Extension>("Vector2Extension")
      .Extension("Rotate", [](const Vector2& v, float deg) { return Vector2Extension::Rotate(v, deg); })
      .Extension("Is", [](const Vector2& v, const std::string& type) { return Vector2Extension::Is(v, type); });
  lua::StaticClass<Vector3Extension>("Vector3Extension").Extension("Is", [](const Vector3& v, const std::string& type) {
    return Vector3Extension::Is(v, type);
  });
}

}  // namespace

void RegisterUiLuaExports() {
  RegisterEngineObjects();
  RegisterDirector();
  RegisterAudio();
  RegisterTables();
  RegisterUiExtensions();
  RegisterEngineExtensions();
}

}  // namespace moxa
