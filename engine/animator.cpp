/*
 * Runs the layers of an animator controller as state machines. Choosing a controller builds the
 * runtime layers and behaviours, and Rebind puts parameters and states at their defaults. Play and
 * cross-fade calls merely leave a request on a layer; the next step takes it up, advances time,
 * fires clip events, calls the behaviours and finally looks for a transition. Parameters are the
 * shared input: callers set them, conditions and state speeds read them, and a transition that is
 * taken clears its triggers. The controller can't be exchanged during a step.
 */
#include "engine/animator.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace engine {

namespace {

// Normalised times are sums of float frame times; a full run may end a hair short of 1.
constexpr double kSlack = 1e-6;
// At most this many loops of one clip fire their events in a single step.
constexpr int kMaxEventLoops = 16;

// Built on first use, so types may register from static initialisers in other source files. The
// transparent comparison lets a string_view be looked up without making a string.
std::map<std::string, StateMachineBehaviour::Factory, std::less<>>& Behaviours() {
  static std::map<std::string, StateMachineBehaviour::Factory, std::less<>> registry;
  return registry;
}

const char* TypeWord(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "parameter";
}

// The values index the name table in Callbacks, so both must keep the same order.
enum Which { kEnter, kUpdate, kExit };

// The default: the named method on the object's components, as the type registry knows them.
void CallByName(Animator& a, const AnimationEvent& e) {
  GameObject* g = a.gameObject();
  if (!g) return;
  // A called method may add or destroy components, so the loop walks a copy made of references and
  // skips those that have gone.
  std::vector<Ref<Component>> components;
  for (auto& c : g->components()) components.emplace_back(c.get());
  bool received = false;
  for (auto& ref : components) {
    Component* c = ref.Get();
    const TypeInfo* type = c ? TypeRegistry::Get().Of(*c) : nullptr;
    const MethodInfo* m = type ? type->FindMethod(e.function) : nullptr;
    if (!m) continue;
    // Set before the argument is checked, so a method that exists but doesn't fit gives the error
    // below and not a "no receiver" warning as well.
    received = true;
    Json args;
    // A single parameter takes the event value of its own type: for an "int" method and
    // intParameter 3 the arguments are [3]. For other types the arguments stay null, which the
    // next test reports.
    if (m->arity() == 1) {
      const std::string& p = m->parameterTypes()[0];
      if (p == "string")
        args = Json::array({e.stringParameter});
      else if (p == "int")
        args = Json::array({e.intParameter});
      else if (p == "float")
        args = Json::array({e.floatParameter});
    }
    if (m->arity() > 1 || (m->arity() == 1 && args.is_null())) {
      Log::Errorf("<Animator.Event> {}.{} can't take an animation event's argument.", type->name(), e.function);
      continue;
    }
    std::string error;
    if (!m->Invoke(*c, args, nullptr, &error))
      Log::Errorf("<Animator.Event> {}.{} on \"{}\": {}", type->name(), e.function, g->name, error);
  }
  if (!received) Log::Warningf("<Animator.Event> No receiver for \"{}\" on \"{}\".", e.function, g->name);
}

// One handler serves all animators, starting with the lookup by name.
Animator::EventHandler& Handler() {
  static Animator::EventHandler handler = CallByName;
  return handler;
}

}  // namespace

// ---- Behaviour registry ----

void StateMachineBehaviour::Register(const std::string& typeName, Factory factory) {
  // A name registered twice keeps the later factory. Animators already built keep the behaviours
  // they have.
  Behaviours()[typeName] = std::move(factory);
}

bool StateMachineBehaviour::IsRegistered(std::string_view typeName) {
  return Behaviours().find(typeName) != Behaviours().end();
}

// An unknown name and an empty factory both give null, which Build logs and skips.
std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view typeName) {
  auto it = Behaviours().find(typeName);
  if (it == Behaviours().end() || !it->second) return nullptr;
  return it->second();
}

// An empty handler brings the default back, so events can't be switched off by passing nothing.
void Animator::SetEventHandler(EventHandler handler) {
  Handler() = handler ? std::move(handler) : EventHandler(CallByName);
}

