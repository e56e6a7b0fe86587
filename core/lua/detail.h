#pragma once
// Internals of the binding: what the registration DSL records about each exported class, the
// layout of an exported object inside the interpreter, and the process-wide class registry.
// Nothing here is meant for code outside core/lua/.
#include "core/lua/value.h"
#include "engine/event.h"
#include "engine/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace lua {

// Lua metamethods a class may define with Class::Operator.
enum class Meta { Add, Sub, Mul, Div, Mod, Unm, Eq, Lt, Le, Len, Concat };

namespace detail {

const char* MetaName(Meta m);  // "__add", ...

// The interpreter behind handles; outlives the interpreter itself so late handle drops are
// harmless. generation changes whenever the interpreter is replaced (tests only).
struct EnvCore {
  lua_State* L = nullptr;
  Env* env = nullptr;
  std::uint64_t generation = 0;
  std::mutex mutex;
  std::vector<int> pendingRelease;

  void QueueRelease(std::uint64_t gen, int ref);
  std::size_t Pending();
};

struct RefBox {
  std::shared_ptr<EnvCore> core;
  std::uint64_t generation = 0;
  int ref = 0;
  RefBox(std::shared_ptr<EnvCore> c, std::uint64_t g, int r) : core(std::move(c)), generation(g), ref(r) {}
  RefBox(const RefBox&) = delete;
  RefBox& operator=(const RefBox&) = delete;
  ~RefBox() { core->QueueRelease(generation, ref); }
  bool Alive() const { return core->L != nullptr && core->generation == generation; }
};

enum class Policy : std::uint8_t { Unset, Shared, Engine, Singleton, Value, Static, Enum };
const char* PolicyName(Policy p);

struct ClassInfo;

// Where a call's pieces sit on the stack: self (0 for none), the first script argument and
// how many the script passed.
struct CallSite {
  int self;
  int first;
  int nargs;
};

struct Method;

// One C++ callable behind a method, property accessor, constructor or operator.
struct Overload {
  // Script-visible parameters (out-parameters are results, not arguments).
  int maxArgs = 0;
  // Match quality of the script's arguments: negative for no match (kDestroyed when an
  // argument is a destroyed engine object), otherwise higher is closer.
  int (*score)(lua_State*, int first, int nargs) = nullptr;
  // Converts the arguments, calls, pushes the results and returns their count; raises a
  // Lua error on bad arguments or a C++ exception.
  int (*invoke)(lua_State*, const Overload&, CallSite) = nullptr;
  std::string (*signature)() = nullptr;
  std::shared_ptr<void> fn;
  const Method* owner = nullptr;
};

struct Method {
  std::string name;
  std::string qualified;  // "MOXA.Trait.SetParent", for messages
  bool isStatic = false;
  std::vector<Overload> overloads;
};

struct Property {
  std::string name;
  std::string qualified;
  bool isStatic = false;
  Method get;  // empty overloads: write-only
  Method set;  // empty overloads: read-only
};

struct EventRecord {
  std::string name;
  std::string qualified;
  ClassInfo* owner = nullptr;
  void* (*access)(const EventRecord&, void* self) = nullptr;
  engine::EventToken (*subscribe)(void* event, Function fn) = nullptr;
  bool (*unsubscribe)(void* event, engine::EventToken token) = nullptr;
  std::shared_ptr<void> member;  // the member pointer, for access
};

struct Member {
  enum class Kind { Method, Property, Event };
  Kind kind;
  std::string name;
  Method* method = nullptr;
  Property* property = nullptr;
  EventRecord* event = nullptr;
};

struct BaseLink {
  ClassInfo* base;
  void* (*cast)(void*);
};

struct ClassInfo {
  explicit ClassInfo(const std::type_info& t, int i) : type(t), id(i) {}
  std::type_index type;
  int id;
  bool registered = false;
  Policy policy = Policy::Unset;
  std::string fullName;  // "MOXA.Trait"
  std::vector<BaseLink> bases;
  std::vector<Member> members;  // instance side
  std::vector<Member> statics;  // static methods and properties
  // Objects of the class also reach its static members (a published scene object whose
  // class is mostly statics).
  bool staticsOnInstances = false;
  std::vector<std::pair<std::string, std::int64_t>> constants;
  Method* constructor = nullptr;
  Property* indexer = nullptr;
  std::vector<std::pair<Meta, Method*>> operators;
  Method* tostring = nullptr;
  // Value types: size and how to copy and destroy one in place.
  std::size_t valueSize = 0;
  void (*copyValue)(void* dst, const void* src) = nullptr;
  void (*destroyValue)(void* p) = nullptr;
  bool (*equalValue)(const void* a, const void* b) = nullptr;

