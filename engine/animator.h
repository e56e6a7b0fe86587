#pragma once
// The animator: plays an AnimatorController's state machines headless (state, normalised time,
// transitions, parameters, behaviours, clip events), without poses. It steps in Update, in
// scaled time unless told to use unscaled time.
//
// Play and CrossFade take effect at the animator's next step, as do the state enter and exit
// callbacks they cause. A state switched at once exits the old state before it enters the new
// one; a cross-fade enters the destination when it begins and exits the source when it ends.
#include "engine/animator_controller.h"
#include "engine/component.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator;

struct AnimatorStateInfo {
  std::string name;  // empty when there is no state
  int shortNameHash = 0;
  int fullPathHash = 0;
  int tagHash = 0;
  float normalizedTime = 0;  // keeps growing past 1: 2.5 is half way through the third run
  float length = 0;          // seconds
  float speed = 1;           // the state's own speed
  float speedMultiplier = 1;
  bool loop = false;

  bool IsName(std::string_view n) const {
    int h = StringToHash(n);
    return !name.empty() && (h == shortNameHash || h == fullPathHash);
  }
  bool IsTag(std::string_view t) const { return !name.empty() && StringToHash(t) == tagHash; }
};

// A clip the current state of a layer plays.
struct AnimatorClipInfo {
  std::string name;
  float length = 0;  // seconds
  float weight = 1;
};

// Attached to states of a controller by type name; every animator gets its own instances.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
  virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
  virtual void OnStateExit(Animator&, const AnimatorStateInfo&, int /*layer*/) {}

  using Factory = std::function<std::unique_ptr<StateMachineBehaviour>()>;
  // Registration by the code that defines the behaviour, before controllers using it play.
  static void Register(const std::string& typeName, Factory factory);
  template <typename T>
  static void Register(const std::string& typeName) {
    Register(typeName, [] { return std::make_unique<T>(); });
  }
  static bool IsRegistered(std::string_view typeName);
  static std::unique_ptr<StateMachineBehaviour> Create(std::string_view typeName);
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
  ENGINE_COMPONENT(Animator)
 public:
  Animator();
  // A copy plays the same controller with the same settings, from its default states.
  Animator(const Animator& other);
  ~Animator() override;

  void SetController(std::shared_ptr<const AnimatorController> controller);
  // By asset name (AnimatorController::Find); an unknown name leaves no controller (logged).
  void SetControllerName(std::string_view assetName);
  const std::string& controllerName() const { return controllerName_; }
  const std::shared_ptr<const AnimatorController>& runtimeAnimatorController() const { return controller_; }
  bool isInitialized() const { return controller_ != nullptr; }

  float speed = 1;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  // false: disabling the animator sends it back to its default states and parameter values.
  bool keepStateOnDisable = false;

  // Unknown names and wrong types log a warning (once per name) and change nothing.
  void SetBool(std::string_view name, bool value);
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool HasParameter(std::string_view name) const;
  int parameterCount() const;

  // layer -1: the first layer that has the state. normalizedTime: where to start; without it a
  // state that is already playing keeps going and any other starts from 0.
  void Play(std::string_view stateName, int layer = -1, std::optional<float> normalizedTime = std::nullopt);
  void PlayHash(int stateHash, int layer = -1, std::optional<float> normalizedTime = std::nullopt);
  // Cross-fades over a share of the current state's length, or over seconds.
  void CrossFade(std::string_view stateName, float normalizedDuration, int layer = -1,
                 std::optional<float> normalizedTime = std::nullopt);
  void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1,
                            std::optional<float> normalizedTime = std::nullopt);

  bool HasState(int layer, int stateHash) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The clip of the layer's current state; empty when it has none (or there is no layer).
  std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
  // The destination of a running cross-fade; empty otherwise.
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;

  int layerCount() const;
  std::string GetLayerName(int layer) const;
  int GetLayerIndex(std::string_view name) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // The controller's clips (empty without one).
  const std::vector<AnimationClip>& animationClips() const;

  // Back to the default states and parameter values; behaviours see no exit.
  void Rebind();

  // Clip events call the method of their name on every component of the animator's object
  // that the type registry knows it for (with the event's string, int or float when the
  // method takes one); a handler set here replaces that. Null restores it.
  using EventHandler = std::function<void(Animator&, const AnimationEvent&)>;
  static void SetEventHandler(EventHandler handler);

 protected:
  void OnDisable() override;
  void Update() override;

 private:
  struct Params;
  struct LayerState;
  struct PendingPlay;
  void Build();
  void Step(double dt);
  void StepLayer(int index, double dt);
  AnimatorStateInfo Info(int layer, int state, double normalized) const;
  void Enter(int layer, int state, double normalized);
  void Exit(int layer, int state, double normalized);
  void Callbacks(int layer, int state, double normalized, int which);
  bool ConditionsHold(const AnimatorTransition& t) const;
  void Consume(const AnimatorTransition& t);
  bool TryTransitions(int layer, double previous, double current, bool first);
  void Begin(int layer, const AnimatorTransition& t);
  void FireEvents(int layer, int state, double from, double to);
  double StateSpeed(int layer, int state) const;
  double StateLength(int layer, int state) const;
  int ResolveLayer(int layer, int stateHash, const char* op) const;
  void QueuePlay(int stateHash, const std::string& label, int layer, std::optional<float> normalizedTime,
                 double fadeSeconds, bool fadeNormalized);
  int Param(std::string_view name, AnimatorParameterType type, const char* op) const;

  std::shared_ptr<const AnimatorController> controller_;
  std::string controllerName_;
  std::unique_ptr<Params> params_;
  std::vector<LayerState> layers_;
  mutable std::vector<std::string> warned_;
  bool busy_ = false;
};

}  // namespace engine
