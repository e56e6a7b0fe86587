/*
 * Moves a capsule character through the collision world by sweeping it, with a controller deciding
 * rotation and velocity. Each Simulate rereads the transform, pushes the capsule out of overlaps,
 * probes for ground, asks the controller for its motion, then slides or steps along what the
 * sweeps hit. Queries take a trial position, so a path is worked out on local copies and committed
 * through Place, which keeps the motor, the transform and the Bullet body in agreement. The
 * grounding report links the phases: it decides how far the next probe reaches and whether Move
 * follows the slope.
 */
#include "engine/physics/character_motor.h"

#include "engine/game_object.h"
#include "engine/physics/bullet_world.h"
#include "engine/runtime.h"
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine::physics {

namespace {

// Ledges are told from slopes by two short rays down beside the contact point.
constexpr float kLedgeProbeOffset = 0.02f;
// The ledge rays start this far above the contact and end kLedgeProbeDepth below it, 0.15 in all,
// so they begin outside the surface they look for.
constexpr float kLedgeProbeHeight = 0.05f;
constexpr float kLedgeProbeDepth = 0.1f;
// Contacts whose normal is this close to up lie under the capsule: no ledge to look for.
constexpr float kFlatDegrees = 0.5f;
// Lengths and depths below this count as zero, which keeps the divisions by a length away from
// zero.
constexpr float kTiny = 1e-5f;

// Removes the part of v along up; up must be a unit vector.
Vector3 Flatten(const Vector3& v, const Vector3& up) { return v - up * glm::dot(v, up); }

// `direction` turned into the plane of `normal`, keeping its length.
Vector3 TangentTo(const Vector3& direction, const Vector3& normal, const Vector3& up) {
  float len = glm::length(direction);
  if (len < kTiny) return Vector3(0);
  // right is sideways to the heading, so its cross product with the normal runs along the slope
  // without veering. Moving (2, 0, 0) onto a 45 degree rise gives about (1.41, 1.41, 0), still of
  // length 2, where a plain projection would shorten it to (1, 1, 0) and slow the character
  // uphill.
  Vector3 right = glm::cross(direction, up);
  Vector3 tangent = glm::cross(normal, right);
  float t = glm::length(tangent);
  // A direction parallel to up has no sideways vector; the projection used instead may shorten it.
  if (t < kTiny) return math::ProjectOnPlane(direction, normal);
  return tangent / t * len;
}

// Keeps the nearest surface that faces the sweep. needsCollision replaces Bullet's group and mask
// test with MotorQueries::Accept, so the motor's own rules decide what can block it.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const MotorQueries& q;
  btVector3 direction;
  const btCollisionObject* hit = nullptr;
  btVector3 point{0, 0, 0}, normal{0, 0, 0};
  SweepCallback(const MotorQueries& queries, const btVector3& dir) : q(queries), direction(dir) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Body* b = BodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b && q.Accept(*b);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // A surface the move leaves is no obstruction.
    if (n.dot(direction) >= 0) return m_closestHitFraction;
    // The first hit is taken even at a fraction equal to the starting limit of 1; later ones must
    // be strictly nearer.
    if (r.m_hitFraction >= m_closestHitFraction && hit) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit = r.m_hitCollisionObject;
    point = r.m_hitPointLocal;
    normal = n;
    return m_closestHitFraction;
  }
};

// Keeps the single deepest contact among the accepted colliders, as a push that would move the
// capsule out of it.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
  const MotorQueries& q;
  const btCollisionObject* self;
  btVector3 push{0, 0, 0};
  btScalar depth = 0;
  const btCollisionObject* with = nullptr;
  PenetrationCallback(const MotorQueries& queries, const btCollisionObject* s) : q(queries), self(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Body* b = BodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b && q.Accept(*b);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet reports overlap as a negative distance, so -0.02 becomes a depth of 0.02. Since depth
    // starts at 0, contacts that are merely close are dropped here.
    btScalar d = -cp.getDistance();
    if (d <= depth) return 0;
    // The normal is on the second object, pointing at the first.
    bool selfFirst = w0->getCollisionObject() == self;
    depth = d;
    push = (selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * d;
    with = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    return 0;
  }
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  const MotorQueries& q;
  RayCallback(const MotorQueries& queries, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), q(queries) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Body* b = BodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b && q.Accept(*b);
  }
};

