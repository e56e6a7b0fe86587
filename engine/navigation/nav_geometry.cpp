/*
 * Gathers collider surfaces into one flat triangle list. CollectGeometry walks a tree, skips
 * colliders that are disabled, triggers or off the mask, and hands the rest to AddCollider with
 * their matrix. Boxes and round shapes put their points through that matrix first and wind each
 * triangle afterwards in AddOutward, so facing is judged in the output space; mesh colliders keep
 * their own winding. Everything appends, so several roots can share one NavGeometry.
 */
#include "engine/navigation/nav_geometry.h"

#include "engine/game_object.h"
#include "engine/physics/collider.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/transform.h"

#include <algorithm>
#include <cmath>

namespace engine::navigation {

namespace {

using namespace physics;

// Recast walks on the side a triangle faces, (b - a) x (c - a): a closed shape's faces point out.
void AddOutward(NavGeometry& out, int a, int b, int c, const Vector3& inside) {
  auto at = [&](int i) { return Vector3(out.vertices[3 * i], out.vertices[3 * i + 1], out.vertices[3 * i + 2]); };
  Vector3 pa = at(a), pb = at(b), pc = at(c);
  Vector3 n = glm::cross(pb - pa, pc - pa);
  // The facing is tested on the transformed points, because a mirroring matrix turns the winding
  // round. A normal that points towards `inside` means the order must be swapped.
  if (glm::dot(n, (pa + pb + pc) / 3.0f - inside) < 0)
    out.AddTriangle(a, c, b);
  else
    out.AddTriangle(a, b, c);
}

// Rings of points round the y axis from the bottom pole to the top one; the hemispheres sit
// `halfSegment` below and above the centre (0 for a sphere), joined by the capsule's wall.
void AddRoundShape(NavGeometry& out, const glm::mat4& m, const Vector3& centre, float radius, float halfSegment) {
  constexpr int kSegments = 8, kRingsPerHalf = 3;
  constexpr float kPi = 3.14159265f;
  auto point = [&](float polar, float azimuth, float lift) {
    Vector3 local = centre + Vector3(radius * std::sin(polar) * std::cos(azimuth), lift - radius * std::cos(polar),
                                     radius * std::sin(polar) * std::sin(azimuth));
    return out.AddVertex(Vector3(m * glm::vec4(local, 1)));
  };
  // Three rings per half give polar angles of 30, 60 and 90 degrees below, then 90, 120 and 150
  // above. The second 90 is made only for a capsule, where the two equators span the wall; on a
  // sphere they would coincide and give flat triangles.
  std::vector<std::pair<float, float>> rings;  // polar angle, lift
  for (int k = 1; k <= kRingsPerHalf; ++k) rings.emplace_back(kPi * k / (2 * kRingsPerHalf), -halfSegment);
  for (int k = kRingsPerHalf; k < 2 * kRingsPerHalf; ++k)
    if (k > kRingsPerHalf || halfSegment > 0) rings.emplace_back(kPi * k / (2 * kRingsPerHalf), halfSegment);
  Vector3 inside(m * glm::vec4(centre, 1));
  int bottom = point(0, 0, -halfSegment);
  std::vector<int> previous, ring;
  for (auto [polar, lift] : rings) {
    ring.clear();
    for (int s = 0; s < kSegments; ++s) ring.push_back(point(polar, 2 * kPi * s / kSegments, lift));
    for (int s = 0; s < kSegments; ++s) {
      int n = (s + 1) % kSegments;
      // The first ring closes onto the pole as a fan; each later one joins the ring below it by
      // quads split in two.
      if (previous.empty()) {
        AddOutward(out, bottom, ring[n], ring[s], inside);
      } else {
        AddOutward(out, previous[s], ring[n], ring[s], inside);
        AddOutward(out, previous[s], previous[n], ring[n], inside);
      }
    }
    previous.swap(ring);
  }
  int top = point(kPi, 0, halfSegment);
  for (int s = 0; s < kSegments; ++s) AddOutward(out, previous[s], previous[(s + 1) % kSegments], top, inside);
}

void AddBox(NavGeometry& out, const glm::mat4& m, const Vector3& centre, const Vector3& size) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick the side on x, y and z: corner 5 (binary 101) is +x, -y, +z.
    Vector3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    v[i] = out.AddVertex(Vector3(m * glm::vec4(centre + corner * size, 1)));
  }
  // Each row goes round the edge of its face, so the cut from f[0] to f[2] covers the face without
  // overlap. The direction doesn't matter, as AddOutward settles it.
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  Vector3 inside(m * glm::vec4(centre, 1));
  for (auto& f : kFaces) {
    AddOutward(out, v[f[0]], v[f[1]], v[f[2]], inside);
    AddOutward(out, v[f[0]], v[f[2]], v[f[3]], inside);
  }
}

void AddCollider(NavGeometry& out, const Collider& c, const glm::mat4& m) {
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    AddBox(out, m, c.center(), box->size());
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    AddRoundShape(out, m, c.center(), sphere->radius(), 0);
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    // The height includes both caps: height 2 with radius 0.5 puts the hemispheres 0.5 from the
    // centre. A capsule no taller than its diameter becomes a sphere.
    AddRoundShape(out, m, c.center(), capsule->radius(), std::max(0.0f, capsule->height() / 2 - capsule->radius()));
  } else if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
    // Checked before anything is appended, so a refused mesh leaves no vertices behind.
    if (!MeshCollider::Check(mesh->vertices(), mesh->indices()).empty()) return;
    // The mesh counts its indices from 0; the output may already hold other shapes.
    int base = out.vertexCount();
    for (const Vector3& v : mesh->vertices()) out.AddVertex(Vector3(m * glm::vec4(v, 1)));
    const auto& idx = mesh->indices();
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
      out.AddTriangle(base + idx[i], base + idx[i + 1], base + idx[i + 2]);
  }
}

}  // namespace

int NavGeometry::AddVertex(const Vector3& v) {
  vertices.push_back(v.x);
  vertices.push_back(v.y);
  vertices.push_back(v.z);
  return vertexCount() - 1;
}

void NavGeometry::AddTriangle(int a, int b, int c) {
  triangles.push_back(a);
  triangles.push_back(b);
  triangles.push_back(c);
}

// `min` and `max` are left untouched when it returns false.
bool NavGeometry::Bounds(Vector3& min, Vector3& max) const {
  if (vertices.empty()) return false;
  min = max = Vector3(vertices[0], vertices[1], vertices[2]);
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
    Vector3 v(vertices[i], vertices[i + 1], vertices[i + 2]);
    min = glm::min(min, v);
    max = glm::max(max, v);
  }
  return true;
}

void CollectGeometry(const GameObject& root, LayerMask walkable, NavGeometry& out, const glm::mat4* toFrame) {
  for (Collider* c : root.GetComponentsInChildren<Collider>()) {
    if (!c->enabled() || c->isTrigger() || !(walkable & MaskOf(c->gameObject()->layer()))) continue;
    glm::mat4 m = c->transform()->localToWorldMatrix();
    // The frame's matrix goes on the left, so it acts on points already in world space.
    if (toFrame) m = *toFrame * m;
    AddCollider(out, *c, m);
  }
}

NavGeometry CollectSceneGeometry(LayerMask walkable) {
  NavGeometry out;
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects()) CollectGeometry(*root, walkable, out);
  return out;
}

}  // namespace engine::navigation