  std::string Name() const;  // fullName, or the C++ type when the class is not exported
  const Member* FindMember(std::string_view name) const;
  const Member* FindStatic(std::string_view name) const;
};

// Steps from one class to an ancestor, or -1 when `to` is not `from` or one of its bases.
int Distance(const ClassInfo* from, const ClassInfo* to);
// The pointer to the `to` part of an object whose `from` part is at p; null when unrelated.
void* CastTo(const ClassInfo* from, void* p, const ClassInfo* to);
// Most-derived ancestor first: the class, then its bases depth first.
bool IsA(const ClassInfo* from, const ClassInfo* to);

// Registration and lookups happen on the main thread, as all script use does.
class Registry {
 public:
  static Registry& Get();
  ClassInfo* ForType(const std::type_info& t);
  // The exported class whose C++ type is exactly t, or null.
  ClassInfo* Exported(const std::type_info& t);
  ClassInfo* FindByName(std::string_view fullName);
  const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }

  // Record storage: records live as long as the process, so closures may point at them.
  template <class R>
  R* Keep(std::unique_ptr<R> r) {
    R* raw = r.get();
    holders_.push_back(std::shared_ptr<void>(std::move(r)));
    return raw;
  }

  // Tells every live interpreter that these classes changed (and so their descendants).
  void Changed(const std::vector<ClassInfo*>& classes);
  void AddEnv(Env* env);
  void RemoveEnv(Env* env);

 private:
  Registry() = default;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  std::vector<std::shared_ptr<void>> holders_;
  std::vector<Env*> envs_;
};

template <class T>
ClassInfo* ClassOf() {
  static ClassInfo* info = Registry::Get().ForType(typeid(T));
  return info;
}

// An exported object as the interpreter holds it: a full userdata starting with this header.
// Shared objects keep a std::shared_ptr<void> after the header, value types their copy;
// engine objects keep the slot and generation of their engine::Ref, so a destroyed object is
// recognised without touching its memory.
enum class BoxKind : std::uint8_t { Shared, Engine, Pointer, Value };

struct alignas(8) Box {
  static constexpr std::uint32_t kMagic = 0x6d6f7861;  // "moxa"
  static constexpr std::uint32_t kFinalized = 0xdeadbeef;
  std::uint32_t magic = kMagic;
  BoxKind kind = BoxKind::Pointer;
  const ClassInfo* cls = nullptr;
  void* ptr = nullptr;
  std::uint32_t index = 0;
  std::uint32_t generation = 0;

  void* Storage() { return reinterpret_cast<char*>(this) + sizeof(Box); }
  std::shared_ptr<void>& Holder() { return *static_cast<std::shared_ptr<void>*>(Storage()); }
  bool Alive() const;
};

inline constexpr int kMismatch = -1;
inline constexpr int kDestroyed = -2;

// Our userdata at idx, or null for anything else.
Box* ToBox(lua_State* L, int idx);
// kMismatch, kDestroyed, or a match score for an object of class `target` at idx.
int CheckObject(lua_State* L, int idx, const ClassInfo* target, bool allowNil);
// The `target` part of the object at idx; null for nil or a destroyed engine object. Only
// after CheckObject accepted it.
void* GetObject(lua_State* L, int idx, const ClassInfo* target);

void PushShared(lua_State* L, const ClassInfo* cls, void* ptr, const void* identity, std::shared_ptr<void> holder);
void PushEngine(lua_State* L, const ClassInfo* cls, void* ptr, const engine::Object* obj);
void PushPointer(lua_State* L, const ClassInfo* cls, void* ptr);
void PushValue(lua_State* L, const ClassInfo* cls, const void* src);

// "integer", "number", "string", "MOXA.Trait", "destroyed MOXA.Actor", "no value", ...
std::string Describe(lua_State* L, int idx);

// Lua errors raised from binding code, prefixed with the calling script's position.
[[noreturn]] void RaiseError(lua_State* L, const std::string& message);
[[noreturn]] void RaiseArgError(lua_State* L, const Method* m, int argNo, const std::string& expected, int idx);
[[noreturn]] void RaiseSelfError(lua_State* L, const Method* m, const ClassInfo* cls, int idx);
[[noreturn]] void RaiseTooMany(lua_State* L, const Method* m, int max, int got);
// Turns the C++ exception being handled into a Lua error message on the stack; call from a
// catch block, then raise with lua_error after leaving it.
void PushExceptionMessage(lua_State* L, const Method* m, const std::exception& e);

// Throws lua::Error: pushing a type that is not exported, or exported with another policy.
[[noreturn]] void ThrowNotExported(const ClassInfo* cls, const char* how);

// The exported class of the exact dynamic type, when it is one (for polymorphic pushes).
const ClassInfo* DynamicClass(const std::type_info& t);

const std::shared_ptr<EnvCore>& CoreOf(lua_State* L);

// Script function identity, for matching an event handler on removal.
const void* FunctionIdentity(lua_State* L, int idx);

}  // namespace detail
}  // namespace lua
