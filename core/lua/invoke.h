/*
 * Turns a C++ callable into the type-erased score, invoke and signature functions of an Overload.
 * Callable extracts the return and parameter types, Param decides how each parameter is held
 * during the call, and Thunk ties them together. Invoke fetches the receiver, converts the
 * arguments into a tuple of holders, makes the call, then pushes the result followed by the
 * out-parameters. Score checks the same stack slots without calling anything, so overloads can be
 * compared first. Both sides must agree on Params::Offset, which maps C++ parameters to script
 * arguments.
 */
#pragma once
// Thunks between the interpreter and C++ callables: argument conversion with clear errors,
// overload scoring, out-parameters as extra results, and C++ exceptions turned into Lua
// errors. Used by the registration DSL (bind.h); nothing here is meant to be called directly.
#include "core/lua/stack.h"

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua::detail {

// ---- Signatures of callables --------------------------------------------------------------

template <class R, class... A>
struct SigBase {
  using Ret = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t kArity = sizeof...(A);
};

// Left undefined, so registering an unsupported kind of callable fails at compile time.
template <class F>
struct Callable;

template <class R, class... A>
struct Callable<R (*)(A...)> : SigBase<R, A...> {
  static constexpr bool kMember = false;
};
// noexcept is part of the function type, so such pointers need a specialization of their own.
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};

#define MOXA_LUA_MEMBER_SIG(CV)                                    \
  template <class R, class C, class... A>                          \
  struct Callable<R (C::*)(A...) CV> : SigBase<R, A...> {          \
    static constexpr bool kMember = true;                          \
    using Class = C;                                               \
  };                                                               \
  template <class R, class C, class... A>                          \
  struct Callable<R (C::*)(A...) CV noexcept> : SigBase<R, A...> { \
    static constexpr bool kMember = true;                          \
    using Class = C;                                               \
  };
// The empty argument covers member functions without qualifiers.
MOXA_LUA_MEMBER_SIG()
MOXA_LUA_MEMBER_SIG(const)
MOXA_LUA_MEMBER_SIG(&)
MOXA_LUA_MEMBER_SIG(const&)
#undef MOXA_LUA_MEMBER_SIG

// Lambdas and other function objects with one operator(): treated as free functions.
template <class F>
struct FunctorSig;
template <class R, class C, class... A>
struct FunctorSig<R (C::*)(A...) const> : SigBase<R, A...> {};
template <class R, class C, class... A>
struct FunctorSig<R (C::*)(A...)> : SigBase<R, A...> {};
template <class R, class C, class... A>
struct FunctorSig<R (C::*)(A...) const noexcept> : SigBase<R, A...> {};
template <class R, class C, class... A>
struct FunctorSig<R (C::*)(A...) noexcept> : SigBase<R, A...> {};

// Matches only when operator() has a single address: a generic lambda or an overloaded operator()
// does not qualify.
template <class F>
requires requires { &F::operator(); }
struct Callable<F> : FunctorSig<decltype(&F::operator())> {
  static constexpr bool kMember = false;
};

template <class R, class... A>
struct Callable<std::function<R(A...)>> : SigBase<R, A...> {
  static constexpr bool kMember = false;
};

// Strips the receiver from a parameter list; an empty list stays empty.
template <class Tuple>
struct TupleTail {
  using type = std::tuple<>;
};
template <class H, class... T>
struct TupleTail<std::tuple<H, T...>> {
  using type = std::tuple<T...>;
};

// ---- Parameters ----------------------------------------------------------------------------

template <class T>
struct RefHolder {
  // Not owned. Holding a pointer lets a reference returned by Stack::Get sit in the argument tuple
  // without copying the object.
  T* p;
  operator T&() const { return *p; }
};

template <class P>
struct Param {
  using D = Normalize<P>;
  // An out-parameter must be a non-const lvalue reference to a type OutParam accepts. If it
  // accepts int, then int& is an output while const int& is an ordinary input.
  static constexpr bool kOut =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && OutParam<D>::value;
  using Got = decltype(Stack<D>::Get(std::declval<lua_State*>(), 0));
  using Holder = std::conditional_t<
      kOut, D, std::conditional_t<std::is_lvalue_reference_v<Got>, RefHolder<std::remove_reference_t<Got>>, Got>>;
};

