#pragma once
// Extension operations on engine types, and the two animator-state behaviours that raise and
// lower "FX Active" (effects and drones end when it falls).
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace engine {
class TypeInfo;
}

#include <array>
#include <string>
#include <string_view>

namespace moxa {

class AnimatorExtension {
 public:
  static bool HasState(const engine::Animator& animator, int layer, std::string_view stateName);
};

class GameObjectExtension {
 public:
  // (preferred width, preferred height) of a UI object with a layout element, else (0, 0).
  static engine::Vector2 GetPreferredSize(const engine::GameObject* obj);
  template <typename T>
  static T* GetOrAddComponent(engine::GameObject& obj) {
    return obj.GetOrAddComponent<T>();
  }
  // The same for a type of the reflection registry: its first component of the type (or a
  // subtype), else a new one. Throws std::invalid_argument for an abstract type.
  static engine::Component* GetOrAddComponent(engine::GameObject& obj, const engine::TypeInfo& type);
  // The object itself counts; a null object is nobody's descendant.
  static bool IsDescendantOf(const engine::GameObject* obj, const engine::GameObject* root);
  // Re-binds the materials of the object's renderers (and its active descendants') and of its
  // terrains to the shaders of the same names.
  static void ReconnectShaders(engine::GameObject& obj);
  static constexpr std::string_view kShaderWarning = "unable to refresh shader: ";
};

class Matrix4x4Extension {
 public:
  static void SetToBasis(glm::mat4& m, const engine::Vector3& x, const engine::Vector3& y, const engine::Vector3& z);
  static void SetToInverseBasis(glm::mat4& m, const engine::Vector3& x, const engine::Vector3& y,
                                const engine::Vector3& z);
};

class ObjectExtension {
 public:
  // True for null and for a destroyed object.
  static bool IsNull(const engine::Ref<engine::Object>& obj);
};

class QuaternionExtension {
 public:
  // The rotation about `axis` only taking `from` to `to`; the all-zero quaternion (no
  // rotation at all) when either direction lies along the axis.
  static engine::Quaternion FromToRotation(const engine::Vector3& from, const engine::Vector3& to,
                                           const engine::Vector3& axis);
  static engine::Quaternion RotateTowards(const engine::Vector3& from, const engine::Vector3& to,
                                          const engine::Vector3& up, const engine::Vector3& right);
  static bool IsZero(const engine::Quaternion& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0; }
};

class TransformExtension {
 public:
  // Sub-level (0 back, 1 middle, 2 front) of layers 0 to 19.
  static constexpr std::array<int, 20> LayerToSubLevel = {1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
  static constexpr int kDefaultLayer = 0;
  static constexpr int kUILayer = 5;

  static void DetachChildren(engine::Transform& t);
  static void DestroyChildren(engine::Transform& t);
  static void DisableChildren(engine::Transform& t);
  static void MoveToLayer(engine::Transform& t, int layer);
  // Level 1 to 3 puts the tree on the UI layers of that drawing level, 0 or less back on
  // Default or UI. Objects on layers the table doesn't cover keep their layer.
  static void MoveToLevel(engine::Transform& t, int level);
  static engine::Transform* FindChildByRecursion(engine::Transform* t, std::string_view name);
};

class Vector2Extension {
 public:
  static engine::Vector2 Rotate(const engine::Vector2& v, float degrees);
  // Whether a boxed 2-vector is of the type named so.
  static bool Is(const engine::Vector2& v, std::string_view typeName);
};

class Vector3Extension {
 public:
  static bool Is(const engine::Vector3& v, std::string_view typeName);
};

class AnimBehavior_Start : public engine::StateMachineBehaviour {
 public:
  static constexpr const char* kTypeName = "AnimBehavior_Start";
  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) override;
};

class AnimBehavior_Terminate : public engine::StateMachineBehaviour {
 public:
  static constexpr const char* kTypeName = "AnimBehavior_Terminate";
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) override;
};

inline constexpr std::string_view kFxActive = "FX Active";

}  // namespace moxa