Body* CapsuleBody(const CharacterMotor& motor) {
  CapsuleCollider* c = motor.capsule();
  return c ? c->body() : nullptr;
}

}  // namespace

// ---- MotorQueries ----

bool MotorQueries::Accept(const Body& other) const {
  // The capsule's own body has to be excluded, or every sweep would start inside it. The
  // controller is asked last, only about colliders that passed the other tests.
  if (&other == &self_ || other.trigger || !world_.CanTouch(self_, other)) return false;
  return !controller_ || controller_->IsColliderValidForCollisions(*other.collider);
}

bool MotorQueries::Sweep(const Vector3& position, const Quaternion& rotation, const Vector3& direction, float distance,
                         MotorHit& hit) const {
  if (distance <= 0 || !self_.shape) return false;
  // The capsule's centre is a local offset, so it is scaled and rotated before being added to the
  // trial position. The body's placed pose plays no part, which lets Move and TryStep test
  // positions they have not committed.
  Vector3 centre = position + rotation * (motor_.capsule()->center() * self_.scale);
  return SweepShape(*static_cast<const btConvexShape*>(self_.shape.get()), centre, rotation, direction, distance, hit);
}

bool MotorQueries::SweepDown(const Vector3& position, const Quaternion& rotation, float distance, MotorHit& hit) const {
  if (distance <= 0 || !self_.shape) return false;
  Vector3 up = rotation * math::kUp;
  // halfSegment below the centre lies the middle of the capsule's lower round end, where the swept
  // sphere starts.
  Vector3 foot = position + rotation * (motor_.capsule()->center() * self_.scale) - up * self_.halfSegment;
  btSphereShape sphere(self_.radius);
  return SweepShape(sphere, foot, rotation, -up, distance, hit);
}

bool MotorQueries::SweepShape(const btConvexShape& shape, const Vector3& centre, const Quaternion& rotation,
                              const Vector3& direction, float distance, MotorHit& hit) const {
  btTransform from = ToBt(centre, rotation);
  btTransform to = from;
  to.setOrigin(from.getOrigin() + ToBt(direction * distance));
  SweepCallback cb(*this, ToBt(direction));
  world_.world.convexSweepTest(&shape, from, to, cb);
  if (!cb.hit) return false;
  hit.collider = BodyOf(cb.hit)->collider;
  hit.point = FromBt(cb.point);
  hit.normal = math::Normalized(FromBt(cb.normal));
  // Bullet returns a fraction of the path: 0.25 of a sweep over 2 is a distance of 0.5. This holds
  // only for a unit direction.
  hit.distance = static_cast<float>(cb.m_closestHitFraction) * distance;
  return true;
}

bool MotorQueries::Penetration(Vector3& push, Collider*& with) const {
  if (!self_.inWorld) return false;
  PenetrationCallback cb(*this, &self_.object);
  // Unlike the sweeps, this tests the body where it was last placed, so a changed position must go
  // through Place first.
  world_.world.contactTest(&self_.object, cb);
  if (!cb.with || cb.depth < kTiny) return false;
  push = FromBt(cb.push);
  with = BodyOf(cb.with)->collider;
  return true;
}

bool MotorQueries::Ray(const Vector3& from, const Vector3& direction, float distance, MotorHit& hit) const {
  btVector3 a = ToBt(from), b = ToBt(from + direction * distance);
  RayCallback cb(*this, a, b);
  world_.world.rayTest(a, b, cb);
  if (!cb.hasHit()) return false;
  hit.collider = BodyOf(cb.m_collisionObject)->collider;
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = math::Normalized(FromBt(cb.m_hitNormalWorld));
  hit.distance = static_cast<float>(cb.m_closestHitFraction) * distance;
  return true;
}

// ---- CharacterMotor ----

