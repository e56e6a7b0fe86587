/*
 * Computes rotations, angles between directions, and bounded steps towards a target. Quaternions
 * are normalised before they are measured or blended, and arguments of asin and acos are limited
 * to their valid range, since rounding just past 1 would give NaN. RotateTowards depends on Angle
 * both for its step fraction and for its early exit.
 */
#include "engine/math.h"

namespace engine::math {

namespace {
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative such as -1e-6 rounds to exactly 360 in the addition above; this brings it to 0
  // and keeps the range half-open.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Quaternion Normalize(const Quaternion& q) {
  float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (len < 1e-12f || !std::isfinite(len)) return Identity();
  return Quaternion(q.w / len, q.x / len, q.y / len, q.z / len);
}

Vector3 EulerAngles(const Quaternion& qIn) {
  // Matrix of q = Ry * Rx * Rz; read x from m[2][1] (row 1 of column 2 in glm terms).
  Quaternion q = Normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);
  // glm is column-major: m[c][r]. Element (row r, col c) = m[c][r].
  float r12 = m[2][1];  // row 1, col 2
  float sx = -r12;
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near x = 90 or -90 the cosine of x vanishes and both atan2 pairs shrink to rounding noise.
  // Only the combined turn can be recovered there: Euler(90, 30, 10) reads back as about (90, 20,
  // 0).
  if (std::fabs(sx) < 0.9999999f) {
    y = std::atan2(m[2][0], m[2][2]);  // r02, r22
    z = std::atan2(m[0][1], m[1][1]);  // r10, r11
  } else {
    // Gimbal lock: fold z into y.
    z = 0;
    y = std::atan2(-m[0][2], m[0][0]);  // -r20, r00
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
  float flen = glm::length(forwardIn);
  if (flen < 1e-6f) return Identity();
  Vector3 f = forwardIn / flen;
  Vector3 up = upIn;
  Vector3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Forward parallel to up: pick any perpendicular right axis.
    r = glm::cross(std::fabs(f.y) < 0.99f ? kUp : kForward, f);
  }
  r = glm::normalize(r);
  // The given up need not be perpendicular to forward, so it is rebuilt from the two unit axes
  // that are.
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return Normalize(glm::quat_cast(m));
}

float Angle(const Quaternion& a, const Quaternion& b) {
  float d = std::fabs(glm::dot(Normalize(a), Normalize(b)));
  d = std::min(d, 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

float Angle(const Vector3& a, const Vector3& b) {
  float den = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (den < 1e-15f) return 0;
  float c = std::clamp(glm::dot(a, b) / den, -1.0f, 1.0f);
  return std::acos(c) * kRad2Deg;
}

float SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis) {
  float angle = Angle(a, b);
  float s = glm::dot(axis, glm::cross(a, b));
  return s < 0 ? -angle : angle;
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return Normalize(glm::slerp(Normalize(a), Normalize(b), Clamp01(t)));
}

// For rotations 90 degrees apart and a step of 30, the fraction is 1/3; the cap at 1 prevents
// overshoot. When Angle reads 0, `to` comes back as given, not normalised.
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0) return to;
  return glm::slerp(Normalize(from), Normalize(to), std::min(1.0f, maxDegrees / angle));
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistance) {
  Vector3 d = target - current;
  float dist = glm::length(d);
  if (dist <= maxDistance || dist == 0) return target;
  return current + d / dist * maxDistance;
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// From 350 to 10 the raw -340 repeats to 20; from 10 to 350 the raw 340 becomes -20. Exactly half
// a turn gives 180.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

}  // namespace engine::math
