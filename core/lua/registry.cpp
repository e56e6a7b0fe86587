/*
 * Keeps the process-wide table of bound C++ types and answers which class an object is and how to
 * cast it. ForType creates an entry the first time a type is mentioned, so classes can refer to
 * each other before they are exported; Exported and FindByName see only entries marked registered.
 * Distance and CastTo walk the same base links, one to rank a conversion, the other to adjust the
 * pointer.
 */
#include "core/lua/detail.h"
#include "core/lua/env.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace lua::detail {

const char* PolicyName(Policy p) {
  switch (p) {
    case Policy::Unset: return "unexported";
    case Policy::Shared: return "shared object";
    case Policy::Engine: return "engine object";
    case Policy::Singleton: return "singleton";
    case Policy::Value: return "value type";
    case Policy::Static: return "static class";
    case Policy::Enum: return "enum";
  }
  return "?";
}

// Callable from any thread, as the mutex guards the queue. A ref from an earlier generation, or
// one arriving when L is null, is dropped, because its number would mean nothing in the current
// state.
void EnvCore::QueueRelease(std::uint64_t gen, int ref) {
  std::lock_guard<std::mutex> lock(mutex);
  if (L != nullptr && gen == generation) pendingRelease.push_back(ref);
}

std::size_t EnvCore::Pending() {
  std::lock_guard<std::mutex> lock(mutex);
  return pendingRelease.size();
}

// Only engine objects can die under their box; the slot index and generation must both still match
// in the object table.
bool Box::Alive() const { return kind != BoxKind::Engine || engine::ObjectTable::Lookup(index, generation) != nullptr; }

std::string ClassInfo::Name() const {
  if (registered) return fullName;
  int status = 0;
  // The demangled buffer comes from malloc, so it is copied into out and then freed; freeing null
  // after a failure is harmless.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return "C++ " + out;
}

const Member* ClassInfo::FindMember(std::string_view n) const {
  for (const auto& m : members)
    if (m.name == n) return &m;
  return nullptr;
}

const Member* ClassInfo::FindStatic(std::string_view n) const {
  for (const auto& m : statics)
    if (m.name == n) return &m;
  return nullptr;
}

// Fewest inheritance steps, or -1 when unrelated. If D lists bases B and A, and B derives from A,
// the path through B gives 2 and the direct one gives 1, so the result is 1.
int Distance(const ClassInfo* from, const ClassInfo* to) {
  if (from == to) return 0;
  int best = -1;
  for (const auto& b : from->bases) {
    int d = Distance(b.base, to);
    if (d >= 0 && (best < 0 || d + 1 < best)) best = d + 1;
  }
  return best;
}

// Applies each base's cast in turn, since a base subobject may sit at another address. The first
// path that reaches the target wins.
void* CastTo(const ClassInfo* from, void* p, const ClassInfo* to) {
  if (from == to) return p;
  for (const auto& b : from->bases)
    if (void* q = CastTo(b.base, b.cast(p), to)) return q;
  return nullptr;
}

bool IsA(const ClassInfo* from, const ClassInfo* to) { return Distance(from, to) >= 0; }

Registry& Registry::Get() {
  static Registry* r = new Registry();  // outlives every static that may push objects
  return *r;
}

ClassInfo* Registry::ForType(const std::type_info& t) {
  auto it = byType_.find(std::type_index(t));
  if (it != byType_.end()) return it->second;
  // The entry's number is its position in classes_, and unique_ptr keeps its address stable while
  // the vector grows.
  classes_.push_back(std::make_unique<ClassInfo>(t, static_cast<int>(classes_.size())));
  ClassInfo* c = classes_.back().get();
  byType_.emplace(std::type_index(t), c);
  return c;
}

ClassInfo* Registry::Exported(const std::type_info& t) {
  auto it = byType_.find(std::type_index(t));
  return it != byType_.end() && it->second->registered ? it->second : nullptr;
}

ClassInfo* Registry::FindByName(std::string_view fullName) {
  for (auto& c : classes_)
    if (c->registered && c->fullName == fullName) return c.get();
  return nullptr;
}

void Registry::AddEnv(Env* env) { envs_.push_back(env); }
void Registry::RemoveEnv(Env* env) { envs_.erase(std::remove(envs_.begin(), envs_.end(), env), envs_.end()); }

const ClassInfo* DynamicClass(const std::type_info& t) { return Registry::Get().Exported(t); }

}  // namespace lua::detail
