/*
 * Binds the interface widgets, UI effects, curves and scene behaviours to script names. Each group
 * has its own registration function, and one public function runs them in a fixed order behind a
 * once flag. The kind of binding sets what a script may do: a field is read and written in place,
 * a property goes through a getter and a setter, and read-only or write-only entries allow one
 * direction. Lambdas stand in where a call has overloads or a value needs converting.
 */
#include "shell/lua_exports_widgets.h"

#include "core/lua/bind.h"
#include "engine/ui/graphic.h"
#include "shell/behaviours/diagnostics.h"
#include "shell/behaviours/scene_behaviours.h"
#include "shell/behaviours/scrolling.h"
#include "shell/behaviours/text_behaviours.h"
#include "shell/widgets/auto_fitter.h"
#include "shell/widgets/bezier.h"
#include "shell/widgets/bulletin.h"
#include "shell/widgets/button_repeat.h"
#include "shell/widgets/image_widgets.h"
#include "shell/widgets/ui_fx.h"

#include <functional>
#include <mutex>
#include <string>

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using Action = std::function<void()>;

// Gives scripts the four-component vector that QuadraticBezier4 takes as points and
// RawImage3D.UVRect takes as a rectangle. A script builds it from no arguments or from all four
// components.
void RegisterVector4() {
  lua::ValueClass<Vector4>("Engine.Vector4")
      .Constructor([] { return Vector4(0); })
      .Constructor([](float x, float y, float z, float w) { return Vector4(x, y, z, w); })
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w);
}

// One binding for curves that differ only in their point type, so all three offer the same script
// interface. Curve must be default constructible and also constructible from three points.
// Instances are held by shared_ptr, so SetControlPoints changes the curve for every holder.
template <class Curve, class Point>
void RegisterCurve(const char* name) {
  // The word template before Constructor is needed because the class depends on Curve; without it
  // the following < would be parsed as less-than.
  lua::SharedClass<Curve>(name)
      .template Constructor<>()
      .Constructor(
          [](const Point& p0, const Point& p1, const Point& p2) { return std::make_shared<Curve>(p0, p1, p2); })
      .Method("SetControlPoints",
              [](Curve& c, const Point& p0, const Point& p1, const Point& p2) { c.SetControlPoints(p0, p1, p2); })
      .Method("Evaluate", [](const Curve& c, float t) { return c.Evaluate(t); });
}

// The effects are static classes: a script passes the target object and a callback instead of
// holding an effect. Each callback is taken by value and moved on, which saves a second copy.
void RegisterMotion() {
  using namespace moxa;
  // Both forms take four arguments and differ only in the third, a number for alpha or a boolean
  // for fadeOut. So Cue(obj, 0.5, 0, f) asks for alpha 0, while Cue(obj, 0.5, false, f) is the
  // other form with fadeOut false.
  lua::StaticClass<FadeUIFX>("MOXA.FadeUIFX")
      .Static("Cue", [](GameObject* target, float duration, float alpha,
                        Action action) { FadeUIFX::Cue(target, duration, alpha, std::move(action)); })
      .Static("Cue", [](GameObject* target, float duration, bool fadeOut, Action action) {
        FadeUIFX::Cue(target, duration, fadeOut, std::move(action));
      });
  lua::StaticClass<GhostLiftUIFX>("MOXA.GhostLiftUIFX").Static("Cue", [](GameObject* target, Action action) {
    GhostLiftUIFX::Cue(target, std::move(action));
  });
  lua::StaticClass<GhostSlamUIFX>("MOXA.GhostSlamUIFX").Static("Cue", [](GameObject* target, Action action) {
    GhostSlamUIFX::Cue(target, std::move(action));
  });
  // deviation comes before duration, and both are floats, so a script that swaps them gets no type
  // error.
  lua::StaticClass<MotionUIFX>("MOXA.MotionUIFX")
      .Static("Cue", [](GameObject* target, Vector2 destination, float deviation, float duration, Action action) {
        MotionUIFX::Cue(target, destination, deviation, duration, std::move(action));
      });
  RegisterCurve<QuadraticBezier2, Vector2>("MOXA.QuadraticBezier2");
  RegisterCurve<QuadraticBezier3, Vector3>("MOXA.QuadraticBezier3");
  RegisterCurve<QuadraticBezier4, Vector4>("MOXA.QuadraticBezier4");
  // The quoted names are what scripts use: a C++ member can be renamed without touching them, but
  // a changed string breaks the scripts that use it.
  lua::EngineClass<ButtonRepeat>("MOXA.ButtonRepeat")
      .Field("_repeatDelay", &ButtonRepeat::_repeatDelay)
      .Field("_repeatRetriggerInterval", &ButtonRepeat::_repeatRetriggerInterval);
  lua::EngineClass<UI::KortexDispatcher>("MOXA.UI.KortexDispatcher").Field("Source", &UI::KortexDispatcher::Source);
}