template <class... P>
struct Params {
  // The trailing false keeps the array from having zero length when there are no parameters.
  static constexpr bool kOut[] = {Param<P>::kOut..., false};
  static constexpr int kConsumed = (0 + ... + (Param<P>::kOut ? 0 : 1));
  static constexpr int kOuts = (0 + ... + (Param<P>::kOut ? 1 : 0));
  // Offset of parameter i among the script's arguments.
  static constexpr int Offset(std::size_t i) {
    // Counts the inputs before parameter i. For (int a, int& out, int b) the offsets are 0, 1, 1,
    // so b reads the script's second argument.
    int n = 0;
    for (std::size_t k = 0; k < i; ++k)
      if (!kOut[k]) ++n;
    return n;
  }
};

template <class P>
typename Param<P>::Holder FetchArg(lua_State* L, const Overload& o, int idx, int argNo) {
  using D = typename Param<P>::D;
  if constexpr (Param<P>::kOut) {
    (void)L, (void)o, (void)idx, (void)argNo;
    // An out-parameter takes no script argument and starts value-initialized.
    return D{};
  } else {
    if constexpr (std::is_integral_v<D> && !std::is_same_v<D, bool>) {
      if (lua_isinteger(L, idx)) {  // the common case, in one step
        lua_Integer i = lua_tointegerx(L, idx, nullptr);
        // An out-of-range integer falls through to Check below, which decides whether to raise the
        // error.
        if (Stack<D>::InRange(i)) return static_cast<D>(i);
      }
    }
    int s = Stack<D>::Check(L, idx);
    if (s < 0) RaiseArgError(L, o.owner, argNo, Stack<D>::Name(), idx);
    // The braces build a RefHolder from the address, so the callable works on the object itself.
    if constexpr (std::is_lvalue_reference_v<typename Param<P>::Got>)
      return {&Stack<D>::Get(L, idx)};
    else
      return Stack<D>::Get(L, idx);
  }
}

template <class P>
int ScoreArg(lua_State* L, int idx) {
  if constexpr (Param<P>::kOut) {
    (void)L, (void)idx;
    // Zero keeps out-parameters from influencing the ranking of overloads.
    return 0;
  } else {
    return Stack<typename Param<P>::D>::Check(L, idx);
  }
}

// ---- Self ----------------------------------------------------------------------------------

// The receiving object: the part of class T of the userdata at idx.
template <class T>
T* FetchSelf(lua_State* L, const Overload& o, int idx) {
  const ClassInfo* cls = ClassOf<T>();
  Box* b = ToBox(L, idx);
  if (b) {
    // Tested before ptr is used, so a destroyed object gets its own message rather than a type
    // error.
    if (!b->Alive()) RaiseError(L, o.owner->qualified + ": the " + b->cls->Name() + " object was destroyed");
    // An exact class match skips the cast; CastTo handles a receiver of another class in the
    // hierarchy.
    if (b->cls == cls) return static_cast<T*>(b->ptr);
    if (void* p = CastTo(b->cls, b->ptr, cls)) return static_cast<T*>(p);
  }
  RaiseSelfError(L, o.owner, cls, idx);
}

// A callable's first parameter used as the receiver: U&, const U&, U*, std::shared_ptr<U>
// or engine::Ref<U>, where U is T or one of its bases.
template <class P>
struct SelfParam {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kPointer = std::is_pointer_v<D>;
  static constexpr bool kShared = IsSharedPtr<D>::value;
  static constexpr bool kRef = IsEngineRef<D>::value;
  template <class X>
  struct Elem {
    using type = X;
  };
  template <class X>
  struct Elem<X*> {
    using type = X;
  };
  template <class X>
  struct Elem<std::shared_ptr<X>> {
    using type = X;
  };
  template <class X>
  struct Elem<engine::Ref<X>> {
    using type = X;
  };
  using U = std::remove_cv_t<typename Elem<D>::type>;
  static_assert(std::is_class_v<U>, "lua: the first parameter of an instance callable must be the object");
  static_assert(std::is_lvalue_reference_v<P> || kPointer || kShared || kRef,
                "lua: take the object by reference, pointer, std::shared_ptr or engine::Ref");

