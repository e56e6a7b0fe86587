#pragma once
// Exporting C++ classes to the scripts.
//
// Each subsystem registers its classes in its own lua_exports.cpp; logic classes know nothing
// of Lua. A registration is one statement per class; the class becomes reachable as
// CS.<Namespace>.<Class> in every interpreter, including ones made later. A subsystem's entry
// point (like moxa::RegisterCoreLuaExports) registers once, under std::call_once, and runs at
// start-up before the first script.
//
//   using namespace moxa;
//   lua::SharedClass<moxa::Trait>("MOXA.Trait")      // held by std::shared_ptr
//       .Base<moxa::Kernel>()                         // sees the base's members
//       .Constructor<>()                              // CS.MOXA.Trait()
//       .Property("Parent", &Trait::Parent, &Trait::SetParent)
//       .ReadOnly("RootIdentifier", &Trait::RootIdentifier)
//       .Method("DeleteProperty", &Trait::DeleteProperty)
//       .Method("Get", lua::Overload<int(int) const>(&Trait::Get))   // one of several C++ overloads
//       .Method("Get", lua::Overload<int(const std::string&) const>(&Trait::Get))
//       .Event("OnPropertyChanged", &Trait::OnPropertyChanged);       // t:OnPropertyChanged("+", fn)
//
//   lua::StaticClass<moxa::TraitExtension>("MOXA.TraitExtension")
//       .Extension("GetValue", &TraitExtension::GetValue);  // CS.MOXA.TraitExtension.GetValue(t, k)
//                                                           // and t:GetValue(k)
//   lua::EngineClass<moxa::Actor>("MOXA.Actor")             // an engine::Object: nil once destroyed
//       .WriteOnly("Behavior", &Actor::SetBehavior)         // takes a script function as a typed callback
//       .Method("GetAnimLength", &Actor::GetAnimLength);    // bool(const std::string&, float& out):
//                                                           // local ok, len = a:GetAnimLength("Run")
//   lua::Enum<moxa::Actor::States>("MOXA.Actor.States").Value("Dead", States::Dead);
//
// Policies (how a script holds an object of the class):
//   SharedClass<T>     a share of its std::shared_ptr owner; a raw T* can be handed over only
//                      when T derives from std::enable_shared_from_this.
//   EngineClass<T>     T derives from engine::Object; held like an engine::Ref, reads as nil
//                      once destroyed (T* and engine::Ref<T> parameters get null; calling a
//                      member of a destroyed object is a Lua error).
//   SingletonClass<T>  a process-lived object, by plain pointer.
//   ValueClass<T>      copied whenever it crosses (vectors, colours). Inside a script it is
//                      one userdata: after `local w = v`, `w.x = 1` changes v as well, and a
//                      field written on a returned copy (`t.position.x = 1`) goes nowhere.
//   StaticClass<T>     no instances: static members and extension methods only.
// One C++ object is always the same script value (a == b), without the script keeping it
// alive beyond what its own references do.
//
// Callables: member function pointers, free functions and lambdas. For an instance member a
// lambda's first parameter is the object (T&, const T&, T*, std::shared_ptr<T> or
// engine::Ref<T>). Parameter and result types are those lua::Stack converts (stack.h); a
// type it cannot convert is a compile error. Non-const lvalue references to numbers, enums,
// std::string and the math types are out-parameters: the script does not pass them and gets
// their values back after the result. Methods with one name and several callables are
// overloads, chosen by the script's argument types (exact type first; integer before float;
// derived class before base; ties go to the first registered). A C++ exception becomes a Lua
// error "<script position> <Class.Member>: <what()>".
//
// Registration happens at start-up on the main thread. Registering a class twice under one
// name adds to it (another subsystem may add extension methods); two C++ types under one
// name, or one type under two names or policies, throws std::logic_error.
#include "core/lua/env.h"
#include "core/lua/invoke.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <type_traits>
#include <vector>

