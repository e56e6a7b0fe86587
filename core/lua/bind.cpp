/*
 * Builds the records that describe C++ classes to Lua. BeginClass names a class, the Add and Set
 * functions attach methods, properties, events and operators to its ClassInfo, and Commit brings
 * the qualified names up to date and tells the Registry which classes changed. New records are
 * handed to the Registry, and the ClassInfo refers to them through raw pointers. Invalid names and
 * conflicting definitions raise std::logic_error.
 */
#include "core/lua/bind.h"

#include <cctype>
#include <stdexcept>

namespace lua::detail {

namespace {

// Accepts letters, digits and underscores with no leading digit: "_hp2" passes, "2hp" and the
// empty name don't.
bool ValidName(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
  return true;
}

void RequireName(const ClassInfo* c, std::string_view name) {
  if (!ValidName(name))
    throw std::logic_error("lua: '" + std::string(name) + "' is not a valid member name (class " + c->Name() + ")");
}

// The pointer leads into the vector, so it is good just until the list next grows.
Member* Find(std::vector<Member>& list, std::string_view name) {
  for (auto& m : list)
    if (m.name == name) return &m;
  return nullptr;
}

// Members can be added before their class is exported. Name() is used until then, and Commit
// computes the name again.
std::string Qualified(const ClassInfo* c, std::string_view name) {
  return (c->registered ? c->fullName : c->Name()) + "." + std::string(name);
}

// Points every overload at its method again, so one just added gets its owner too. The overloads
// keep the address of m, so m must stay where it is.
void Refresh(Method& m, const ClassInfo* c, std::string_view name) {
  m.qualified = Qualified(c, name);
  for (auto& o : m.overloads) o.owner = &m;
}

}  // namespace

// All checks come before the first write, so a throw leaves the class unchanged. Repeating the
// call with the same name and policy is accepted.
void BeginClass(ClassInfo* c, std::string_view fullName, Policy policy) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = fullName.find('.', start);
    // Checks one dotted part per round: "Game.Unit" is tested as "Game", then from position 5 as
    // "Unit". "A..B" and "A." fail on their empty part.
    if (!ValidName(fullName.substr(start, dot == std::string_view::npos ? dot : dot - start)))
      throw std::logic_error("lua: '" + std::string(fullName) + "' is not a valid class name (Namespace.Class)");
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  Registry& reg = Registry::Get();
  if (ClassInfo* other = reg.FindByName(fullName); other && other != c)
    throw std::logic_error("lua: two C++ types exported as " + std::string(fullName));
  if (c->registered && c->fullName != fullName)
    throw std::logic_error("lua: " + c->fullName + " exported again as " + std::string(fullName));
  if (c->registered && c->policy != policy)
    throw std::logic_error("lua: " + c->fullName + " exported as a " + PolicyName(c->policy) + " and as a " +
                           PolicyName(policy));
  c->fullName = std::string(fullName);
  c->policy = policy;
  c->registered = true;
}

// A name already used by a method gains another overload. Static and instance members are in
// separate lists, so one name can stand in both.
Method* AddMethod(ClassInfo* c, std::string_view name, bool isStatic, Overload o) {
  RequireName(c, name);
  auto& list = isStatic ? c->statics : c->members;
  Member* m = Find(list, name);
  if (m && m->kind != Member::Kind::Method)
    throw std::logic_error("lua: " + Qualified(c, name) + " is already a property or event");
  if (!m) {
    auto rec = std::make_unique<Method>();
    rec->name = std::string(name);
    rec->isStatic = isStatic;
    Method* raw = Registry::Get().Keep(std::move(rec));
    list.push_back(Member{Member::Kind::Method, std::string(name), raw, nullptr, nullptr});
    // Taken after the push, which may have moved the list's elements.
    m = &list.back();
  }
  m->method->overloads.push_back(std::move(o));
  Refresh(*m->method, c, name);
  return m->method;
}

// Getter and setter are each a Method with overloads of their own. They must be passed together,
// since a second property of the same name throws instead of merging.
void AddProperty(ClassInfo* c, std::string_view name, bool isStatic, std::vector<Overload> get,
                 std::vector<Overload> set) {
  RequireName(c, name);
  auto& list = isStatic ? c->statics : c->members;
  if (Find(list, name)) throw std::logic_error("lua: " + Qualified(c, name) + " is already defined");
  auto rec = std::make_unique<Property>();
  rec->name = std::string(name);
  rec->isStatic = isStatic;
  rec->get.name = rec->set.name = rec->name;
  rec->get.isStatic = rec->set.isStatic = isStatic;
  rec->get.overloads = std::move(get);
  rec->set.overloads = std::move(set);
  Property* raw = Registry::Get().Keep(std::move(rec));
  raw->qualified = Qualified(c, name);
  Refresh(raw->get, c, name);
  Refresh(raw->set, c, name);
  list.push_back(Member{Member::Kind::Property, std::string(name), nullptr, raw, nullptr});
}

// The caller supplies a prepared record; this adds its names and hands it on. Events go into the
// instance list, so they can clash with instance methods and properties but not with static ones.
void AddEvent(ClassInfo* c, std::string_view name, std::unique_ptr<EventRecord> rec) {
  RequireName(c, name);
  if (Find(c->members, name)) throw std::logic_error("lua: " + Qualified(c, name) + " is already defined");
  rec->name = std::string(name);
  rec->qualified = Qualified(c, name);
  EventRecord* raw = Registry::Get().Keep(std::move(rec));
  c->members.push_back(Member{Member::Kind::Event, std::string(name), nullptr, nullptr, raw});
}