  template <class T>
  static auto Fetch(lua_State* L, const Overload& o, int idx) {
    // U may be a base of T, so a callable written for a base class can be registered on a derived
    // one.
    static_assert(std::is_base_of_v<U, T>, "lua: the callable's object parameter is not this class");
    T* t = FetchSelf<T>(L, o, idx);
    if constexpr (kPointer) {
      return static_cast<U*>(t);
    } else if constexpr (kShared) {
      Box* b = ToBox(L, idx);
      // Only Shared boxes store a shared_ptr, so Holder() must not be reached for other kinds.
      if (b->kind != BoxKind::Shared) RaiseSelfError(L, o.owner, ClassOf<T>(), idx);
      // The aliasing constructor shares ownership with the box's holder while pointing at the U
      // part of the object.
      return std::shared_ptr<U>(b->Holder(), static_cast<U*>(t));
    } else if constexpr (kRef) {
      return engine::Ref<U>(static_cast<U*>(t));
    } else {
      return RefHolder<U>{static_cast<U*>(t)};
    }
  }
};

// ---- Results -------------------------------------------------------------------------------

template <class R, class V>
int PushResult(lua_State* L, V&& r) {
  using D = Normalize<R>;
  // Only a returned reference goes out by address. A result returned by value is a local of
  // InvokeWith, so its address must not reach the script.
  if constexpr (ObjectType<D> && std::is_lvalue_reference_v<R>) {
    PushObjectPtr(L, &r);
  } else {
    Stack<D>::Push(L, r);
  }
  return 1;
}

template <class... P, class Tuple, std::size_t... I>
int PushOuts(lua_State* L, Tuple& holders, std::index_sequence<I...>) {
  // The comma fold runs left to right, so outputs follow declaration order. A bool f(int, int& a,
  // int& b) gives the script three results: the bool, a, b.
  int n = 0;
  (
      [&] {
        if constexpr (Param<P>::kOut) {
          PushArg(L, std::get<I>(holders));
          ++n;
        }
      }(),
      ...);
  (void)L, (void)holders;
  return n;
}

// ---- The thunk ----------------------------------------------------------------------------

enum class Shape { Static, Instance };

template <class Tuple>
struct ParamsOf;
template <class... P>
struct ParamsOf<std::tuple<P...>> {
  using type = Params<P...>;
};

// F: the stored callable. T: the class the call is made on (the receiver's class for
// instance shapes). Member function pointers take the receiver as `this`; other callables of
// instance shape take it as their first parameter.
template <class F, Shape S, class T>
struct Thunk {
  using Sig = Callable<F>;
  using R = typename Sig::Ret;
  // True when the receiver is the callable's first parameter. For void (*)(Foo&, int) as an
  // instance callable, Visible is just (int) and kConsumed is 1.
  static constexpr bool kSelfParam = S == Shape::Instance && !Sig::kMember;
  static_assert(!(S == Shape::Static && Sig::kMember), "lua: a member function needs an object; use Method");
  using Visible = std::conditional_t<kSelfParam, typename TupleTail<typename Sig::Args>::type, typename Sig::Args>;
  using P = typename ParamsOf<Visible>::type;
  static constexpr int kConsumed = P::kConsumed;

  static int Score(lua_State* L, int first, int nargs) {
    // Only a surplus is refused by count. Missing arguments are left to Check, which sees the
    // empty slots.
    if (nargs > kConsumed) return kMismatch;
    return ScoreAll(L, first, std::make_index_sequence<std::tuple_size_v<Visible>>{});
  }

  static std::string Signature() { return SignatureOf(std::make_index_sequence<std::tuple_size_v<Visible>>{}); }

  static int Invoke(lua_State* L, const Overload& o, CallSite s) {
    if (s.nargs > kConsumed) RaiseTooMany(L, o.owner, kConsumed, s.nargs);
    return InvokeWith(L, o, s, std::make_index_sequence<std::tuple_size_v<Visible>>{});
  }

 private:
  template <std::size_t... I>
  static int ScoreAll(lua_State* L, int first, std::index_sequence<I...>) {
    int total = 0;
    bool destroyed = false, mismatch = false;
    (
        [&] {
          int s = ScoreArg<std::tuple_element_t<I, Visible>>(L, first + P::Offset(I));
          if (s == kDestroyed)
            destroyed = true;
          else if (s < 0)
            mismatch = true;
          else
            total += s;
        }(),
        ...);
    (void)L, (void)first;
    // A mismatch outranks a destroyed object, so kDestroyed is reported only when every other
    // argument fits. Otherwise scores add up: 3 and 2 give 5.
    if (mismatch) return kMismatch;
    return destroyed ? kDestroyed : total;
  }

