/*
 * Enters the widgets and behaviours in the engine's type registry, together with the members that
 * can be reached by name. RegisterWidgetComponentTypes is the single way in: it fetches the
 * registry and passes it through the group functions, one after another. Each group chains a
 * type's fields, properties and methods onto its registration. No component is created here; only
 * types and member pointers are handed over.
 */
#include "shell/widget_types.h"

#include "engine/reflection.h"
#include "shell/behaviours/diagnostics.h"
#include "shell/behaviours/scene_behaviours.h"
#include "shell/behaviours/scrolling.h"
#include "shell/behaviours/text_behaviours.h"
#include "shell/widgets/auto_fitter.h"
#include "shell/widgets/bulletin.h"
#include "shell/widgets/button_repeat.h"
#include "shell/widgets/image_widgets.h"

#include <mutex>

namespace {

// The names are plain strings beside the member pointers. Renaming a C++ member breaks the build
// here until the pointer is changed, but the string can and should stay, since lookups by name
// depend on it. A misspelt string compiles without complaint.
void RegisterImageWidgets(engine::TypeRegistry& r) {
  using namespace moxa;
  using engine::ui::Image;
  using engine::ui::RawImage;
  // The second template argument names the engine type that Imago builds on. Most values are
  // registered twice: "_glowColor" reaches the member itself, while "GlowColor" goes through
  // GlowColor() and SetGlowColor(), so only the second way runs the setter's code. A new value of
  // this kind needs both entries.
  r.Register<Imago, Image>()
      .Field("_doubleSided", &Imago::_doubleSided)
      .Field("_glowColor", &Imago::_glowColor)
      .Field("_glowIntensity", &Imago::_glowIntensity)
      .Field("_greyscaleLuminosity", &Imago::_greyscaleLuminosity)
      .Field("_greyscaleBlend", &Imago::_greyscaleBlend)
      .Field("_greyscaleTint", &Imago::_greyscaleTint)
      .Property("DoubleSided", &Imago::DoubleSided, &Imago::SetDoubleSided)
      .Property("GlowColor", &Imago::GlowColor, &Imago::SetGlowColor)
      .Property("GlowIntensity", &Imago::GlowIntensity, &Imago::SetGlowIntensity)
      .Property("GreyscaleLuminosity", &Imago::GreyscaleLuminosity, &Imago::SetGreyscaleLuminosity)
      .Property("GreyscaleBlend", &Imago::GreyscaleBlend, &Imago::SetGreyscaleBlend)
      .Property("GreyscaleTint", &Imago::GreyscaleTint, &Imago::SetGreyscaleTint)
      .Method("Refresh", &Imago::Refresh);
  // Follows Imago's pattern on RawImage, but without the two glow values. A change to the shared
  // greyscale names has to be made in both chains to keep them alike.
  r.Register<RawImago, RawImage>()
      .Field("_doubleSided", &RawImago::_doubleSided)
      .Field("_greyscaleLuminosity", &RawImago::_greyscaleLuminosity)
      .Field("_greyscaleBlend", &RawImago::_greyscaleBlend)
      .Field("_greyscaleTint", &RawImago::_greyscaleTint)
      .Property("DoubleSided", &RawImago::DoubleSided, &RawImago::SetDoubleSided)
      .Property("GreyscaleLuminosity", &RawImago::GreyscaleLuminosity, &RawImago::SetGreyscaleLuminosity)
      .Property("GreyscaleBlend", &RawImago::GreyscaleBlend, &RawImago::SetGreyscaleBlend)
      .Property("GreyscaleTint", &RawImago::GreyscaleTint, &RawImago::SetGreyscaleTint)
      .Method("Refresh", &RawImago::Refresh);
  // Has one saturation value in place of the three greyscale ones, so names used for Imago's
  // greyscale do not carry over to it.
  r.Register<ReImage, Image>()
      .Field("_doubleSided", &ReImage::_doubleSided)
      .Field("_saturation", &ReImage::_saturation)
      .Property("DoubleSided", &ReImage::DoubleSided, &ReImage::SetDoubleSided)
      .Property("Saturation", &ReImage::Saturation, &ReImage::SetSaturation)
      .Method("Refresh", &ReImage::Refresh);
  // Names no base type, unlike the image types above, and offers its underscored fields without
  // matching properties; by name they can only be reached directly.
  r.Register<RawImage3D>()
      .Field("_serializedMaterial", &RawImage3D::_serializedMaterial)
      .Field("_serializedDiffuseMap", &RawImage3D::_serializedDiffuseMap)
      .Field("_serializedMask", &RawImage3D::_serializedMask)
      .Field("_uvRect", &RawImage3D::_uvRect)
      .Method("Initialize", &RawImage3D::Initialize);
  // Registered with its base alone: the type can be found, but this entry adds no members of its
  // own.
  r.Register<NoOpGraphic, engine::ui::Graphic>();
  // States its need for a RectTransform in the chain. This is set type by type, so a new widget
  // that works on a RectTransform has to ask for it too.
  r.Register<AutoFitter>()
      .Field("Padding", &AutoFitter::Padding)
      .Method("UpdateRectTransform", &AutoFitter::UpdateRectTransform)
      .RequiresRectTransform();
  r.Register<Bulletin>();
  // The click handler is registered as a method, so it can be bound to by the name "OnClick";
  // Bulletin above offers nothing by name.
  r.Register<BulletinButton>()
      .Field("PopupPrefab", &BulletinButton::PopupPrefab)
      .Field("URL", &BulletinButton::URL)
      .Method("OnClick", &BulletinButton::OnClick);
}

void RegisterMotion(engine::TypeRegistry& r) {
  using namespace moxa;
  r.Register<ButtonRepeat>()
      .Field("_repeatDelay", &ButtonRepeat::_repeatDelay)
      .Field("_repeatRetriggerInterval", &ButtonRepeat::_repeatRetriggerInterval)
      .RequiresRectTransform();
  // Found through the using directive as moxa::UI::KortexDispatcher, since that directive also
  // opens the namespaces nested by name inside moxa.
  r.Register<UI::KortexDispatcher>().Field("Source", &UI::KortexDispatcher::Source);
}

// These types are named without a namespace, and none states a base type. Those with no chained
// calls, such as HideGameobject, can be registered but have no field that could be set by name.
void RegisterSceneBehaviours(engine::TypeRegistry& r) {
  r.Register<AnimatorEvents>().Field("Pos", &AnimatorEvents::Pos).Method("ShowObj", &AnimatorEvents::ShowObj);
  r.Register<AudioDelayPlayer>()
      .Field("audioSource", &AudioDelayPlayer::audioSource)
      .Field("Delay", &AudioDelayPlayer::Delay);
  r.Register<AudioRandomVolumePitch>();
  // The three sets belong together by their number: gameobjectFrom1, gameobjectTo1 and Offset1,
  // and so on. A fourth set would need all three entries.
  r.Register<BoneAttachTo>()
      .Field("DeathName", &BoneAttachTo::DeathName)
      .Field("gameobjectFrom1", &BoneAttachTo::gameobjectFrom1)
      .Field("gameobjectFrom2", &BoneAttachTo::gameobjectFrom2)
      .Field("gameobjectFrom3", &BoneAttachTo::gameobjectFrom3)
      .Field("gameobjectTo1", &BoneAttachTo::gameobjectTo1)
      .Field("gameobjectTo2", &BoneAttachTo::gameobjectTo2)
      .Field("gameobjectTo3", &BoneAttachTo::gameobjectTo3)
      .Field("Offset1", &BoneAttachTo::Offset1)
      .Field("Offset2", &BoneAttachTo::Offset2)
      .Field("Offset3", &BoneAttachTo::Offset3);
  r.Register<PlayRandomAnimationStartFrame>().Field("AnimName", &PlayRandomAnimationStartFrame::AnimName);
  // onAnimationComplete is registered as a field like the plain settings, so it too can be reached
  // by name, next to the Play and Stop methods.
  r.Register<UISpriteAnimation>()
      .Field("sprites", &UISpriteAnimation::sprites)
      .Field("fps", &UISpriteAnimation::fps)
      .Field("playOnAwake", &UISpriteAnimation::playOnAwake)
      .Field("loop", &UISpriteAnimation::loop)
      .Field("destroyOnEnd", &UISpriteAnimation::destroyOnEnd)
      .Field("onAnimationComplete", &UISpriteAnimation::onAnimationComplete)
      .Method("Play", &UISpriteAnimation::Play)
      .Method("Stop", &UISpriteAnimation::Stop)
      .RequiresRectTransform();
  r.Register<ClickEvent>().Field("ClickAudioSource", &ClickEvent::ClickAudioSource);
  r.Register<ObjOnOff>()
      .Method("Show", &ObjOnOff::Show)
      .Method("HideNow", &ObjOnOff::HideNow)
      .Method("Hide", &ObjOnOff::Hide);
  r.Register<HideThisTimed>().Field("hideInTime", &HideThisTimed::hideInTime);
  r.Register<HideGameobject>();
  r.Register<DestroyObject>().Method("DestroyThis", &DestroyObject::DestroyThis);
  // The leading underscore is part of the registered name, so a binding has to spell it
  // "_BtnCloseMe".
  r.Register<BtnCloseMe>().Method("_BtnCloseMe", &BtnCloseMe::_BtnCloseMe);
  r.Register<DestroySceneThisTimed>()
      .Field("destroyTime", &DestroySceneThisTimed::destroyTime)
      .Field("sceneName", &DestroySceneThisTimed::sceneName);
  r.Register<RemoveEnemyCharacterPro>();
  r.Register<RemoveHeroCharacterPro>();
  r.Register<EnsureEventSystem>();
  r.Register<EnableRectMaskAtRuntime>().Field("RectMask2D", &EnableRectMaskAtRuntime::RectMask2D);
  r.Register<ResetPositionRotationScale>()
      .Field("ResetPosition", &ResetPositionRotationScale::ResetPosition)
      .Field("ResetRotation", &ResetPositionRotationScale::ResetRotation)
      .Field("ResetScale", &ResetPositionRotationScale::ResetScale);
}

// Spells out quib:: and moxa:: on each type instead of opening a namespace, which shows which of
// them are global, such as FrameTime and FxTest.
void RegisterDiagnostics(engine::TypeRegistry& r) {
  r.Register<quib::FPS>().Field("FPSLBL", &quib::FPS::FPSLBL);
  r.Register<FrameTime>();
  r.Register<moxa::PerformanceTest>()
      .Field("ReferencePrefab", &moxa::PerformanceTest::ReferencePrefab)
      .Method("BeginDraw", &moxa::PerformanceTest::BeginDraw)
      .Method("EndDraw", &moxa::PerformanceTest::EndDraw);
  // CurrentIndex is registered along with the setup fields, so the current position can be read or
  // set by name, while the Btn methods are there for buttons to bind to.
  r.Register<FxTest>()
      .Field("Fxlayer", &FxTest::Fxlayer)
      .Field("TotalTxt", &FxTest::TotalTxt)
      .Field("PrefabName", &FxTest::PrefabName)
      .Field("FxPrefabs", &FxTest::FxPrefabs)
      .Field("CurrentIndex", &FxTest::CurrentIndex)
      .Method("BtnPrev", &FxTest::BtnPrev)
      .Method("BtnNext", &FxTest::BtnNext)
      .Method("BtnPlay", &FxTest::BtnPlay)
      .Method("BtnFirst", &FxTest::BtnFirst)
      .Method("BtnLast", &FxTest::BtnLast);
  r.Register<PrefabTest>().Field("prefab", &PrefabTest::prefab);
  r.Register<ColorPrefab>().Field("color", &ColorPrefab::color);
  r.Register<ColorReader>();
  r.Register<DrawGizmos>();
  r.Register<DestroyInBuild>();
}

// The RectTransform need differs even between similar types: ScrollRawImage states it, while
// ScrollSpriteRender and CloudMover do not.
void RegisterTextAndScrolling(engine::TypeRegistry& r) {
  r.Register<AutoWidthWithText>().Field("ExtraWidth", &AutoWidthWithText::ExtraWidth).RequiresRectTransform();
  r.Register<ImageWidthFollowText>()
      .Field("FollowTextTarget", &ImageWidthFollowText::FollowTextTarget)
      .Field("ExtraWidth", &ImageWidthFollowText::ExtraWidth)
      .Field("image", &ImageWidthFollowText::image)
      .RequiresRectTransform();
  r.Register<ImageToGray>()
      .Field("TargetButton", &ImageToGray::TargetButton)
      .Field("DisabledColor", &ImageToGray::DisabledColor)
      .Field("thisImage", &ImageToGray::thisImage)
      .RequiresRectTransform();
  r.Register<CountdownTxt>()
      .Field("DisplaySeconds", &CountdownTxt::DisplaySeconds)
      .Field("From", &CountdownTxt::From)
      .Field("To", &CountdownTxt::To)
      .Field("CountdownText", &CountdownTxt::CountdownText)
      .RequiresRectTransform();
  r.Register<LinkOpener>().RequiresRectTransform();
  r.Register<ShowVersionBuild>().RequiresRectTransform();
  r.Register<CloudMover>().Field("speedX", &CloudMover::speedX);
  r.Register<ScrollRawImage>()
      .Field("scrollSpeed", &ScrollRawImage::scrollSpeed)
      .Field("offset", &ScrollRawImage::offset)
      .RequiresRectTransform();
  r.Register<ScrollSpriteRender>()
      .Field("sprites", &ScrollSpriteRender::sprites)
      .Field("speedX", &ScrollSpriteRender::speedX)
      .Field("speedY", &ScrollSpriteRender::speedY)
      .Field("sortingOrder", &ScrollSpriteRender::sortingOrder);
  r.Register<FaceCamera>().Field("KeepFacingCamera", &FaceCamera::KeepFacingCamera);
}

}  // namespace

// May be called again, also from several threads: std::call_once runs the groups a single time and
// makes other callers wait until they are done. If a group throws, the flag stays unset and the
// next call starts over from the first group, including those already registered.
void RegisterWidgetComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Bound by reference, so that the groups fill the shared registry and not a copy.
    auto& r = engine::TypeRegistry::Get();
    RegisterImageWidgets(r);
    RegisterMotion(r);
    RegisterSceneBehaviours(r);
    RegisterDiagnostics(r);
    RegisterTextAndScrolling(r);
  });
}