void RegisterImageWidgets() {
  using namespace moxa;
  // An assignment from a script runs the component's setter; binding these as plain fields would
  // store the value and bypass that code.
  lua::EngineClass<Imago>("MOXA.Imago")
      .Property("DoubleSided", &Imago::DoubleSided, &Imago::SetDoubleSided)
      .Property("GlowColor", &Imago::GlowColor, &Imago::SetGlowColor)
      .Property("GlowIntensity", &Imago::GlowIntensity, &Imago::SetGlowIntensity)
      .Property("GreyscaleLuminosity", &Imago::GreyscaleLuminosity, &Imago::SetGreyscaleLuminosity)
      .Property("GreyscaleBlend", &Imago::GreyscaleBlend, &Imago::SetGreyscaleBlend)
      .Property("GreyscaleTint", &Imago::GreyscaleTint, &Imago::SetGreyscaleTint)
      .Method("Refresh", &Imago::Refresh);
  lua::EngineClass<RawImago>("MOXA.RawImago")
      .Property("DoubleSided", &RawImago::DoubleSided, &RawImago::SetDoubleSided)
      .Property("GreyscaleLuminosity", &RawImago::GreyscaleLuminosity, &RawImago::SetGreyscaleLuminosity)
      .Property("GreyscaleBlend", &RawImago::GreyscaleBlend, &RawImago::SetGreyscaleBlend)
      .Property("GreyscaleTint", &RawImago::GreyscaleTint, &RawImago::SetGreyscaleTint)
      .Method("Refresh", &RawImago::Refresh);
  lua::EngineClass<ReImage>("MOXA.ReImage")
      .Property("DoubleSided", &ReImage::DoubleSided, &ReImage::SetDoubleSided)
      .Property("Saturation", &ReImage::Saturation, &ReImage::SetSaturation)
      .Method("Refresh", &ReImage::Refresh);
  // The rectangle crosses as a Vector4 whose x and y are its origin and whose z and w are its
  // width and height, not its opposite corner. For example (0.5, 0, 0.5, 1) starts at x 0.5 and is
  // 0.5 wide and 1 high. The getter builds a new vector on each read, so changing one component of
  // the result leaves the image alone; a script has to assign the whole value back.
  lua::EngineClass<RawImage3D>("MOXA.RawImage3D")
      .Property(
          "UVRect",
          [](const RawImage3D& r) { return Vector4(r._uvRect.x, r._uvRect.y, r._uvRect.width, r._uvRect.height); },
          [](RawImage3D& r, const Vector4& v) {
            r.SetUVRect({v.x, v.y, v.z, v.w});
          })
      .Method("Initialize", &RawImage3D::Initialize);
  // Bound without members, like several behaviours further down: the type gets a script name and
  // nothing more is added to it here.
  lua::EngineClass<NoOpGraphic>("MOXA.NoOpGraphic");
  lua::EngineClass<AutoFitter>("MOXA.AutoFitter")
      .Field("Padding", &AutoFitter::Padding)
      .Method("UpdateRectTransform", &AutoFitter::UpdateRectTransform);
  lua::EngineClass<Bulletin>("MOXA.Bulletin");
  lua::EngineClass<BulletinButton>("MOXA.BulletinButton")
      .Field("URL", &BulletinButton::URL)
      .Method("OnClick", &BulletinButton::OnClick);
}

void RegisterSceneBehaviours() {
  using Obj = GameObject*;
  lua::EngineClass<AnimatorEvents>("AnimatorEvents").Method("ShowObj", &AnimatorEvents::ShowObj);
  lua::EngineClass<AudioDelayPlayer>("AudioDelayPlayer").Field("Delay", &AudioDelayPlayer::Delay);
  lua::EngineClass<AudioRandomVolumePitch>("AudioRandomVolumePitch");
  lua::EngineClass<BoneAttachTo>("BoneAttachTo")
      .Field("DeathName", &BoneAttachTo::DeathName)
      .Field("StopUpdate", &BoneAttachTo::StopUpdate);
  lua::EngineClass<PlayRandomAnimationStartFrame>("PlayRandomAnimationStartFrame")
      .Field("AnimName", &PlayRandomAnimationStartFrame::AnimName);
  lua::EngineClass<UISpriteAnimation>("UISpriteAnimation")
      .Field("fps", &UISpriteAnimation::fps)
      .Field("loop", &UISpriteAnimation::loop)
      .Field("destroyOnEnd", &UISpriteAnimation::destroyOnEnd)
      .Method("Play", &UISpriteAnimation::Play)
      .Method("Stop", &UISpriteAnimation::Stop);
  lua::EngineClass<ClickEvent>("ClickEvent");
  // The lambdas fix the argument as a raw GameObject pointer, whatever parameter type the C++
  // methods declare, and return nothing to the script.
  lua::EngineClass<ObjOnOff>("ObjOnOff")
      .Method("Show", [](ObjOnOff& o, Obj g) { o.Show(g); })
      .Method("HideNow", [](ObjOnOff& o, Obj g) { o.HideNow(g); })
      .Method("Hide", [](ObjOnOff& o, Obj g) { o.Hide(g); });
  lua::EngineClass<HideThisTimed>("HideThisTimed").Field("hideInTime", &HideThisTimed::hideInTime);
  lua::EngineClass<HideGameobject>("HideGameobject");
  lua::EngineClass<DestroyObject>("DestroyObject").Method("DestroyThis", [](DestroyObject& d, Obj g) {
    d.DestroyThis(g);
  });
  lua::EngineClass<DestroySceneThisTimed>("DestroySceneThisTimed")
      .Field("destroyTime", &DestroySceneThisTimed::destroyTime)
      .Field("sceneName", &DestroySceneThisTimed::sceneName);
  lua::EngineClass<RemoveEnemyCharacterPro>("RemoveEnemyCharacterPro");
  lua::EngineClass<RemoveHeroCharacterPro>("RemoveHeroCharacterPro");
  lua::EngineClass<EnsureEventSystem>("EnsureEventSystem");
  lua::EngineClass<EnableRectMaskAtRuntime>("EnableRectMaskAtRuntime");
  lua::EngineClass<ResetPositionRotationScale>("ResetPositionRotationScale")
      .Field("ResetPosition", &ResetPositionRotationScale::ResetPosition)
      .Field("ResetRotation", &ResetPositionRotationScale::ResetRotation)
      .Field("ResetScale", &ResetPositionRotationScale::ResetScale);
}