namespace lua {

struct SharedPolicy {
  static constexpr detail::Policy kPolicy = detail::Policy::Shared;
};
struct EnginePolicy {
  static constexpr detail::Policy kPolicy = detail::Policy::Engine;
};
struct SingletonPolicy {
  static constexpr detail::Policy kPolicy = detail::Policy::Singleton;
};
struct ValuePolicy {
  static constexpr detail::Policy kPolicy = detail::Policy::Value;
};
struct StaticPolicy {
  static constexpr detail::Policy kPolicy = detail::Policy::Static;
};

// Picks one of several C++ overloads: lua::Overload<void(int)>(&A::Play) for a member,
// lua::Overload<int(int) const>(&A::Get) for a const member, lua::Overload<int(int)>(&Free).
template <class Sig, class C>
constexpr auto Overload(Sig C::*member) {
  return member;
}
template <class Sig>
constexpr auto Overload(Sig* fn) {
  return fn;
}

namespace detail {
void BeginClass(ClassInfo* c, std::string_view fullName, Policy policy);
Method* AddMethod(ClassInfo* c, std::string_view name, bool isStatic, Overload o);
void AddProperty(ClassInfo* c, std::string_view name, bool isStatic, std::vector<Overload> get,
                 std::vector<Overload> set);
void AddEvent(ClassInfo* c, std::string_view name, std::unique_ptr<EventRecord> rec);
void AddConstructor(ClassInfo* c, Overload o);
void SetIndexer(ClassInfo* c, std::vector<Overload> get, std::vector<Overload> set);
void AddOperator(ClassInfo* c, Meta op, Overload o);
void SetToString(ClassInfo* c, Overload o);
void AddBase(ClassInfo* c, ClassInfo* base, void* (*cast)(void*));
void AddConstant(ClassInfo* c, std::string_view name, std::int64_t value);
void Commit(const std::vector<ClassInfo*>& classes);

template <class F, Shape S, class T>
constexpr int ArgsOf = Thunk<F, S, T>::kConsumed;
template <class F>
using RetOf = typename Callable<F>::Ret;
}  // namespace detail

template <class T, class P>
class Class {
  static constexpr detail::Policy kPolicy = P::kPolicy;
  static constexpr bool kInstances = kPolicy != detail::Policy::Static;

 public:
  explicit Class(std::string_view fullName) : cls_(detail::ClassOf<T>()) {
    static_assert(std::is_class_v<T>, "lua::Class: T must be a class");
    if constexpr (kPolicy == detail::Policy::Engine)
      static_assert(std::is_base_of_v<engine::Object, T>, "lua::EngineClass: T must derive from engine::Object");
    if constexpr (kPolicy == detail::Policy::Value) {
      static_assert(std::is_copy_constructible_v<T>, "lua::ValueClass: T must be copyable");
      static_assert(alignof(T) <= 8, "lua::ValueClass: T must not need more than 8-byte alignment");
      cls_->valueSize = sizeof(T);
      cls_->copyValue = [](void* dst, const void* src) { new (dst) T(*static_cast<const T*>(src)); };
      if constexpr (!std::is_trivially_destructible_v<T>)
        cls_->destroyValue = [](void* p) { static_cast<T*>(p)->~T(); };
      if constexpr (std::equality_comparable<T>)
        cls_->equalValue = [](const void* a, const void* b) {
          return *static_cast<const T*>(a) == *static_cast<const T*>(b);
        };
    }
    detail::BeginClass(cls_, fullName, kPolicy);
    touched_.push_back(cls_);
  }
  ~Class() { detail::Commit(touched_); }
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "lua::Class::Base: not a base class of T");
    detail::AddBase(cls_, detail::ClassOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }

  // CS.X.Y(args...): std::make_shared<T>(args...) for shared classes, T(args...) for values.
  template <class... A>
  Class& Constructor() {
    if constexpr (kPolicy == detail::Policy::Shared) {
      return Constructor([](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
    } else {
      static_assert(kPolicy == detail::Policy::Value,
                    "lua::Class::Constructor: only shared and value classes are made by scripts");
      return Constructor([](A... a) { return T(std::forward<A>(a)...); });
    }
  }
  // A factory callable returning std::shared_ptr<T> (shared), T (value) or T* (an engine
  // object the factory placed in a scene, which owns it).
  template <class F>
  Class& Constructor(F factory) {
    static_assert(
        kPolicy == detail::Policy::Shared || kPolicy == detail::Policy::Value || kPolicy == detail::Policy::Engine,
        "lua::Class::Constructor: only shared, value and engine classes are made by scripts");
    detail::AddConstructor(cls_, detail::MakeOverload<F, detail::Shape::Static, T>(std::move(factory)));
    return *this;
  }

  template <class F>
  Class& Method(std::string_view name, F fn) {
    static_assert(kInstances, "lua::StaticClass has no instance methods; use Static or Extension");
    detail::AddMethod(cls_, name, false, detail::MakeOverload<F, detail::Shape::Instance, T>(std::move(fn)));
    return *this;
  }

  template <class F>
  Class& Static(std::string_view name, F fn) {
    detail::AddMethod(cls_, name, true, detail::MakeOverload<F, detail::Shape::Static, T>(std::move(fn)));
    return *this;
  }

  // A static method whose first parameter is an object of another exported class U; also
  // callable as a member of U.
  template <class F>
  Class& Extension(std::string_view name, F fn) {
    static_assert(detail::Callable<F>::kArity >= 1 && !detail::Callable<F>::kMember,
                  "lua::Class::Extension: a free function or lambda whose first parameter is the object");
    using P0 = std::tuple_element_t<0, typename detail::Callable<F>::Args>;
    using U = typename detail::SelfParam<P0>::U;
    detail::AddMethod(cls_, name, true, detail::MakeOverload<F, detail::Shape::Static, T>(fn));
    detail::ClassInfo* target = detail::ClassOf<U>();
    detail::AddMethod(target, name, false, detail::MakeOverload<F, detail::Shape::Instance, U>(std::move(fn)));
    touched_.push_back(target);
    return *this;
  }

  template <class G, class S>
  Class& Property(std::string_view name, G getter, S setter) {
    static_assert(kInstances, "lua::StaticClass: use StaticProperty");
    CheckGetter<G, detail::Shape::Instance>();
    CheckSetter<S, detail::Shape::Instance>();
    detail::AddProperty(cls_, name, false, {detail::MakeOverload<G, detail::Shape::Instance, T>(std::move(getter))},
                        {detail::MakeOverload<S, detail::Shape::Instance, T>(std::move(setter))});
    return *this;
  }
  template <class G>
  Class& ReadOnly(std::string_view name, G getter) {
    static_assert(kInstances, "lua::StaticClass: use StaticReadOnly");
    CheckGetter<G, detail::Shape::Instance>();
    detail::AddProperty(cls_, name, false, {detail::MakeOverload<G, detail::Shape::Instance, T>(std::move(getter))},
                        {});
    return *this;
  }
  // Typed callbacks set from scripts (a.Behavior = function(actor, dt) ... end) are usually
  // write-only properties taking a std::function.
  template <class S>
  Class& WriteOnly(std::string_view name, S setter) {
    static_assert(kInstances, "lua::StaticClass has no instance properties");
    CheckSetter<S, detail::Shape::Instance>();
    detail::AddProperty(cls_, name, false, {},
                        {detail::MakeOverload<S, detail::Shape::Instance, T>(std::move(setter))});
    return *this;
  }

  template <class M, class C>
  requires(!std::is_function_v<M>) Class& Field(std::string_view name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "lua::Class::Field: not a member of T");
    return Property(
        name, [member](const T& t) -> const M& { return t.*member; }, [member](T& t, const M& v) { t.*member = v; });
  }
  template <class M, class C>
  requires(!std::is_function_v<M>) Class& ReadOnlyField(std::string_view name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "lua::Class::ReadOnlyField: not a member of T");
    return ReadOnly(name, [member](const T& t) -> const M& { return t.*member; });
  }