// Constructors are kept outside the statics list, so a static method called "new" doesn't clash
// with them here.
void AddConstructor(ClassInfo* c, Overload o) {
  if (!c->constructor) {
    auto rec = std::make_unique<Method>();
    rec->name = "new";
    rec->isStatic = true;
    c->constructor = Registry::Get().Keep(std::move(rec));
  }
  c->constructor->overloads.push_back(std::move(o));
  Refresh(*c->constructor, c, "new");
}

// Repeated calls add overloads to the same indexer. The name "[]" would fail ValidName, so no
// ordinary member can share it.
void SetIndexer(ClassInfo* c, std::vector<Overload> get, std::vector<Overload> set) {
  if (!c->indexer) {
    auto rec = std::make_unique<Property>();
    rec->name = rec->get.name = rec->set.name = "[]";
    c->indexer = Registry::Get().Keep(std::move(rec));
  }
  Property* p = c->indexer;
  for (auto& o : get) p->get.overloads.push_back(std::move(o));
  for (auto& o : set) p->set.overloads.push_back(std::move(o));
  p->qualified = Qualified(c, "[]");
  Refresh(p->get, c, "[]");
  Refresh(p->set, c, "[]");
}

// Overloads of one operator share a Method, found by its Meta value. The Lua name comes from
// MetaName.
void AddOperator(ClassInfo* c, Meta op, Overload o) {
  Method* m = nullptr;
  for (auto& [k, method] : c->operators)
    if (k == op) m = method;
  if (!m) {
    auto rec = std::make_unique<Method>();
    rec->name = MetaName(op);
    rec->isStatic = true;
    m = Registry::Get().Keep(std::move(rec));
    c->operators.emplace_back(op, m);
  }
  m->overloads.push_back(std::move(o));
  Refresh(*m, c, m->name);
}

void SetToString(ClassInfo* c, Overload o) {
  if (!c->tostring) {
    auto rec = std::make_unique<Method>();
    rec->name = "ToString";
    c->tostring = Registry::Get().Keep(std::move(rec));
  }
  // Replaces the earlier overload instead of adding to it, so the last call wins.
  c->tostring->overloads.assign(1, std::move(o));
  Refresh(*c->tostring, c, "ToString");
}

// Adding the same base again changes nothing, and the first cast stays in use.
void AddBase(ClassInfo* c, ClassInfo* base, void* (*cast)(void*)) {
  for (const auto& b : c->bases)
    if (b.base == base) return;
  // Keeps the inheritance graph free of cycles: once B has base A, giving A the base B throws.
  if (IsA(base, c)) throw std::logic_error("lua: " + c->Name() + " cannot derive from its own descendant");
  c->bases.push_back(BaseLink{base, cast});
}

void AddConstant(ClassInfo* c, std::string_view name, std::int64_t value) {
  RequireName(c, name);
  for (auto& [n, v] : c->constants)
    if (n == name) {
      // Adding a constant again updates its value in place and keeps its position.
      v = value;
      return;
    }
  c->constants.emplace_back(std::string(name), value);
}

void Commit(const std::vector<ClassInfo*>& classes) {
  // Names given before a class was exported (extension targets) read right from now on.
  for (ClassInfo* c : classes) {
    // Makes statics reachable through instances by copying the Member entries, which share the
    // same records. An instance member of the same name takes precedence, and a second Commit
    // finds the copies present and adds none.
    if (c->staticsOnInstances)
      for (const auto& m : c->statics)
        if (!Find(c->members, m.name)) c->members.push_back(m);
    for (auto* list : {&c->members, &c->statics})
      for (auto& m : *list) {
        if (m.method) Refresh(*m.method, c, m.name);
        if (m.property) {
          m.property->qualified = Qualified(c, m.name);
          Refresh(m.property->get, c, m.name);
          Refresh(m.property->set, c, m.name);
        }
        if (m.event) m.event->qualified = Qualified(c, m.name);
      }
  }
  // Runs after the loop so that the Registry is told once the member lists and names are complete.
  Registry::Get().Changed(classes);
}

}  // namespace lua::detail

namespace lua {

// Takes a class given as its name or as a table whose metatable has a text "__metatable" field. An
// empty name counts as no class.
std::optional<std::string> ClassNameOf(const Value& cls) {
  std::string name;
  if (cls.IsString()) {
    name = cls.AsString();
  } else if (cls.IsTable()) {
    lua_State* L = detail::StateFor(cls);
    detail::StackGuard guard(L);
    cls.Push(L);
    // The text is copied into name while it is still on the Lua stack, before the guard goes out
    // of scope. The type test skips a missing field or one that isn't a string.
    if (luaL_getmetafield(L, -1, "__metatable") == LUA_TSTRING) name = lua_tostring(L, -1);
  }
  if (name.empty()) return std::nullopt;
  return name;
}

bool IsExportedClass(std::string_view fullName) { return detail::Registry::Get().FindByName(fullName) != nullptr; }

// An unknown class name gives false. When no exported class is found for the object's runtime
// type, the class of its static type is tested instead.
bool IsInstanceOf(const std::type_info& dynamicType, const std::type_info& staticType, std::string_view fullName) {
  const detail::ClassInfo* target = detail::Registry::Get().FindByName(fullName);
  if (!target) return false;
  const detail::ClassInfo* own = detail::DynamicClass(dynamicType);
  return detail::IsA(own ? own : detail::Registry::Get().ForType(staticType), target);
}

}  // namespace lua