// The frame rates and the test score are bound read-only, so a script can show a measurement but
// cannot overwrite it.
void RegisterDiagnostics() {
  lua::EngineClass<quib::FPS>("quib.FPS").ReadOnlyField("fps", &quib::FPS::fps);
  lua::EngineClass<FrameTime>("FrameTime").ReadOnlyField("fps", &FrameTime::fps);
  // TestCompleted can be assigned but not read back. It holds one callback, so a second assignment
  // replaces the first, and an empty function clears it.
  lua::EngineClass<moxa::PerformanceTest>("MOXA.PerformanceTest")
      .ReadOnlyField("TestScore", &moxa::PerformanceTest::TestScore)
      .WriteOnly("TestCompleted",
                 [](moxa::PerformanceTest& p, std::function<void()> done) { p.TestCompleted = std::move(done); })
      .Method("BeginDraw", &moxa::PerformanceTest::BeginDraw)
      .Method("EndDraw", &moxa::PerformanceTest::EndDraw);
  lua::EngineClass<FxTest>("FxTest")
      .Field("CurrentIndex", &FxTest::CurrentIndex)
      .Method("BtnPrev", &FxTest::BtnPrev)
      .Method("BtnNext", &FxTest::BtnNext)
      .Method("BtnPlay", &FxTest::BtnPlay)
      .Method("BtnFirst", &FxTest::BtnFirst)
      .Method("BtnLast", &FxTest::BtnLast);
  lua::EngineClass<PrefabTest>("PrefabTest");
  lua::EngineClass<ColorPrefab>("ColorPrefab").Field("color", &ColorPrefab::color);
  lua::EngineClass<ColorReader>("ColorReader");
  lua::EngineClass<DrawGizmos>("DrawGizmos");
  lua::EngineClass<DestroyInBuild>("DestroyInBuild");
}

// The values here are plain fields. An assignment stores the value and calls nothing, so it shows
// only when the component next reads the field.
void RegisterTextAndScrolling() {
  lua::EngineClass<AutoWidthWithText>("AutoWidthWithText").Field("ExtraWidth", &AutoWidthWithText::ExtraWidth);
  lua::EngineClass<ImageWidthFollowText>("ImageWidthFollowText").Field("ExtraWidth", &ImageWidthFollowText::ExtraWidth);
  lua::EngineClass<ImageToGray>("ImageToGray").Field("DisabledColor", &ImageToGray::DisabledColor);
  lua::EngineClass<CountdownTxt>("CountdownTxt")
      .Field("DisplaySeconds", &CountdownTxt::DisplaySeconds)
      .Field("From", &CountdownTxt::From)
      .Field("To", &CountdownTxt::To);
  lua::EngineClass<LinkOpener>("LinkOpener");
  lua::EngineClass<ShowVersionBuild>("ShowVersionBuild");
  lua::EngineClass<CloudMover>("CloudMover").Field("speedX", &CloudMover::speedX);
  lua::EngineClass<ScrollRawImage>("ScrollRawImage")
      .Field("scrollSpeed", &ScrollRawImage::scrollSpeed)
      .Field("offset", &ScrollRawImage::offset);
  lua::EngineClass<ScrollSpriteRender>("ScrollSpriteRender")
      .Field("speedX", &ScrollSpriteRender::speedX)
      .Field("speedY", &ScrollSpriteRender::speedY);
  lua::EngineClass<FaceCamera>("FaceCamera").Field("KeepFacingCamera", &FaceCamera::KeepFacingCamera);
}

}  // namespace

void RegisterWidgetLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Vector4 goes first, so the type is known before the curve and image groups bind members that
    // take or return it.
    RegisterVector4();
    RegisterMotion();
    RegisterImageWidgets();
    RegisterSceneBehaviours();
    RegisterDiagnostics();
    RegisterTextAndScrolling();
  });
}
