/*
 * Keeps a table of live objects so that a reference made of an index and a generation can be
 * checked before use. Objects enter on construction and leave on Retire or destruction, whichever
 * comes first; after that Lookup returns null for their references.
 */
#include "engine/object.h"

#include <cassert>

namespace engine {
namespace {

struct Slot {
  Object* obj = nullptr;
  std::uint32_t generation = 0;
};

struct Table {
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used, so a zero ref is null
  std::vector<std::uint32_t> free;
  std::size_t live = 0;
};

Table& table() {
  static Table* t = new Table();  // outlives every static object that may hold refs
  return *t;
}

}  // namespace

Object* ObjectTable::Lookup(std::uint32_t index, std::uint32_t generation) {
  auto& t = table();
  if (index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[index];
  return s.generation == generation ? s.obj : nullptr;
}

std::size_t ObjectTable::LiveCount() { return table().live; }

void ObjectTable::Add(Object* obj) {
  auto& t = table();
  std::uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  s.obj = obj;
  // Both Add and Remove raise the generation: an object added at 1 leaves the slot at 2, and the
  // next one gets 3, so old references never match it. Zero is skipped on wrapping.
  if (++s.generation == 0) s.generation = 1;
  obj->index_ = index;
  obj->generation_ = s.generation;
  ++t.live;
}

void ObjectTable::Remove(Object* obj) {
  auto& t = table();
  Slot& s = t.slots[obj->index_];
  if (s.obj != obj) return;
  s.obj = nullptr;
  if (++s.generation == 0) s.generation = 1;
  t.free.push_back(obj->index_);
  --t.live;
}

Object::Object() { ObjectTable::Add(this); }

Object::~Object() {
  if (!retired_) ObjectTable::Remove(this);
}

// Makes references to the object null while its memory still exists; the destructor then skips the
// table.
void Object::Retire() {
  if (retired_) return;
  retired_ = true;
  destroying_ = true;
  ObjectTable::Remove(this);
}

}  // namespace engine
