#include "core/lua_exports.h"

// Account, sandbox, profile, localizer, platform and bus exports.
#include "core/lua_exports_services.h"

#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "engine/math.h"

#include <fmt/format.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace moxa {

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using lua::Meta;

std::string F(float v) { return lua::FormatNumber(v); }

void RegisterHost() {
  lua::SingletonClass<lua::Env>("MOXA.LuaEnv");
  lua::SingletonClass<Lua>("MOXA.Lua")
      .StaticReadOnly("Instance", []() -> Lua& { return Lua::Instance(); })
      // The field reads and writes from scripts, but nothing replaces the environment: the
      // only value it takes is the one it holds.
      .Property(
          "env", [](Lua& host) -> lua::Env& { return host.env; },
          [](Lua& host, lua::Env& env) {
            if (&env != &host.env) throw std::invalid_argument("the host's environment cannot be replaced");
          });
}

void RegisterVector2() {
  lua::ValueClass<Vector2>("Engine.Vector2")
      .Constructor([] { return Vector2(0); })
      .Constructor([](float x, float y) { return Vector2(x, y); })
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .ReadOnly("magnitude", [](const Vector2& v) { return glm::length(v); })
      .ReadOnly("sqrMagnitude", [](const Vector2& v) { return glm::dot(v, v); })
      .ReadOnly("normalized",
                [](const Vector2& v) {
                  float len = glm::length(v);
                  return len > 1e-5f ? v / len : Vector2(0);
                })
      .Method("Set", [](Vector2& v, float x, float y) { v = Vector2(x, y); })
      .StaticReadOnly("zero", [] { return Vector2(0, 0); })
      .StaticReadOnly("one", [] { return Vector2(1, 1); })
      .StaticReadOnly("up", [] { return Vector2(0, 1); })
      .StaticReadOnly("down", [] { return Vector2(0, -1); })
      .StaticReadOnly("left", [] { return Vector2(-1, 0); })
      .StaticReadOnly("right", [] { return Vector2(1, 0); })
      .Static("Distance", [](const Vector2& a, const Vector2& b) { return glm::distance(a, b); })
      .Static("Dot", [](const Vector2& a, const Vector2& b) { return glm::dot(a, b); })
      .Static("Lerp", [](const Vector2& a, const Vector2& b, float t) { return a + (b - a) * engine::math::Clamp01(t); })
      .Operator<Meta::Add>([](const Vector2& a, const Vector2& b) { return a + b; })
      .Operator<Meta::Sub>([](const Vector2& a, const Vector2& b) { return a - b; })
      .Operator<Meta::Mul>([](const Vector2& a, float k) { return a * k; })
      .Operator<Meta::Mul>([](float k, const Vector2& a) { return a * k; })
      .Operator<Meta::Div>([](const Vector2& a, float k) { return a / k; })
      .Operator<Meta::Unm>([](const Vector2& a) { return -a; })
      .ToString([](const Vector2& v) { return fmt::format("({}, {})", F(v.x), F(v.y)); });
}

void RegisterVector3() {
  namespace m = engine::math;
  lua::ValueClass<Vector3>("Engine.Vector3")
      .Constructor([] { return Vector3(0); })
      .Constructor([](float x, float y) { return Vector3(x, y, 0); })
      .Constructor([](float x, float y, float z) { return Vector3(x, y, z); })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .ReadOnly("magnitude", [](const Vector3& v) { return glm::length(v); })
      .ReadOnly("sqrMagnitude", [](const Vector3& v) { return glm::dot(v, v); })
      .ReadOnly("normalized", [](const Vector3& v) { return m::Normalized(v); })
      .Method("Normalize", [](Vector3& v) { v = m::Normalized(v); })
      .Method("Set", [](Vector3& v, float x, float y, float z) { v = Vector3(x, y, z); })
      .StaticReadOnly("zero", [] { return Vector3(0, 0, 0); })
      .StaticReadOnly("one", [] { return Vector3(1, 1, 1); })
      .StaticReadOnly("up", [] { return Vector3(0, 1, 0); })
      .StaticReadOnly("down", [] { return Vector3(0, -1, 0); })
      .StaticReadOnly("left", [] { return Vector3(-1, 0, 0); })
      .StaticReadOnly("right", [] { return Vector3(1, 0, 0); })
      .StaticReadOnly("forward", [] { return Vector3(0, 0, 1); })
      .StaticReadOnly("back", [] { return Vector3(0, 0, -1); })
      .Static("Distance", [](const Vector3& a, const Vector3& b) { return glm::distance(a, b); })
      .Static("Dot", [](const Vector3& a, const Vector3& b) { return glm::dot(a, b); })
      .Static("Cross", [](const Vector3& a, const Vector3& b) { return glm::cross(a, b); })
      .Static("Lerp", [](const Vector3& a, const Vector3& b, float t) { return m::Lerp(a, b, t); })
      .Static("LerpUnclamped", [](const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; })
      .Static("MoveTowards", [](const Vector3& a, const Vector3& b, float d) { return m::MoveTowards(a, b, d); })
      .Static("Angle", [](const Vector3& a, const Vector3& b) { return m::Angle(a, b); })
      .Static("SignedAngle",
              [](const Vector3& a, const Vector3& b, const Vector3& axis) { return m::SignedAngle(a, b, axis); })
      .Static("ProjectOnPlane", [](const Vector3& v, const Vector3& n) { return m::ProjectOnPlane(v, n); })
      .Static("Normalize", [](const Vector3& v) { return m::Normalized(v); })
      .Static("Scale", [](const Vector3& a, const Vector3& b) { return a * b; })
      .Static("Min", [](const Vector3& a, const Vector3& b) { return glm::min(a, b); })
      .Static("Max", [](const Vector3& a, const Vector3& b) { return glm::max(a, b); })
      .Operator<Meta::Add>([](const Vector3& a, const Vector3& b) { return a + b; })
      .Operator<Meta::Sub>([](const Vector3& a, const Vector3& b) { return a - b; })
      .Operator<Meta::Mul>([](const Vector3& a, float k) { return a * k; })
      .Operator<Meta::Mul>([](float k, const Vector3& a) { return a * k; })
      .Operator<Meta::Div>([](const Vector3& a, float k) { return a / k; })
      .Operator<Meta::Unm>([](const Vector3& a) { return -a; })
      .ToString([](const Vector3& v) { return fmt::format("({}, {}, {})", F(v.x), F(v.y), F(v.z)); });
}