CharacterMotor::CharacterMotor(const CharacterMotor& other)
    : Component(other),
      maxStepHeight(other.maxStepHeight),
      maxStableSlopeAngle(other.maxStableSlopeAngle),
      maxStableDistanceFromLedge(other.maxStableDistanceFromLedge),
      maxVelocityForLedgeSnap(other.maxVelocityForLedgeSnap),
      stepHandling(other.stepHandling),
      ledgeHandling(other.ledgeHandling),
      stableOnOtherCharacters(other.stableOnOtherCharacters) {}

// Covers a motor destroyed while still registered; after OnDisable world_ is null and nothing is
// removed twice.
CharacterMotor::~CharacterMotor() {
  if (world_) world_->RemoveMotor(*this);
}

void CharacterMotor::Awake() {
  if (!gameObject()->GetComponent<CapsuleCollider>())
    gameObject()->AddComponent<CapsuleCollider>()->SetDimensions(0.5f, 2, Vector3(0, 1, 0));
}

// Registers the motor and takes its starting pose from the transform. A non-null world_ then marks
// the motor as active: Simulate and ProbeGround do nothing without it, and Place skips the physics
// sync.
void CharacterMotor::OnEnable() {
  position_ = transform()->position();
  rotation_ = transform()->rotation();
  world_ = &Runtime::Get().physics();
  world_->AddMotor(*this);
}

void CharacterMotor::OnDisable() {
  if (world_) world_->RemoveMotor(*this);
  world_ = nullptr;
}

CapsuleCollider* CharacterMotor::capsule() const { return capsule_.Get(*this); }
float CharacterMotor::capsuleRadius() const { return capsule() ? capsule()->radius() : 0; }
float CharacterMotor::capsuleHeight() const { return capsule() ? capsule()->height() : 0; }
float CharacterMotor::capsuleYOffset() const { return capsule() ? capsule()->center().y : 0; }

void CharacterMotor::SetCapsuleDimensions(float radius, float height, float yOffset) {
  if (CapsuleCollider* c = capsule()) c->SetDimensions(radius, height, Vector3(0, yOffset, 0));
}

// Writes a pose everywhere it is kept. Without the Sync at the end, Penetration would go on
// testing the capsule at its old place. The rotation is normalized here, so callers may pass one
// that has drifted from unit length.
void CharacterMotor::Place(const Vector3& position, const Quaternion& rotation) {
  position_ = position;
  rotation_ = math::Normalize(rotation);
  Transform* t = transform();
  t->SetPosition(position_);
  t->SetRotation(rotation_);
  if (Body* b = CapsuleBody(*this); b && world_) world_->impl().Sync(*b);
}

void CharacterMotor::SetPosition(const Vector3& position) { Place(position, rotation_); }
void CharacterMotor::SetRotation(const Quaternion& rotation) { Place(position_, rotation); }
void CharacterMotor::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
  Place(position, rotation);
}

// Taking the larger value means a short request cannot cut off a longer one still running.
void CharacterMotor::ForceUnground(float seconds) { ungroundTime_ = std::max(ungroundTime_, seconds); }
void CharacterMotor::ForceUngroundForSteps(int steps) { ungroundSteps_ = std::max(ungroundSteps_, steps); }

bool CharacterMotor::IsStableNormal(const Vector3& normal) const {
  // The small tolerance, in degrees, keeps a slope exactly at the limit from failing through
  // rounding.
  return math::Angle(characterUp(), normal) <= maxStableSlopeAngle + 1e-3f;
}

