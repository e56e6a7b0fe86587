/*
 * Stateless helpers over engine objects: component lookup, layout sizes, shader re-binding, basis
 * matrices, rotations, and walks over object trees. The tree walks recurse through the children,
 * while operations on direct children work from a list copied beforehand. RotateTowards builds its
 * result from the two matrix setters, and both rotation helpers return a special value for
 * degenerate directions instead of dividing by zero. The two animator behaviours at the end share
 * one flag, set on entering a state and cleared on leaving one.
 */
#include "core/engine_extensions.h"

#include "engine/animator_controller.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/rendering.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace moxa {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

bool AnimatorExtension::HasState(const engine::Animator& animator, int layer, std::string_view stateName) {
  return animator.HasState(layer, engine::StringToHash(stateName));
}

engine::Component* GameObjectExtension::GetOrAddComponent(engine::GameObject& obj, const engine::TypeInfo& type) {
  for (const auto& c : obj.components())
    if (type.Matches(*c)) return c.get();
  // Tested after the search, so an abstract type can still find an existing component of a
  // subtype; only creating one is refused.
  if (type.IsAbstract()) throw std::invalid_argument(type.name() + " is abstract: it cannot be added");
  return obj.AttachComponent(type.Create());
}

Vector2 GameObjectExtension::GetPreferredSize(const engine::GameObject* obj) {
  if (!obj) return Vector2(0);
  auto* rect = engine::ui::RectOf(obj);
  if (!rect) return Vector2(0);
  bool hasElement = false;
  for (auto& c : obj->components())
    if (dynamic_cast<engine::ui::ILayoutElement*>(c.get())) hasElement = true;
  if (!hasElement) return Vector2(0);
  return {engine::ui::LayoutUtility::GetPreferredSize(rect, 0), engine::ui::LayoutUtility::GetPreferredSize(rect, 1)};
}

bool GameObjectExtension::IsDescendantOf(const engine::GameObject* obj, const engine::GameObject* root) {
  for (const engine::GameObject* g = obj; g; g = g->parent())
    if (g == root) return true;
  return false;
}

namespace {
void Rebind(engine::Material& m) {
  std::string name = m.shader ? m.shader->name : std::string();
  // The current shader's name is the only key. When no shader of that name is found, the material
  // keeps the one it has and a warning names both.
  if (auto shader = engine::Shader::Find(name)) {
    m.shader = shader;
  } else {
    engine::Log::Warning(std::string(GameObjectExtension::kShaderWarning) + name + " in material " + m.name);
  }
}
void ReconnectRenderers(engine::GameObject& g, bool root) {
  // The starting object is handled even when inactive. Below it an inactive object cuts off its
  // whole subtree, including children that are active themselves.
  if (!root && !g.activeSelf()) return;
  for (auto* r : g.GetComponents<engine::Renderer>())
    for (auto& m : r->materials)
      if (m) Rebind(*m);
  for (auto& c : g.children()) ReconnectRenderers(*c, false);
}
}  // namespace

void GameObjectExtension::ReconnectShaders(engine::GameObject& obj) {
  ReconnectRenderers(obj, true);
  for (auto* t : obj.GetComponentsInChildren<engine::Terrain>(true))
    if (t->materialTemplate) Rebind(*t->materialTemplate);
}

void Matrix4x4Extension::SetToBasis(glm::mat4& m, const Vector3& x, const Vector3& y, const Vector3& z) {
  m[0] = glm::vec4(x, 0);
  m[1] = glm::vec4(y, 0);
  m[2] = glm::vec4(z, 0);
  m[3] = glm::vec4(0, 0, 0, 1);
}

void Matrix4x4Extension::SetToInverseBasis(glm::mat4& m, const Vector3& x, const Vector3& y, const Vector3& z) {
  SetToBasis(m, x, y, z);
  // A transpose equals the inverse only for orthonormal axes, so x, y and z must be unit length
  // and mutually perpendicular for the name to hold.
  m = glm::transpose(m);
}

bool ObjectExtension::IsNull(const engine::Ref<engine::Object>& obj) { return !obj; }

namespace {
Vector3 Normalised(const Vector3& v) {
  float len = glm::length(v);
  // Very short vectors become zero, which avoids dividing by a length near zero.
  return len > 0.00001f ? v / len : Vector3(0);
}
}  // namespace

Quaternion QuaternionExtension::FromToRotation(const Vector3& from, const Vector3& to, const Vector3& axis) {
  Vector3 a = Normalised(axis);
  // Removing the part along the axis leaves the direction's projection onto the plane across it,
  // and the angle is measured between two such projections. With axis (0, 1, 0), from (1, 5, 0)
  // becomes (1, 0, 0).
  Vector3 f = from - a * glm::dot(from, a);
  if (glm::length(f) <= FLT_MIN) return Quaternion(0, 0, 0, 0);
  Vector3 t = to - a * glm::dot(to, a);
  if (glm::length(t) <= FLT_MIN) return Quaternion(0, 0, 0, 0);
  f = Normalised(f);
  t = Normalised(t);
  float d = glm::dot(f, t);
  float angle;
  // Nearly opposite directions get a half turn outright: their cross product is close to zero
  // there and gives no reliable sign.
  if (d < -0.9999f) {
    angle = static_cast<float>(M_PI);
  } else {
    // Rounding can push the dot product of two unit vectors just above 1, where acos gives NaN.
    angle = std::acos(std::min(d, 1.0f));
    // The cross product supplies the sign acos loses. With a = (0, 1, 0), f = (1, 0, 0) and t =
    // (0, 0, 1), cross(t, f) is (0, 1, 0), the dot is 1, and the angle becomes -90 degrees.
    if (glm::dot(a, glm::cross(t, f)) > 0) angle = -angle;
  }
  return engine::math::AngleAxis(angle * 57.29578f, a);
}

