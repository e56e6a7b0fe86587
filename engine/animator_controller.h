#pragma once
// Animation state machines as data: parameters, clips (name and length, no curves), layers of
// states and transitions. A controller is immutable once loaded and shared by every animator
// that plays it. The JSON form (one document per controller):
//
//   {
//     "name": "Drone",
//     "parameters": [ {"name": "FX Active", "type": "bool", "default": true},
//                     {"name": "Speed", "type": "float"}, {"name": "Hit", "type": "trigger"} ],
//     "clips": [ {"name": "Fly", "length": 1.0, "loop": true,
//                 "events": [ {"time": 0.5, "function": "ShowObj", "string": "2,hide"} ]} ],
//     "layers": [ {
//       "name": "Base", "weight": 1, "default": "Fly",
//       "states": [ {"name": "Fly", "clip": "Fly", "speed": 1, "speedParameter": "Multiplier",
//                    "tag": "", "behaviours": ["AnimBehavior_Start"],
//                    "transitions": [ {"to": "Disappear", "exitTime": 1, "duration": 0.1,
//                                      "conditions": [ {"parameter": "Hit", "mode": "if"} ]} ]} ],
//       "anyState": [ {"to": "Dead", "conditions": [ {"parameter": "Dead", "mode": "if"} ]} ]
//     } ]
//   }
//
// Parameter types: "float", "int", "bool", "trigger" ("default" optional). Condition modes:
// "if" and "ifNot" (bool, trigger), "greater" and "less" (float, int; "threshold"), "equals"
// and "notEqual" (int). A transition fires when its conditions all hold and, with "exitTime",
// once the state's normalised time has reached it (below 1: in every loop). "duration" is in
// seconds, or in the source state's length with "fixedDuration": false; "offset" is the
// normalised start time of the destination. Any-state transitions skip their own destination
// unless "canTransitionToSelf" is true. A state without a clip lasts one second. Behaviours
// name state-machine behaviour types registered in code. Unknown keys are errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Stable 32-bit hash of a state, parameter or tag name (FNV-1a).
int StringToHash(std::string_view name);

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  int nameHash = 0;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  int parameter = -1;  // index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimationEvent {
  float time = 0;  // seconds into the clip
  std::string function;
  std::string stringParameter;
  float floatParameter = 0;
  int intParameter = 0;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  bool loop = false;
  std::vector<AnimationEvent> events;
};

struct AnimatorTransition {
  int destination = -1;  // state index in the layer
  bool hasExitTime = false;
  float exitTime = 0;
  float duration = 0;
  bool fixedDuration = true;
  float offset = 0;
  bool canTransitionToSelf = false;
  std::vector<AnimatorCondition> conditions;
};

struct AnimatorState {
  std::string name;
  int nameHash = 0;
  int fullPathHash = 0;  // "Layer.State"
  std::string tag;
  int tagHash = 0;
  int clip = -1;  // index into the controller's clips
  float speed = 1;
  int speedParameter = -1;  // a float parameter multiplying the speed
  std::vector<AnimatorTransition> transitions;
  std::vector<std::string> behaviours;
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyState;

  // By short name hash or "Layer.State" hash; -1 when missing.
  int FindState(int hash) const;
};

class AnimatorController {
 public:
  // Null with `error` set ("layers[0].states[1].clip: unknown clip \"Walk\"") when the
  // document is malformed.
  static std::shared_ptr<const AnimatorController> Parse(std::string_view json, std::string& error);

  // Controllers by asset name: registered ones first, then the loader (the archives), each
  // loaded once and shared. Null when neither knows the name.
  using Loader = std::function<std::shared_ptr<const AnimatorController>(std::string_view name)>;
  static void SetLoader(Loader loader);
  static void Register(const std::string& assetName, std::shared_ptr<const AnimatorController> controller);
  static std::shared_ptr<const AnimatorController> Find(std::string_view assetName);
  static void ClearCache();

  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorLayer> layers;

  int FindParameter(int hash) const;
  int FindParameter(std::string_view name) const { return FindParameter(StringToHash(name)); }
  const AnimationClip* FindClip(std::string_view name) const;
  // Length in seconds of a state (its clip's, or 1 without a clip).
  float StateLength(const AnimatorState& state) const;
};

}  // namespace engine
