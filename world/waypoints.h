#pragma once
// A shared list of points in the world: the path an actor follows, and what path searches
// give. Whoever holds the list (a script, the world, the actor) holds the same one: the actor
// removes points from its front as it reaches them, so every holder sees the path shrink.
#include "engine/math.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace moxa {

class Waypoints {
 public:
  Waypoints() = default;
  explicit Waypoints(std::vector<engine::Vector3> points) : points_(std::move(points)) {}

  std::size_t Count() const { return points_.size(); }
  bool Empty() const { return points_.empty(); }
  const engine::Vector3& Front() const { return points_.front(); }
  const engine::Vector3& Back() const { return points_.back(); }
  // 0-based; out of range throws std::out_of_range.
  const engine::Vector3& At(std::size_t i) const { return points_.at(i); }
  void Set(std::size_t i, const engine::Vector3& p) { points_.at(i) = p; }
  void Add(const engine::Vector3& p) { points_.push_back(p); }
  void RemoveAt(std::size_t i) {
    if (i >= points_.size()) throw std::out_of_range("no point at that index");
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  void PopFront() { points_.erase(points_.begin()); }
  void Clear() { points_.clear(); }
  const std::vector<engine::Vector3>& Points() const { return points_; }
  std::vector<engine::Vector3>& Points() { return points_; }

 private:
  std::vector<engine::Vector3> points_;
};

using WaypointsPtr = std::shared_ptr<Waypoints>;

}  // namespace moxa