  template <class G, class S>
  Class& StaticProperty(std::string_view name, G getter, S setter) {
    CheckGetter<G, detail::Shape::Static>();
    CheckSetter<S, detail::Shape::Static>();
    detail::AddProperty(cls_, name, true, {detail::MakeOverload<G, detail::Shape::Static, T>(std::move(getter))},
                        {detail::MakeOverload<S, detail::Shape::Static, T>(std::move(setter))});
    return *this;
  }
  template <class G>
  Class& StaticReadOnly(std::string_view name, G getter) {
    CheckGetter<G, detail::Shape::Static>();
    detail::AddProperty(cls_, name, true, {detail::MakeOverload<G, detail::Shape::Static, T>(std::move(getter))}, {});
    return *this;
  }

  // obj:Name("+", fn) subscribes fn, obj:Name("-", fn) removes the subscription made with the
  // same function. Handlers get the event's arguments; a handler's Lua error is logged by the
  // event and the other handlers still run.
  template <class C, class... A>
  Class& Event(std::string_view name, engine::Event<A...> C::*member) {
    static_assert(kInstances, "lua::StaticClass has no instance events");
    static_assert(std::is_base_of_v<C, T>, "lua::Class::Event: not a member of T");
    using Member = engine::Event<A...> C::*;
    auto rec = std::make_unique<detail::EventRecord>();
    rec->owner = cls_;
    rec->member = std::make_shared<Member>(member);
    rec->access = [](const detail::EventRecord& r, void* self) -> void* {
      Member mp = *static_cast<const Member*>(r.member.get());
      return &(static_cast<T*>(self)->*mp);
    };
    rec->subscribe = [](void* evt, lua::Function fn) -> engine::EventToken {
      return static_cast<engine::Event<A...>*>(evt)->Subscribe(
          [fn = std::move(fn)](A... args) { fn.Call<void>(args...); });
    };
    rec->unsubscribe = [](void* evt, engine::EventToken token) {
      return static_cast<engine::Event<A...>*>(evt)->Unsubscribe(token);
    };
    detail::AddEvent(cls_, name, std::move(rec));
    return *this;
  }

  // obj[key]: a getter taking the key, and optionally a setter taking key and value.
  template <class G>
  Class& Indexer(G getter) {
    static_assert(detail::ArgsOf<G, detail::Shape::Instance, T> == 1, "lua::Class::Indexer: the getter takes the key");
    detail::SetIndexer(cls_, {detail::MakeOverload<G, detail::Shape::Instance, T>(std::move(getter))}, {});
    return *this;
  }
  template <class G, class S>
  Class& Indexer(G getter, S setter) {
    static_assert(detail::ArgsOf<G, detail::Shape::Instance, T> == 1, "lua::Class::Indexer: the getter takes the key");
    static_assert(detail::ArgsOf<S, detail::Shape::Instance, T> == 2,
                  "lua::Class::Indexer: the setter takes the key and the value");
    detail::SetIndexer(cls_, {detail::MakeOverload<G, detail::Shape::Instance, T>(std::move(getter))},
                       {detail::MakeOverload<S, detail::Shape::Instance, T>(std::move(setter))});
    return *this;
  }

  // Makes every static member, also those registered later, reachable through objects of the
  // class as well: obj.Name(args) calls a static method (with a dot: it takes no object),
  // obj.Field reads and writes a static property. A member of the objects' own with the same
  // name wins.
  Class& StaticsOnInstances() {
    static_assert(kInstances, "lua::StaticClass has no instances");
    cls_->staticsOnInstances = true;
    return *this;
  }