// Judges whether the character can stand on a contact. The slope angle gives the first verdict, a
// detected ledge replaces it, and standing on another character can still revoke it. The
// controller is shown the report after these rules have run.
HitStabilityReport CharacterMotor::Evaluate(MotorQueries& q, const Collider& collider, const Vector3& point,
                                            const Vector3& normal, const Vector3& position, const Vector3& velocity) {
  HitStabilityReport r;
  Vector3 up = characterUp();
  r.innerNormal = r.outerNormal = normal;
  r.isStable = IsStableNormal(normal);
  // Points sideways from the motor's position to the contact. On a ledge the body overhangs, so
  // solid ground lies beyond the contact and the drop lies back towards the position. With the
  // contact 0.3 away, the inner ray falls at 0.32 and the outer one at 0.28.
  Vector3 inward = Flatten(point - position, up);
  float fromAxis = glm::length(inward);
  if (ledgeHandling && fromAxis > kTiny && math::Angle(up, normal) > kFlatDegrees) {
    inward /= fromAxis;
    MotorHit inner, outer;
    Vector3 above = point + up * kLedgeProbeHeight;
    float depth = kLedgeProbeHeight + kLedgeProbeDepth;
    bool innerHit = q.Ray(above + inward * kLedgeProbeOffset, -up, depth, inner);
    bool outerHit = q.Ray(above - inward * kLedgeProbeOffset, -up, depth, outer);
    // A ledge needs standable ground on the inner side and none on the outer. Two stable hits mean
    // continuous ground, and an unstable inner hit means there is nothing to stand on.
    if (innerHit && IsStableNormal(inner.normal) && (!outerHit || !IsStableNormal(outer.normal))) {
      r.ledgeDetected = true;
      r.innerNormal = inner.normal;
      r.outerNormal = outerHit ? outer.normal : up;
      r.isOnEmptySideOfLedge = true;
      r.distanceFromLedge = fromAxis;
      Vector3 flat = Flatten(velocity, up);
      r.isMovingTowardsEmptySideOfLedge = glm::dot(flat, -inward) > kTiny;
      // Replaces the slope verdict, because the normal at an edge can be steep although the ground
      // behind it is flat. Standing holds while the overhang is within the limit, unless the
      // character heads outwards at maxVelocityForLedgeSnap or faster.
      r.isStable = r.distanceFromLedge <= maxStableDistanceFromLedge + 1e-4f &&
                   !(r.isMovingTowardsEmptySideOfLedge && glm::length(flat) >= maxVelocityForLedgeSnap);
    }
  }
  if (r.isStable && !stableOnOtherCharacters && collider.gameObject() &&
      collider.gameObject()->GetComponent<CharacterMotor>())
    r.isStable = false;
  if (controller) controller->ProcessHitStabilityReport(collider, normal, point, position, rotation_, r);
  return r;
}

// Looks for ground below a trial position and fills the report. The position is lowered onto the
// ground only if that ground is stable; committing it is left to the caller.
void CharacterMotor::Probe(MotorQueries& q, Vector3& position, float distance, const Vector3& velocity,
                           GroundingReport& report) {
  report = GroundingReport{};
  MotorHit hit;
  Vector3 up = characterUp();
  // The capsule is kept a skin width off surfaces, so that gap is added to the reach.
  if (!q.SweepDown(position, rotation_, distance + kSkinWidth, hit)) return;
  report.foundAnyGround = true;
  report.groundPoint = hit.point;
  report.groundNormal = hit.normal;
  report.groundCollider = Ref<Collider>(hit.collider);
  HitStabilityReport s = Evaluate(q, *hit.collider, hit.point, hit.normal, position, velocity);
  if (controller) controller->OnGroundHit(*hit.collider, hit.normal, hit.point, s);
  // The edge's own normal may be slanted; Move needs the normal of the ground behind it to walk
  // level.
  if (s.ledgeDetected) report.groundNormal = s.innerNormal;
  report.isStableOnGround = s.isStable;
  report.snappingPrevented = s.ledgeDetected && !s.isStable;
  // Leaves the skin width as a gap. The clamp at 0 means a capsule already closer than that is not
  // lifted.
  if (s.isStable) position -= up * std::max(0.0f, hit.distance - kSkinWidth);
}

bool CharacterMotor::ProbeGround(Vector3& position, const Quaternion& rotation, float distance,
                                 GroundingReport& report) {
  report = GroundingReport{};
  Body* self = CapsuleBody(*this);
  if (!world_ || !self || !self->shape) return false;
  // Probe sweeps with rotation_, so the member is borrowed for the call and put back afterwards.
  // The zero velocity means no ledge is refused for moving outwards.
  Quaternion saved = rotation_;
  rotation_ = math::Normalize(rotation);
  MotorQueries q(world_->impl(), *this, *self, controller);
  Probe(q, position, distance, Vector3(0), report);
  rotation_ = saved;
  return report.foundAnyGround;
}