// ---- Runtime state ----

struct Animator::Params {
  // One slot per parameter, at the parameter's index in the controller. The type decides which
  // field counts; triggers share b with booleans.
  struct Value {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  std::vector<Value> values;
};

// A play request with its state already resolved to an index. A missing normalized time differs
// from 0: it leaves a state that is already playing undisturbed.
struct Animator::PendingPlay {
  int state = -1;
  std::optional<float> normalized;
  double fade = 0;
  bool fadeNormalized = false;
};

// The state and next fields are indexes into the layer's states. The fields from next to fade
// describe a cross-fade and mean something only while next is 0 or more.
struct Animator::LayerState {
  int state = -1;
  // Counted in runs of the state: 2.25 is a quarter of the way into the third run.
  double normalized = 0;
  // False until the first state's enter callback is due, which is in the first step and not when
  // the controller is set.
  bool entered = false;
  bool first = true;  // the current state has not stepped yet
  int next = -1;      // destination of a running cross-fade
  double nextNormalized = 0;
  double elapsed = 0;
  double fade = 0;  // seconds
  float weight = 1;
  std::optional<PendingPlay> pending;
  std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;  // per state
};

Animator::Animator() : params_(std::make_unique<Params>()) {}

// The controller is shared, but playback isn't copied: Build gives the copy its own parameters and
// behaviours, and it starts from the default states.
Animator::Animator(const Animator& other)
    : Component(other),
      speed(other.speed),
      updateMode(other.updateMode),
      keepStateOnDisable(other.keepStateOnDisable),
      controller_(other.controller_),
      controllerName_(other.controllerName_),
      params_(std::make_unique<Params>()) {
  Build();
}

// Defined here because the parameter and layer types are complete only in this file.
Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // StepLayer holds references into the layers while callbacks and event handlers run, and Build
  // would destroy those layers under it.
  if (busy_) {
    Log::Error("<Animator.SetController> The controller can't change while the animator steps.");
    return;
  }
  controller_ = std::move(controller);
  controllerName_ = controller_ ? controller_->name : std::string();
  // Names already warned about may mean something else in the new controller.
  warned_.clear();
  Build();
}

// An unknown name warns and then clears the controller, as an empty name does.
void Animator::SetControllerName(std::string_view assetName) {
  auto c = assetName.empty() ? nullptr : AnimatorController::Find(assetName);
  if (!assetName.empty() && !c) Log::Warningf("<Animator.controller> Unknown animator controller \"{}\".", assetName);
  SetController(c);
  // SetController stores the controller's own name, so the asset name that was asked for is put
  // back afterwards for the reflected property to return.
  if (c) controllerName_ = std::string(assetName);
}

// Makes one layer state per controller layer and one list of behaviours per state, keeping the
// controller's indexes throughout. Each animator gets its own behaviour instances. An unknown
// behaviour is logged and left out; the state works without it.
void Animator::Build() {
  layers_.clear();
  params_->values.clear();
  if (!controller_) return;
  layers_.resize(controller_->layers.size());
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    const AnimatorLayer& def = controller_->layers[li];
    auto& per = layers_[li].behaviours;
    per.resize(def.states.size());
    for (std::size_t si = 0; si < def.states.size(); ++si) {
      for (const std::string& type : def.states[si].behaviours) {
        auto b = StateMachineBehaviour::Create(type);
        if (!b) {
          Log::Errorf("<Animator.SetController> Unknown state behaviour \"{}\" on state \"{}\" of \"{}\".", type,
                      def.states[si].name, controller_->name);
          continue;
        }
        per[si].push_back(std::move(b));
      }
    }
  }
  Rebind();
}

// Keeps the behaviour instances and calls no exit callbacks; the next step enters the default
// state afresh. Layers are changed in place, so the reference held by StepLayer stays valid if a
// callback leads here.
void Animator::Rebind() {
  if (!controller_) return;
  params_->values.assign(controller_->parameters.size(), {});
  for (std::size_t i = 0; i < controller_->parameters.size(); ++i) {
    const auto& p = controller_->parameters[i];
    auto& v = params_->values[i];
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
  }
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    auto& L = layers_[li];
    const AnimatorLayer& def = controller_->layers[li];
    L.state = def.defaultState;
    L.normalized = 0;
    L.entered = false;
    L.first = true;
    L.next = -1;
    L.nextNormalized = 0;
    L.elapsed = 0;
    L.fade = 0;
    L.weight = def.defaultWeight;
    L.pending.reset();
  }
}