Quaternion QuaternionExtension::RotateTowards(const Vector3& from, const Vector3& to, const Vector3& up,
                                              const Vector3& right) {
  auto frame = [&](const Vector3& v, Vector3& x, Vector3& y, Vector3& z) {
    // For unit vectors this switches to right when v is within about 0.08 degrees of up or its
    // opposite, where the cross product below would all but vanish.
    Vector3 h = std::fabs(glm::dot(v, up)) < 0.999999f ? up : right;
    x = glm::cross(h, v);
    y = h;
    z = v;
  };
  Vector3 x1, y1, z1, x2, y2, z2;
  frame(from, x1, y1, z1);
  frame(to, x2, y2, z2);
  glm::mat4 m1, m2;
  Matrix4x4Extension::SetToInverseBasis(m1, x1, y1, z1);
  Matrix4x4Extension::SetToBasis(m2, x2, y2, z2);
  glm::mat3 r(m2 * m1);
  // A degenerate frame (a zero direction) has no rotation part: keep the identity.
  if (std::fabs(glm::determinant(r)) < 1e-6f) return engine::math::Identity();
  return glm::normalize(glm::quat_cast(r));
}

namespace {
// A snapshot, because detaching shrinks the live list. Looping by index over children A, B, C
// would detach A, then C, and leave B behind.
std::vector<engine::Transform*> ChildrenOf(engine::Transform& t) {
  std::vector<engine::Transform*> out;
  for (int i = 0; i < t.childCount(); ++i) out.push_back(t.GetChild(i));
  return out;
}
}  // namespace

void TransformExtension::DetachChildren(engine::Transform& t) {
  for (auto* c : ChildrenOf(t)) c->SetParent(nullptr, true);
}

void TransformExtension::DestroyChildren(engine::Transform& t) {
  for (auto* c : ChildrenOf(t)) engine::Destroy(c->gameObject());
}

void TransformExtension::DisableChildren(engine::Transform& t) {
  for (auto* c : ChildrenOf(t)) c->gameObject()->SetActive(false);
}

void TransformExtension::MoveToLayer(engine::Transform& t, int layer) {
  t.gameObject()->SetLayer(layer);
  for (int i = 0; i < t.childCount(); ++i) MoveToLayer(*t.GetChild(i), layer);
}

void TransformExtension::MoveToLevel(engine::Transform& t, int level) {
  int layer = t.gameObject()->layer();
  if (layer >= 0 && layer < static_cast<int>(LayerToSubLevel.size())) {
    int s = LayerToSubLevel[static_cast<std::size_t>(layer)];
    if (level >= 1) {
      // Each level owns three consecutive layers in the order back, middle, front: level 1 has 10
      // to 12, level 2 has 13 to 15, level 3 has 16 to 18. Layer 12 (front) moved to level 3 gives
      // 2 + 9 + 7 = 18.
      t.gameObject()->SetLayer(s + 3 * level + 7);
    } else {
      // Back and front both land on the UI layer, so front is not remembered: 12 goes to 5, and
      // raising that to level 1 gives 10.
      t.gameObject()->SetLayer(s == 1 ? kDefaultLayer : kUILayer);
    }
  }
  // Children are visited even when their parent kept its layer, and each uses its own sub-level.
  for (int i = 0; i < t.childCount(); ++i) MoveToLevel(*t.GetChild(i), level);
}

engine::Transform* TransformExtension::FindChildByRecursion(engine::Transform* t, std::string_view name) {
  if (!t || !t->gameObject()) return nullptr;
  if (t->gameObject()->name == name) return t;
  // Depth first: a deep match under an earlier child wins over a shallower one under a later
  // child.
  for (int i = 0; i < t->childCount(); ++i)
    if (auto* hit = FindChildByRecursion(t->GetChild(i), name)) return hit;
  return nullptr;
}

Vector2 Vector2Extension::Rotate(const Vector2& v, float degrees) {
  // Degrees to radians; a positive angle turns x towards y, so (1, 0) by 90 gives about (0, 1).
  float a = degrees * 0.01745329f;
  return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

namespace {
bool IsValueTypeName(std::string_view name, std::string_view own) {
  return name == own || name == std::string("Engine.").append(own) || name == "ValueType" || name == "Object";
}
}  // namespace

bool Vector2Extension::Is(const Vector2&, std::string_view typeName) { return IsValueTypeName(typeName, "Vector2"); }
bool Vector3Extension::Is(const Vector3&, std::string_view typeName) { return IsValueTypeName(typeName, "Vector3"); }

void AnimBehavior_Start::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  animator.SetBool(kFxActive, true);
}

void AnimBehavior_Terminate::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  animator.SetBool(kFxActive, false);
}

}  // namespace moxa