// Resolves one overlap at a time, the deepest first, and tests again after each push because
// leaving one collider can press into another. It gives up after kMaxDecollisionIterations, so
// some overlap can remain in a tight spot.
void CharacterMotor::Depenetrate(MotorQueries& q) {
  for (int i = 0; i < kMaxDecollisionIterations; ++i) {
    Vector3 push;
    Collider* with = nullptr;
    if (!q.Penetration(push, with)) return;
    if (controller) controller->OnDiscreteCollisionDetected(*with);
    float len = glm::length(push);
    // Lengthens the push by the skin width: 0.03 with a skin of 0.01 becomes 0.04. Penetration
    // returns no push shorter than kTiny, so len is not zero.
    Place(position_ + push * ((len + kSkinWidth) / len), rotation_);
  }
}

bool CharacterMotor::TryStep(MotorQueries& q, const Vector3& from, const Vector3& move, Vector3& landed) {
  Vector3 up = characterUp();
  Vector3 flat = Flatten(move, up);
  float ahead = glm::length(flat);
  if (ahead < kTiny || maxStepHeight <= 0) return false;
  Vector3 dir = flat / ahead;
  MotorHit hit;
  float rise = maxStepHeight;
  // A low ceiling shortens the rise, and the later sweeps start from the height actually reached.
  if (q.Sweep(from, rotation_, up, maxStepHeight + kSkinWidth, hit)) rise = std::max(0.0f, hit.distance - kSkinWidth);
  if (rise <= kSkinWidth) return false;
  Vector3 p = from + up * rise;
  float forward = ahead;
  if (q.Sweep(p, rotation_, dir, ahead + kSkinWidth, hit)) forward = std::max(0.0f, hit.distance - kSkinWidth);
  if (forward < 1e-4f) return false;
  p += dir * forward;
  // The way down is as long as the way up plus the skin, so finding nothing means the far side is
  // lower than the start.
  if (!q.Sweep(p, rotation_, -up, rise + kSkinWidth, hit)) return false;
  Vector3 down = p - up * std::max(0.0f, hit.distance - kSkinWidth);
  // A step rises above where it started, by no more than the step height where it is met.
  if (glm::dot(down - from, up) <= 1e-4f || glm::dot(hit.point - from, up) > maxStepHeight + kSkinWidth) return false;
  HitStabilityReport s = Evaluate(q, *hit.collider, hit.point, hit.normal, down, velocity_);
  if (!s.isStable) return false;
  landed = down;
  return true;
}

// Follows the displacement in pieces: sweep, advance to the hit, redirect what is left, repeat.
// Whatever remains after kMaxMovementIterations is dropped. velocity_ is not changed here, even
// when a wall stops the motion.
void CharacterMotor::Move(MotorQueries& q, const Vector3& displacement) {
  Vector3 up = characterUp();
  // MustUnground is asked again because the controller may have requested a jump after the ground
  // probe; the move then must not be bent along the slope.
  bool grounded = grounding_.isStableOnGround && !MustUnground();
  Vector3 remaining = displacement;
  if (grounded) remaining = TangentTo(remaining, grounding_.groundNormal, up);
  Vector3 lastNormal(0);
  bool hadPlane = false;
  Vector3 p = position_;
  for (int i = 0; i < kMaxMovementIterations; ++i) {
    float length = glm::length(remaining);
    if (length < kTiny) break;
    Vector3 dir = remaining / length;
    MotorHit hit;
    if (!q.Sweep(p, rotation_, dir, length + kSkinWidth, hit)) {
      p += remaining;
      break;
    }
    // Stops a skin width before the surface. The sweep looks that much beyond the move, so the hit
    // may lie past its end: length 0.1, skin 0.01 and a hit at 0.105 give a travel of 0.095.
    float travel = std::min(length, std::max(0.0f, hit.distance - kSkinWidth));
    p += dir * travel;
    remaining = dir * (length - travel);
    HitStabilityReport s;
    s.isStable = IsStableNormal(hit.normal);
    s.innerNormal = s.outerNormal = hit.normal;
    if (controller) controller->OnMovementHit(*hit.collider, hit.normal, hit.point, s);
    // Another character is never a step: climbing it only costs three sweeps per push.
    if (!s.isStable && grounded && stepHandling && !hit.collider->GetComponent<CharacterMotor>()) {
      Vector3 landed;
      if (TryStep(q, p, remaining, landed)) {
        s.validStepDetected = true;
        p = landed;
        remaining = Vector3(0);
        break;
      }
    }
    Vector3 n = hit.normal;
    if (grounded && s.isStable) {
      remaining = TangentTo(remaining, n, up);
    } else {
      if (grounded) {
        // On the ground a wall is slid along horizontally, never climbed.
        Vector3 flat = Flatten(n, up);
        // A normal with no horizontal part, such as a flat ceiling's, is kept as it is because it
        // cannot be flattened.
        if (glm::length(flat) > kTiny) n = glm::normalize(flat);
      }
      remaining = math::ProjectOnPlane(remaining, n);
    }
    // Sliding along the new surface would push back into the previous one. In a corner of two
    // upright walls the crease is vertical, so a horizontal remainder projects to zero and the
    // character stops instead of jittering. Parallel surfaces have no crease and also end the
    // motion.
    if (hadPlane && glm::dot(remaining, lastNormal) < 0) {
      // Wedged between two surfaces: only their crease is left.
      Vector3 crease = glm::cross(lastNormal, n);
      float c = glm::length(crease);
      remaining = c > kTiny ? crease / c * glm::dot(remaining, crease / c) : Vector3(0);
    }
    lastNormal = n;
    hadPlane = true;
  }
  // The loop works on p alone, so the transform and the body are updated once per move.
  Place(p, rotation_);
}