// ---- Parameters ----

int Animator::Param(std::string_view name, AnimatorParameterType type, const char* op) const {
  // Parameters are often set every frame, so a name is reported once per controller. A missing
  // parameter and one of the wrong type share the same key.
  auto warnOnce = [&](const std::string& key, const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning(text);
  };
  if (!controller_) {
    warnOnce("", fmt::format("<Animator.{}> The animator on \"{}\" has no controller.", op, GetName()));
    return -1;
  }
  int idx = controller_->FindParameter(name);
  if (idx < 0) {
    warnOnce(std::string(name), fmt::format("<Animator.{}> Parameter \"{}\" does not exist.", op, name));
    return -1;
  }
  auto actual = controller_->parameters[static_cast<std::size_t>(idx)].type;
  // A trigger's flag may be read with GetBool, but SetBool on a trigger is refused.
  bool flagRead = type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger &&
                  std::string_view(op) == "GetBool";
  if (actual != type && !flagRead) {
    warnOnce(std::string(name), fmt::format("<Animator.{}> Parameter \"{}\" is a {}, not a {}.", op, name,
                                            TypeWord(actual), TypeWord(type)));
    return -1;
  }
  return idx;
}

// As in the other setters, a name that Param rejects changes nothing.
void Animator::SetBool(std::string_view name, bool value) {
  int i = Param(name, AnimatorParameterType::Bool, "SetBool");
  if (i >= 0) params_->values[static_cast<std::size_t>(i)].b = value;
}
void Animator::SetFloat(std::string_view name, float value) {
  int i = Param(name, AnimatorParameterType::Float, "SetFloat");
  if (i >= 0) params_->values[static_cast<std::size_t>(i)].f = value;
}
void Animator::SetInteger(std::string_view name, int value) {
  int i = Param(name, AnimatorParameterType::Int, "SetInteger");
  if (i >= 0) params_->values[static_cast<std::size_t>(i)].i = value;
}
// The flag stays up until a transition that tests it is taken, ResetTrigger is called or the
// animator is rebound.
void Animator::SetTrigger(std::string_view name) {
  int i = Param(name, AnimatorParameterType::Trigger, "SetTrigger");
  if (i >= 0) params_->values[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  int i = Param(name, AnimatorParameterType::Trigger, "ResetTrigger");
  if (i >= 0) params_->values[static_cast<std::size_t>(i)].b = false;
}
// The getters give false or 0 for a name that Param rejects, the same as a real value;
// HasParameter tells them apart.
bool Animator::GetBool(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Bool, "GetBool");
  return i >= 0 && params_->values[static_cast<std::size_t>(i)].b;
}
float Animator::GetFloat(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Float, "GetFloat");
  return i >= 0 ? params_->values[static_cast<std::size_t>(i)].f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Int, "GetInteger");
  return i >= 0 ? params_->values[static_cast<std::size_t>(i)].i : 0;
}
bool Animator::HasParameter(std::string_view name) const {
  return controller_ && controller_->FindParameter(name) >= 0;
}
int Animator::parameterCount() const { return controller_ ? static_cast<int>(controller_->parameters.size()) : 0; }

// ---- Playing states ----

int Animator::ResolveLayer(int layer, int stateHash, const char* op) const {
  // The missing controller is reported here, a missing state by the caller, which knows the name
  // that was asked for.
  if (!controller_) {
    Log::Warningf("<Animator.{}> The animator on \"{}\" has no controller.", op, GetName());
    return -1;
  }
  // A given layer must contain the state itself. A negative one means the first layer that has it:
  // for a state in layers 1 and 2 the result is 1.
  if (layer >= 0) {
    if (layer >= layerCount() || controller_->layers[static_cast<std::size_t>(layer)].FindState(stateHash) < 0)
      return -1;
    return layer;
  }
  for (int li = 0; li < layerCount(); ++li)
    if (controller_->layers[static_cast<std::size_t>(li)].FindState(stateHash) >= 0) return li;
  return -1;
}