void RegisterQuaternion() {
  namespace m = engine::math;
  lua::ValueClass<Quaternion>("Engine.Quaternion")
      // Scripts give x, y, z, w; glm stores w first.
      .Constructor([](float x, float y, float z, float w) { return Quaternion(w, x, y, z); })
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .ReadOnly("eulerAngles", [](const Quaternion& q) { return m::EulerAngles(q); })
      .ReadOnly("normalized", [](const Quaternion& q) { return m::Normalize(q); })
      .StaticReadOnly("identity", [] { return m::Identity(); })
      .Static("Euler", [](float x, float y, float z) { return m::Euler(x, y, z); })
      .Static("Euler", [](const Vector3& v) { return m::Euler(v); })
      .Static("AngleAxis", [](float degrees, const Vector3& axis) { return m::AngleAxis(degrees, axis); })
      .Static("LookRotation", [](const Vector3& forward) { return m::LookRotation(forward); })
      .Static("LookRotation", [](const Vector3& forward, const Vector3& up) { return m::LookRotation(forward, up); })
      .Static("Slerp", [](const Quaternion& a, const Quaternion& b, float t) { return m::Slerp(a, b, t); })
      .Static("RotateTowards",
              [](const Quaternion& a, const Quaternion& b, float maxDegrees) { return m::RotateTowards(a, b, maxDegrees); })
      .Static("Angle", [](const Quaternion& a, const Quaternion& b) { return m::Angle(a, b); })
      .Static("Inverse", [](const Quaternion& q) { return glm::inverse(q); })
      .Static("Dot", [](const Quaternion& a, const Quaternion& b) { return glm::dot(a, b); })
      .Operator<Meta::Mul>([](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Operator<Meta::Mul>([](const Quaternion& q, const Vector3& v) { return m::Rotate(q, v); })
      .ToString([](const Quaternion& q) { return fmt::format("({}, {}, {}, {})", F(q.x), F(q.y), F(q.z), F(q.w)); });
}

void RegisterColor() {
  lua::ValueClass<Color>("Engine.Color")
      .Constructor([] { return Color(); })
      .Constructor([](float r, float g, float b) { return Color(r, g, b); })
      .Constructor([](float r, float g, float b, float a) { return Color(r, g, b, a); })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticReadOnly("white", [] { return Color::White(); })
      .StaticReadOnly("black", [] { return Color::Black(); })
      .StaticReadOnly("clear", [] { return Color::Clear(); })
      .StaticReadOnly("red", [] { return Color(1, 0, 0); })
      .StaticReadOnly("green", [] { return Color(0, 1, 0); })
      .StaticReadOnly("blue", [] { return Color(0, 0, 1); })
      .StaticReadOnly("yellow", [] { return Color(1, 0.92156863f, 0.015686275f); })
      .StaticReadOnly("gray", [] { return Color(0.5f, 0.5f, 0.5f); })
      .Static("Lerp", [](const Color& a, const Color& b, float t) { return Color::Lerp(a, b, t); })
      .Operator<Meta::Add>([](const Color& x, const Color& y) {
        return Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
      })
      .Operator<Meta::Sub>([](const Color& x, const Color& y) {
        return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
      })
      .Operator<Meta::Mul>([](const Color& x, const Color& y) {
        return Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
      })
      .Operator<Meta::Mul>([](const Color& x, float k) { return Color(x.r * k, x.g * k, x.b * k, x.a * k); })
      .Operator<Meta::Mul>([](float k, const Color& x) { return Color(x.r * k, x.g * k, x.b * k, x.a * k); })
      .Operator<Meta::Div>([](const Color& x, float k) { return Color(x.r / k, x.g / k, x.b / k, x.a / k); })
      .ToString([](const Color& c) { return fmt::format("RGBA({}, {}, {}, {})", F(c.r), F(c.g), F(c.b), F(c.a)); });
}

}  // namespace

void RegisterCoreLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterHost();
    RegisterVector2();
    RegisterVector3();
    RegisterQuaternion();
    RegisterColor();
    // Account, sandbox, profile, localizer, platform and bus.
    RegisterServiceLuaExports();
  });
}

}  // namespace moxa