void CharacterMotor::Simulate(float dt) {
  if (!controller || !world_) return;
  // Something else may have moved the object since the last step: start from where it is.
  Transform* t = transform();
  position_ = t->position();
  rotation_ = t->rotation();
  controller->BeforeCharacterUpdate(dt);
  // Fetched after BeforeCharacterUpdate, so a capsule the controller changed there is the one used
  // for this step.
  Body* self = CapsuleBody(*this);
  bool collides = self && self->shape && self->inWorld;
  // The previous report is kept because the reach of the new probe depends on it.
  lastGrounding_ = grounding_;
  std::optional<MotorQueries> q;
  if (collides) {
    q.emplace(world_->impl(), *this, *self, controller);
    Depenetrate(*q);
  }
  if (MustUnground()) {
    grounding_ = GroundingReport{};
  } else if (collides) {
    bool snapping = lastGrounding_.isStableOnGround && !lastGrounding_.snappingPrevented;
    // A character that stood on stable ground reaches further down, so it stays attached over
    // steps and falling slopes. With radius 0.5 and step height 0.4 the reach is 0.5. In the air
    // it is only two skin widths, so landing does not pull it down from a distance.
    float reach = snapping ? std::max(capsuleRadius(), maxStepHeight) : 2 * kSkinWidth;
    Vector3 p = position_;
    Probe(*q, p, reach, velocity_, grounding_);
    if (p != position_) Place(p, rotation_);
  }
  // The timers run down after the grounding decision, so a request made before this step still
  // counts for it. A remainder under 1e-6 becomes 0, so rounding cannot hold the character off the
  // ground for one more step.
  ungroundTime_ = ungroundTime_ - dt > 1e-6f ? ungroundTime_ - dt : 0;
  if (ungroundSteps_ > 0) --ungroundSteps_;
  controller->PostGroundingUpdate(dt);

  // The controller edits a copy, so rotation_ changes only through Place and the body turns with
  // it before Move sweeps.
  Quaternion rotation = rotation_;
  controller->UpdateRotation(rotation, dt);
  if (rotation != rotation_) Place(position_, rotation);
  controller->UpdateVelocity(velocity_, dt);
  if (glm::length(velocity_) > 0 && dt > 0) {
    // Without a usable capsule there is nothing to sweep, so the velocity is applied without
    // collision.
    if (collides)
      Move(*q, velocity_ * dt);
    else
      Place(position_ + velocity_ * dt, rotation_);
  }
  controller->AfterCharacterUpdate(dt);
}

}  // namespace engine::physics