// Nothing changes until the layer's next step, so state queries right after the call still show
// the old state. A second request before that step replaces the first.
void Animator::QueuePlay(int stateHash, const std::string& label, int layer, std::optional<float> normalizedTime,
                         double fadeSeconds, bool fadeNormalized) {
  const char* op = fadeSeconds > 0 ? "CrossFade" : "Play";
  int li = ResolveLayer(layer, stateHash, op);
  if (li < 0) {
    if (controller_) Log::Warningf("<Animator.{}> State \"{}\" could not be found on \"{}\".", op, label, GetName());
    return;
  }
  PendingPlay p;
  p.state = controller_->layers[static_cast<std::size_t>(li)].FindState(stateHash);
  p.normalized = normalizedTime;
  // With a fade of 0 or less a cross-fade is handled as a plain Play.
  p.fade = std::max(0.0, fadeSeconds);
  p.fadeNormalized = fadeNormalized;
  layers_[static_cast<std::size_t>(li)].pending = p;
}

void Animator::Play(std::string_view stateName, int layer, std::optional<float> normalizedTime) {
  QueuePlay(StringToHash(stateName), std::string(stateName), layer, normalizedTime, 0, false);
}
// The hash in decimal stands in for the name in warnings.
void Animator::PlayHash(int stateHash, int layer, std::optional<float> normalizedTime) {
  QueuePlay(stateHash, std::to_string(stateHash), layer, normalizedTime, 0, false);
}
// The duration is a fraction of the state being left: 0.25 of a 2-second state is half a second.
// It is converted when the request is taken up, since the state may differ by then.
void Animator::CrossFade(std::string_view stateName, float normalizedDuration, int layer,
                         std::optional<float> normalizedTime) {
  QueuePlay(StringToHash(stateName), std::string(stateName), layer, normalizedTime, normalizedDuration, true);
}
void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer,
                                    std::optional<float> normalizedTime) {
  QueuePlay(StringToHash(stateName), std::string(stateName), layer, normalizedTime, seconds, false);
}

// ---- Queries ----

int Animator::layerCount() const { return static_cast<int>(layers_.size()); }