  template <std::size_t... I>
  static std::string SignatureOf(std::index_sequence<I...>) {
    std::string out = "(";
    bool firstParam = true;
    (
        [&] {
          using Pi = std::tuple_element_t<I, Visible>;
          // Out-parameters are omitted because the script does not pass them.
          if (Param<Pi>::kOut) return;
          if (!firstParam) out += ", ";
          firstParam = false;
          out += Stack<typename Param<Pi>::D>::Name();
        }(),
        ...);
    (void)firstParam;
    return out + ")";
  }

  template <class Self, class Holders, std::size_t... I>
  static decltype(auto) Call(F& fn, Self&& self, Holders& h, std::index_sequence<I...>) {
    if constexpr (S == Shape::Static) {
      (void)self;
      // Each holder is an lvalue cast to the declared parameter type, so an out-parameter binds to
      // the tuple element itself and PushOuts later reads what the callable wrote.
      return std::invoke(fn, static_cast<std::tuple_element_t<I, Visible>>(std::get<I>(h))...);
    } else if constexpr (Sig::kMember) {
      return std::invoke(fn, self, static_cast<std::tuple_element_t<I, Visible>>(std::get<I>(h))...);
    } else {
      using P0 = std::tuple_element_t<0, typename Sig::Args>;
      return std::invoke(fn, static_cast<P0>(self), static_cast<std::tuple_element_t<I, Visible>>(std::get<I>(h))...);
    }
  }

  static auto FetchReceiver(lua_State* L, const Overload& o, CallSite s) {
    if constexpr (S == Shape::Static) {
      (void)L, (void)o, (void)s;
      return nullptr;
    } else if constexpr (Sig::kMember) {
      static_assert(std::is_base_of_v<typename Sig::Class, T>, "lua: this method belongs to another class");
      return static_cast<typename Sig::Class*>(FetchSelf<T>(L, o, s.self));
    } else {
      using P0 = std::tuple_element_t<0, typename Sig::Args>;
      return SelfParam<P0>::template Fetch<T>(L, o, s.self);
    }
  }

  template <std::size_t... I>
  static int InvokeWith(lua_State* L, const Overload& o, CallSite s, std::index_sequence<I...> seq) {
    // The cast is valid only because the overload stores exactly the F this thunk was instantiated
    // with.
    F& fn = *static_cast<F*>(o.fn.get());
    auto self = FetchReceiver(L, o, s);
    // Braced initialization evaluates left to right, so the leftmost bad argument is the one
    // reported. Argument numbers start at 1 and skip out-parameters.
    std::tuple<typename Param<std::tuple_element_t<I, Visible>>::Holder...> h{
        FetchArg<std::tuple_element_t<I, Visible>>(L, o, s.first + P::Offset(I), P::Offset(I) + 1)...};
    (void)h;
    try {
      int n = 0;
      if constexpr (std::is_void_v<R>) {
        Call(fn, self, h, seq);
      } else {
        // decltype(auto) keeps a returned reference a reference; plain auto would copy the object.
        decltype(auto) r = Call(fn, self, h, seq);
        n = PushResult<R>(L, r);
      }
      return n + PushOuts<std::tuple_element_t<I, Visible>...>(L, h, seq);
    } catch (const std::exception& e) {
      PushExceptionMessage(L, o.owner, e);
    }
    // Reached only after an exception. Raising here, outside the catch block, lets the exception
    // object be released before lua_error leaves the function.
    return lua_error(L);
  }
};

template <class F, Shape S, class T>
Overload MakeOverload(F fn) {
  using Th = Thunk<F, S, T>;
  Overload o;
  o.maxArgs = Th::kConsumed;
  o.score = &Th::Score;
  o.invoke = &Th::Invoke;
  o.signature = &Th::Signature;
  // Converting to the type-erased pointer keeps the deleter for F, so the callable is destroyed
  // correctly and lives as long as any copy of the overload.
  o.fn = std::make_shared<F>(std::move(fn));
  return o;
}

}  // namespace lua::detail

namespace lua {

template <class R, class... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const F& f) {
  // An empty function reads as nil in the script instead of becoming a closure that would throw
  // when called.
  if (!f) {
    lua_pushnil(L);
    return;
  }
  // A function that came from a script is pushed back as the original script function, not wrapped
  // a second time.
  if (auto* cb = f.template target<LuaCallback<R, A...>>()) {
    cb->fn.Push(L);
    return;
  }
  using Th = detail::Thunk<F, detail::Shape::Static, void>;
  // The script side gets its own copy of f, so the caller's function may go away afterwards.
  detail::PushNative(L, std::make_shared<F>(f), &Th::Invoke, Th::kConsumed, &Th::Signature);
}

}  // namespace lua