  // A metamethod over plain callables: Operator<lua::Meta::Add>([](const V& a, const V& b) {...}).
  // Several calls for one operator are overloads (v * 2 and 2 * v).
  template <Meta M, class F>
  Class& Operator(F fn) {
    constexpr bool kUnary = M == Meta::Unm || M == Meta::Len;
    static_assert(detail::ArgsOf<F, detail::Shape::Static, T> == (kUnary ? 1 : 2),
                  "lua::Class::Operator: unary operators take one operand, the others two");
    detail::AddOperator(cls_, M, detail::MakeOverload<F, detail::Shape::Static, T>(std::move(fn)));
    return *this;
  }

  // tostring(obj): a callable taking the object and returning text.
  template <class F>
  Class& ToString(F fn) {
    static_assert(kInstances, "lua::StaticClass has no instances");
    static_assert(detail::ArgsOf<F, detail::Shape::Instance, T> == 0, "lua::Class::ToString: takes only the object");
    static_assert(std::is_convertible_v<detail::RetOf<F>, std::string>, "lua::Class::ToString: must return text");
    detail::SetToString(cls_, detail::MakeOverload<F, detail::Shape::Instance, T>(std::move(fn)));
    return *this;
  }

 private:
  template <class G, detail::Shape S>
  static constexpr void CheckGetter() {
    static_assert(detail::ArgsOf<G, S, T> == 0, "lua: a property getter takes no arguments");
    static_assert(!std::is_void_v<detail::RetOf<G>>, "lua: a property getter returns the value");
  }
  template <class F, detail::Shape S>
  static constexpr void CheckSetter() {
    static_assert(detail::ArgsOf<F, S, T> == 1, "lua: a property setter takes the value");
  }

  detail::ClassInfo* cls_;
  std::vector<detail::ClassInfo*> touched_;
};

template <class T>
using SharedClass = Class<T, SharedPolicy>;
template <class T>
using EngineClass = Class<T, EnginePolicy>;
template <class T>
using SingletonClass = Class<T, SingletonPolicy>;
template <class T>
using ValueClass = Class<T, ValuePolicy>;
template <class T>
using StaticClass = Class<T, StaticPolicy>;

// Enums are integers in scripts; their class table names the values
// (CS.MOXA.Actor.States.Dead), and reading a name it does not have is an error.
template <class E>
class Enum {
 public:
  explicit Enum(std::string_view fullName) : cls_(detail::ClassOf<E>()) {
    static_assert(std::is_enum_v<E>, "lua::Enum: E must be an enum");
    detail::BeginClass(cls_, fullName, detail::Policy::Enum);
  }
  ~Enum() { detail::Commit({cls_}); }
  Enum(const Enum&) = delete;
  Enum& operator=(const Enum&) = delete;
  Enum& Value(std::string_view name, E value) {
    detail::AddConstant(cls_, name, static_cast<std::int64_t>(value));
    return *this;
  }

 private:
  detail::ClassInfo* cls_;
};

// Classes as scripts name them: a class table (CS.MOXA.Item) or a full name ("MOXA.Item").
//
//   std::optional<std::string> name = lua::ClassNameOf(arg);      // what the script named
//   if (name && lua::IsExportedClass(*name) && lua::IsInstanceOf(kernel, *name)) ...

// The full name a script value gives a class by: the text itself, or the name a class table
// carries; nothing for any other value (and for empty text).
std::optional<std::string> ClassNameOf(const Value& cls);
// Whether a class is exported under that full name.
bool IsExportedClass(std::string_view fullName);
// Whether the object is, as scripts see it, of the exported class of that full name or of a
// class derived from it: its own class when exported, else T. False for a name no class is
// exported under.
bool IsInstanceOf(const std::type_info& dynamicType, const std::type_info& staticType, std::string_view fullName);
template <class T>
bool IsInstanceOf(const T& object, std::string_view fullName) {
  return IsInstanceOf(typeid(object), typeid(T), fullName);
}

}  // namespace lua