std::string Animator::GetLayerName(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  return controller_->layers[static_cast<std::size_t>(layer)].name;
}
int Animator::GetLayerIndex(std::string_view name) const {
  for (int i = 0; i < layerCount(); ++i)
    if (controller_->layers[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}
float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0;
  return layers_[static_cast<std::size_t>(layer)].weight;
}
// Weights are held between 0 and 1, so 1.5 is stored as 1; an unknown layer is ignored.
void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= layerCount()) return;
  layers_[static_cast<std::size_t>(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

bool Animator::HasState(int layer, int stateHash) const {
  if (!controller_ || layer < 0 || layer >= layerCount()) return false;
  return controller_->layers[static_cast<std::size_t>(layer)].FindState(stateHash) >= 0;
}

// The static empty list gives callers without a controller something lasting to refer to.
const std::vector<AnimationClip>& Animator::animationClips() const {
  static const std::vector<AnimationClip> none;
  return controller_ ? controller_->clips : none;
}

double Animator::StateLength(int layer, int state) const {
  const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  return controller_->StateLength(st);
}

// A state speed of 1.5 with its parameter at 2 gives 3. The float slot is read whatever the
// parameter's type; the animator's own speed is applied in StepLayer.
double Animator::StateSpeed(int layer, int state) const {
  const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  double s = st.speed;
  if (st.speedParameter >= 0) s *= params_->values[static_cast<std::size_t>(st.speedParameter)].f;
  return s;
}

// Speed and multiplier are reported apart, without the animator's own speed. A state of -1 gives a
// default info.
AnimatorStateInfo Animator::Info(int layer, int state, double normalized) const {
  AnimatorStateInfo info;
  if (!controller_ || state < 0) return info;
  const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  info.name = st.name;
  info.shortNameHash = st.nameHash;
  info.fullPathHash = st.fullPathHash;
  info.tagHash = st.tagHash;
  info.normalizedTime = static_cast<float>(normalized);
  info.length = static_cast<float>(controller_->StateLength(st));
  info.speed = st.speed;
  info.speedMultiplier = st.speedParameter >= 0 ? params_->values[static_cast<std::size_t>(st.speedParameter)].f : 1.0f;
  info.loop = st.clip >= 0 && controller_->clips[static_cast<std::size_t>(st.clip)].loop;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const auto& L = layers_[static_cast<std::size_t>(layer)];
  return Info(layer, L.state, L.normalized);
}

// The weight is reported as 1 even during a cross-fade, and a state without a clip gives an empty
// list.
std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const auto& L = layers_[static_cast<std::size_t>(layer)];
  const auto& states = controller_->layers[static_cast<std::size_t>(layer)].states;
  if (L.state < 0 || L.state >= static_cast<int>(states.size())) return {};
  int clip = states[static_cast<std::size_t>(L.state)].clip;
  if (clip < 0 || clip >= static_cast<int>(controller_->clips.size())) return {};
  const AnimationClip& c = controller_->clips[static_cast<std::size_t>(clip)];
  return {AnimatorClipInfo{c.name, c.length, 1}};
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const auto& L = layers_[static_cast<std::size_t>(layer)];
  return L.next >= 0 ? Info(layer, L.next, L.nextNormalized) : AnimatorStateInfo{};
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

// ---- Stepping ----

void Animator::OnDisable() {
  // The reset includes parameters and waiting play requests, not just the states.
  if (!keepStateOnDisable) Rebind();
}

void Animator::Update() {
  if (!controller_) return;
  double dt = updateMode == AnimatorUpdateMode::UnscaledTime ? Runtime::Get().clock().unscaledDeltaTime()
                                                             : Runtime::Get().clock().deltaTime();
  Step(dt);
}

// The active test is repeated for each layer because a callback in one layer may disable the
// object before the next is stepped.
void Animator::Step(double dt) {
  busy_ = true;
  for (int li = 0; li < layerCount() && isActiveAndEnabled(); ++li) StepLayer(li, dt);
  busy_ = false;
}

void Animator::Callbacks(int layer, int state, double normalized, int which) {
  auto& per = layers_[static_cast<std::size_t>(layer)].behaviours;
  if (state < 0 || static_cast<std::size_t>(state) >= per.size() || per[static_cast<std::size_t>(state)].empty())
    return;
  // Taken once before the loop, so every behaviour of the state gets the same info even if an
  // earlier one changes parameters.
  AnimatorStateInfo info = Info(layer, state, normalized);
  static const char* const kOps[] = {"OnStateEnter", "OnStateUpdate", "OnStateExit"};
  for (auto& b : per[static_cast<std::size_t>(state)]) {
    // A behaviour that throws is logged, and the rest still run; the exception doesn't cut the
    // step short with a state half changed.
    try {
      if (which == kEnter)
        b->OnStateEnter(*this, info, layer);
      else if (which == kUpdate)
        b->OnStateUpdate(*this, info, layer);
      else
        b->OnStateExit(*this, info, layer);
    } catch (const std::exception& e) {
      Log::Errorf("<Animator.{}> State \"{}\" on \"{}\": {}", kOps[which], info.name, GetName(), e.what());
    } catch (...) {
      Log::Errorf("<Animator.{}> State \"{}\" on \"{}\" failed", kOps[which], info.name, GetName());
    }
  }
}

void Animator::Enter(int layer, int state, double normalized) { Callbacks(layer, state, normalized, kEnter); }
void Animator::Exit(int layer, int state, double normalized) { Callbacks(layer, state, normalized, kExit); }

// All conditions must hold, and a transition with none holds at once.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const auto& c : t.conditions) {
    const auto& v = params_->values[static_cast<std::size_t>(c.parameter)];
    auto type = controller_->parameters[static_cast<std::size_t>(c.parameter)].type;
    // Greater and Less compare as floats and are strict: an integer 2 doesn't pass Greater with
    // threshold 2.
    float number = type == AnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Greater: ok = number > c.threshold; break;
      case AnimatorConditionMode::Less: ok = number < c.threshold; break;
      // Equality uses the integer slot with the threshold rounded, so 2.6 asks for 3.
      case AnimatorConditionMode::Equals: ok = v.i == static_cast<int>(std::lround(c.threshold)); break;
      case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<int>(std::lround(c.threshold)); break;
    }
    if (!ok) return false;
  }
  return true;
}

