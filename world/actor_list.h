#pragma once
// The list the world's actor queries fill: one list, cleared and refilled by every query, so
// that a query allocates nothing once warm. A caller that keeps a result past the next query
// copies it. An actor destroyed since reads as null.
#include "engine/object.h"

#include <cstddef>
#include <vector>

namespace moxa {

class Actor;

class ActorList {
 public:
  std::size_t Count() const { return items_.size(); }
  // 0-based; out of range throws std::out_of_range.
  Actor* At(std::size_t i) const;
  void Add(Actor* actor);
  void Clear() { items_.clear(); }
  void Reserve(std::size_t n) { items_.reserve(n); }

 private:
  std::vector<engine::Ref<Actor>> items_;
};

}  // namespace moxa
