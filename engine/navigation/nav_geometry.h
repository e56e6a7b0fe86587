#pragma once
// The triangles a navigation mesh is built from: the surfaces of the colliders of a scene or of
// a template, as plain data.
#include "engine/math.h"
#include "engine/physics/physics_world.h"

#include <vector>

namespace engine {
class GameObject;
}

namespace engine::navigation {

struct NavGeometry {
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<int> triangles;   // three vertex indices per triangle

  int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
  bool empty() const { return triangles.empty(); }
  int AddVertex(const Vector3& v);
  void AddTriangle(int a, int b, int c);
  // The corners of the box round every vertex; false when there is none.
  bool Bounds(Vector3& min, Vector3& max) const;
};

// Appends the surfaces of the enabled, non-trigger colliders on `walkable` layers among the
// active objects of the tree under `root`: boxes and meshes as they are, spheres and capsules
// as coarse polyhedra. Points are in world space, or in the space `toFrame` maps world space to.
void CollectGeometry(const GameObject& root, physics::LayerMask walkable, NavGeometry& out,
                     const glm::mat4* toFrame = nullptr);
// The same over the roots of every loaded scene.
NavGeometry CollectSceneGeometry(physics::LayerMask walkable);

}  // namespace engine::navigation
