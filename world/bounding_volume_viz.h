#pragma once
// MOXA.BoundingVolumeViz: for a moment, the volumes the world's actor queries test. While the
// process-wide VizEnabled is on, each insert leaves a red, half-clear shape, lifted 0.01 above
// the point given, under a new root object; the shapes stay as records (VizAction) and go at
// the first camera drawing after vizTTL seconds. A sphere leaves nothing, a capsule only its
// disc. Off (the default), an insert costs one test.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/shapes.h"

#include <vector>

namespace moxa {

class BoundingVolumeViz : public engine::ShapeDrawer {
  ENGINE_COMPONENT(BoundingVolumeViz)
 public:
  static constexpr engine::Color kColor{1, 0, 0, 0.5f};
  static constexpr float kLift = 0.01f;

  struct VizAction {
    float Birth = 0;                       // seconds since the scene loaded, when made
    engine::Ref<engine::GameObject> Root;  // holds the shape on a child
  };

  // Nothing in the client sets it.
  static inline bool VizEnabled = false;

  BoundingVolumeViz() = default;
  // A copy shows nothing yet.
  BoundingVolumeViz(const BoundingVolumeViz& other) : ShapeDrawer(other), vizTTL(other.vizTTL) {}

  float vizTTL = 1.5f;

  void InsertSphere(const engine::Vector3& centre, float radius);
  void InsertCapsule(const engine::Vector3& centre, float radius, float height);
  // `direction`'s length is the pie's radius; `spread` in radians.
  void InsertFan(const engine::Vector3& position, const engine::Vector3& direction, float spread, float height);
  void InsertOBB(const engine::Vector3& origin, const engine::Quaternion& orientation, float range, float width,
                 float height);

  // Oldest first.
  const std::vector<VizAction>& Shapes() const { return moo_; }

 protected:
  void DrawShapes(engine::Camera* camera) override;

 private:
  // A record with a root at `position` turned by `rotation`, and the shape's child under it.
  engine::GameObject* AddShape(const char* name, const engine::Vector3& position, const engine::Quaternion& rotation);

  std::vector<VizAction> moo_;
};

}  // namespace moxa
