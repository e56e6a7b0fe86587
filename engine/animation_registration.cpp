// Registers the motion component types (tweens, animator, particles) with the reflection registry.
#include "engine/animator.h"
#include "engine/particles.h"
#include "engine/reflection.h"
#include "engine/tween/tween_animation.h"
#include "engine/type_registrations.h"

namespace engine {

namespace {
// Asset type of the references these components hold.
constexpr const char* kControllerAsset = "controller";
}  // namespace

// Enums are registered ahead of the components whose fields use them. The strings are the names
// the registry knows the members by, so renaming a C++ member leaves its string alone unless the
// registered name is meant to change too.
void RegisterAnimationTypes(TypeRegistry& r) {
  // Linear plus the In, Out and InOut forms of ten curves. The table is written by hand, so a new
  // Ease value needs its own entry to have a name.
  r.RegisterEnum<Ease>("Ease", {
                                   {"Linear", Ease::Linear},           {"InSine", Ease::InSine},
                                   {"OutSine", Ease::OutSine},         {"InOutSine", Ease::InOutSine},
                                   {"InQuad", Ease::InQuad},           {"OutQuad", Ease::OutQuad},
                                   {"InOutQuad", Ease::InOutQuad},     {"InCubic", Ease::InCubic},
                                   {"OutCubic", Ease::OutCubic},       {"InOutCubic", Ease::InOutCubic},
                                   {"InQuart", Ease::InQuart},         {"OutQuart", Ease::OutQuart},
                                   {"InOutQuart", Ease::InOutQuart},   {"InQuint", Ease::InQuint},
                                   {"OutQuint", Ease::OutQuint},       {"InOutQuint", Ease::InOutQuint},
                                   {"InExpo", Ease::InExpo},           {"OutExpo", Ease::OutExpo},
                                   {"InOutExpo", Ease::InOutExpo},     {"InCirc", Ease::InCirc},
                                   {"OutCirc", Ease::OutCirc},         {"InOutCirc", Ease::InOutCirc},
                                   {"InBack", Ease::InBack},           {"OutBack", Ease::OutBack},
                                   {"InOutBack", Ease::InOutBack},     {"InElastic", Ease::InElastic},
                                   {"OutElastic", Ease::OutElastic},   {"InOutElastic", Ease::InOutElastic},
                                   {"InBounce", Ease::InBounce},       {"OutBounce", Ease::OutBounce},
                                   {"InOutBounce", Ease::InOutBounce},
                               });
  // Names for the loopType field of TweenAnimation, registered below next to its loop count.
  r.RegisterEnum<LoopType>(
      "LoopType", {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}, {"Incremental", LoopType::Incremental}});
  // Names for the rotateMode field of TweenAnimation.
  r.RegisterEnum<RotateMode>("RotateMode", {{"Fast", RotateMode::Fast}, {"FastBeyond360", RotateMode::FastBeyond360}});
  // Names for the type field of TweenAnimation. That component registers endValue, endAlpha and
  // endColor as separate fields, whichever type is chosen.
  r.RegisterEnum<TweenAnimationType>("TweenAnimationType", {{"Move", TweenAnimationType::Move},
                                                            {"LocalMove", TweenAnimationType::LocalMove},
                                                            {"Scale", TweenAnimationType::Scale},
                                                            {"Rotate", TweenAnimationType::Rotate},
                                                            {"LocalRotate", TweenAnimationType::LocalRotate},
                                                            {"Fade", TweenAnimationType::Fade},
                                                            {"Color", TweenAnimationType::Color}});
  // Names for the Animator field that Animator::Update reads to choose between the scaled and the
  // unscaled frame time.
  r.RegisterEnum<AnimatorUpdateMode>("AnimatorUpdateMode", {{"Normal", AnimatorUpdateMode::Normal},
                                                            {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});

  // The fields are bound to the members themselves, so a write through the registry runs no
  // setter. The five methods can be found by name, which is also how the animator's default event
  // handler looks for receivers: an animation event naming "Play" finds this one on a
  // TweenAnimation of the same object.
  r.Register<TweenAnimation>()
      .Field("type", &TweenAnimation::type)
      .Field("endValue", &TweenAnimation::endValue)
      .Field("endAlpha", &TweenAnimation::endAlpha)
      .Field("endColor", &TweenAnimation::endColor)
      .Field("duration", &TweenAnimation::duration)
      .Field("delay", &TweenAnimation::delay)
      .Field("ease", &TweenAnimation::ease)
      .Field("loops", &TweenAnimation::loops)
      .Field("loopType", &TweenAnimation::loopType)
      .Field("rotateMode", &TweenAnimation::rotateMode)
      .Field("relative", &TweenAnimation::relative)
      .Field("ignoreTimeScale", &TweenAnimation::ignoreTimeScale)
      .Field("autoPlay", &TweenAnimation::autoPlay)
      .Field("id", &TweenAnimation::id)
      .Method("Play", &TweenAnimation::Play)
      .Method("Pause", &TweenAnimation::Pause)
      .Method("Restart", &TweenAnimation::Restart)
      .Method("Complete", &TweenAnimation::Complete)
      .Method("Kill", &TweenAnimation::Kill);

  // The controller is a property and not a field because writing it has to run SetControllerName,
  // which looks the asset up and rebuilds the layers. Only the name of the incoming reference is
  // used; an empty name removes the controller. The other three are plain members that the
  // animator reads when it needs them.
  r.Register<Animator>()
      .Property(
          "controller",
          [](const Animator& a) {
            // Without a controller the reference is wholly empty, rather than a nameless one that
            // still carries the asset type.
            return a.controllerName().empty() ? AssetRef{} : AssetRef{a.controllerName(), kControllerAsset};
          },
          [](Animator& a, const AssetRef& ref) { a.SetControllerName(ref.name); })
      .Field("speed", &Animator::speed)
      .Field("updateMode", &Animator::updateMode)
      .Field("keepStateOnDisable", &Animator::keepStateOnDisable);

  // Fields only: no method is registered here, so a ParticleSystem offers animation events nothing
  // to call from this list.
  r.Register<ParticleSystem>()
      .Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("bursts", &ParticleSystem::bursts);
}

}  // namespace engine