// Called only for a transition that is taken, so a trigger waits through steps in which the other
// conditions fail.
void Animator::Consume(const AnimatorTransition& t) {
  for (const auto& c : t.conditions)
    if (controller_->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      params_->values[static_cast<std::size_t>(c.parameter)].b = false;
}

namespace {
// With an exit time of 1 or more the transition waits for that point of the first run and may
// fire any time after; below 1 it may fire from that point of each run to the run's end.
bool ExitTimeReached(const AnimatorTransition& t, double previous, double current, bool first) {
  if (!t.hasExitTime) return true;
  double e = t.exitTime;
  if (e >= 1) return current >= e - kSlack;
  // With exit time 0.75, a time of 1.8 is 0.8 into its run and passes.
  if (current - std::floor(current) >= e - kSlack) return true;
  double p = first ? previous - kSlack : previous;
  // Catches a step that jumps over the point and the run's end: from 0.7 to 1.1 with exit time
  // 0.75 the floors are -1 and 0, so the point was crossed.
  return std::floor(current - e + kSlack) > std::floor(p - e + kSlack);
}
}  // namespace

// Any-state transitions come before the state's own, and the first that fits in list order wins,
// so at most one starts per step.
bool Animator::TryTransitions(int layer, double previous, double current, bool first) {
  auto& L = layers_[static_cast<std::size_t>(layer)];
  const AnimatorLayer& def = controller_->layers[static_cast<std::size_t>(layer)];
  for (const auto& t : def.anyState) {
    // Without this an any-state transition whose condition stays true would restart its
    // destination every step.
    if (!t.canTransitionToSelf && t.destination == L.state) continue;
    if (ExitTimeReached(t, previous, current, first) && ConditionsHold(t)) {
      Begin(layer, t);
      return true;
    }
  }
  for (const auto& t : def.states[static_cast<std::size_t>(L.state)].transitions) {
    if (ExitTimeReached(t, previous, current, first) && ConditionsHold(t)) {
      Begin(layer, t);
      return true;
    }
  }
  return false;
}

void Animator::Begin(int layer, const AnimatorTransition& t) {
  auto& L = layers_[static_cast<std::size_t>(layer)];
  // Triggers are cleared before any callback, so one set again by an enter callback survives.
  Consume(t);
  // A relative duration is a share of the state being left: 0.25 of 2 seconds is 0.5.
  double fade = t.fixedDuration ? t.duration : t.duration * StateLength(layer, L.state);
  // With no fade the old state exits before the new one enters. With a fade the order turns round:
  // the new state enters now and the old one exits when StepLayer ends the fade.
  if (fade <= 0) {
    Exit(layer, L.state, L.normalized);
    L.state = t.destination;
    L.normalized = t.offset;
    L.first = true;
    Enter(layer, L.state, L.normalized);
    return;
  }
  L.next = t.destination;
  L.nextNormalized = t.offset;
  L.elapsed = 0;
  L.fade = fade;
  Enter(layer, L.next, L.nextNormalized);
}

// Covers the span after from up to and including to, in runs. A state that stands still or plays
// backwards fires nothing.
void Animator::FireEvents(int layer, int state, double from, double to) {
  const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  if (st.clip < 0 || to <= from) return;
  const AnimationClip& clip = controller_->clips[static_cast<std::size_t>(st.clip)];
  if (clip.events.empty() || !Handler()) return;
  double len = clip.length;
  // A clip that does not loop plays its events in its first run only.
  double lastRun = clip.loop ? std::floor(to) : 0;
  double firstRun = std::max(0.0, std::floor(from));
  // After a very long frame the oldest runs are dropped, so the most recent events still fire.
  if (lastRun - firstRun > kMaxEventLoops) firstRun = lastRun - kMaxEventLoops;
  for (double run = firstRun; run <= lastRun; ++run) {
    for (const auto& e : clip.events) {
      // An event at 0.5 s of a 2-second clip falls at 3.25 in run 3. The active test below is
      // repeated per event because a handler may disable the object.
      double at = run + e.time / len;
      if (at > from && at <= to + kSlack && isActiveAndEnabled()) {
        AnimationEvent copy = e;  // the handler may replace the controller
        Handler()(*this, copy);
      }
    }
  }
}

void Animator::StepLayer(int index, double dt) {
  auto& L = layers_[static_cast<std::size_t>(index)];
  if (L.pending) {
    PendingPlay p = *L.pending;
    // Cleared before any callback runs, so a Play made from a callback stays queued for the next
    // step.
    L.pending.reset();
    if (!L.entered) {
      // Played before the first step: straight into the state, the default never entered.
      L.state = p.state;
      L.normalized = p.normalized.value_or(0);
      L.entered = true;
      L.first = true;
      Enter(index, L.state, L.normalized);
    } else if (p.fade <= 0) {
      // Both states of a running fade have been entered, so the destination has to exit too.
      if (L.next >= 0) {
        Exit(index, L.next, L.nextNormalized);
        L.next = -1;
      }
      // Playing the current state without a time lets it run on; with a time it exits and enters
      // again from there.
      if (p.state != L.state || p.normalized) {
        Exit(index, L.state, L.normalized);
        L.state = p.state;
        L.normalized = p.normalized.value_or(0);
        L.first = true;
        Enter(index, L.state, L.normalized);
      }
    } else if (p.state != L.state || p.normalized) {
      if (L.next >= 0) {  // a running fade ends at once
        // The destination becomes the current state, so the new fade starts from it and three
        // states never overlap.
        Exit(index, L.state, L.normalized);
        L.state = L.next;
        L.normalized = L.nextNormalized;
        L.next = -1;
      }
      L.next = p.state;
      L.nextNormalized = p.normalized.value_or(0);
      L.elapsed = 0;
      // Measured on the state now being left, which may be the destination promoted just above.
      L.fade = p.fadeNormalized ? p.fade * StateLength(index, L.state) : p.fade;
      Enter(index, L.next, L.nextNormalized);
    }
  }
  // Reached on the first step when no play request came before it.
  if (!L.entered) {
    L.entered = true;
    L.first = true;
    Enter(index, L.state, L.normalized);
  }
  // An enter callback may have disabled the object; time must not advance then.
  if (!isActiveAndEnabled()) return;

  double previous = L.normalized;
  double scaled = dt * speed;
  // With dt 0.1, animator speed 1, state speed 2 and length 4, the time grows by 0.05 of a run.
  L.normalized += scaled * StateSpeed(index, L.state) / StateLength(index, L.state);
  // On the first step the span starts a hair earlier, because the start is otherwise excluded and
  // an event at time 0 would never fire. During a fade only the state being left fires events.
  FireEvents(index, L.state, L.first ? previous - kSlack : previous, L.normalized);

  if (L.next >= 0) {
    L.nextNormalized += scaled * StateSpeed(index, L.next) / StateLength(index, L.next);
    // Fade time follows the animator's speed but not the speeds of the two states.
    L.elapsed += scaled;
    Callbacks(index, L.state, L.normalized, kUpdate);
    Callbacks(index, L.next, L.nextNormalized, kUpdate);
    if (L.elapsed >= L.fade - kSlack) {
      Exit(index, L.state, L.normalized);
      L.state = L.next;
      L.normalized = L.nextNormalized;
      L.next = -1;
      // The new state has been stepping during the fade, so its start has already passed.
      L.first = false;
    }
    // No transition is looked for while a fade runs, nor in the step that ends it.
    return;
  }
  Callbacks(index, L.state, L.normalized, kUpdate);
  bool first = L.first;
  // Cleared before the search, since an immediate transition sets it again for the state it
  // enters.
  L.first = false;
  TryTransitions(index, previous, L.normalized, first);
}

}  // namespace engine
