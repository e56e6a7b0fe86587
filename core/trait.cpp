/*
 * Looks up properties along a chain of parents and converts what it finds to the type asked for.
 * The typed GetProperty forms go through Read, which takes the first holder from FindProperty and
 * passes its value to the matching Convert; a failed conversion travels back as a ReadFailure and
 * ends as a log line and a default. ConvertTraitValue shares the same conversions without the log.
 * Writes touch only the trait's own map and then raise the change event. The upward walks end
 * because SetParent refuses cycles.
 */
#include "core/trait.h"

#include "core/lua/env.h"
#include "engine/log.h"

#include <fmt/format.h>

#include <cmath>
#include <cxxabi.h>
#include <limits>
#include <stdexcept>

namespace moxa {

namespace {

using Kind = TraitValue::Kind;

// Why a read failed; the read logs it and gives the default.
struct ReadFailure {
  // Convert runs only inside the try blocks of Read and ConvertTraitValue, which both catch this
  // type, so it does not reach callers.
  std::string message;
};

[[noreturn]] void Fail(std::string_view key, Kind held, const char* wanted) {
  throw ReadFailure{fmt::format("<MOXA.Trait.GetProperty> \"{}\": {} does not convert to {}", key,
                                TraitValue::KindName(held), wanted)};
}

// Rounds to the nearest integer, halves to even, and checks the range [lo, hi).
std::int64_t RoundToInteger(std::string_view key, double d, double lo, double hi, const char* wanted) {
  if (std::isnan(d)) throw ReadFailure{fmt::format("<MOXA.Trait.GetProperty> \"{}\": NaN is not {}", key, wanted)};
  double r = std::nearbyint(d);
  // The range is tested after rounding: for 32 bits 2147483647.4 rounds down and passes, while
  // 2147483647.5 goes to the even 2147483648 and fails. Infinities fail here too.
  if (!(r >= lo && r < hi))
    throw ReadFailure{
        fmt::format("<MOXA.Trait.GetProperty> \"{}\": {} is out of range for {}", key, lua::FormatNumber(d), wanted)};
  return static_cast<std::int64_t>(r);
}

// Upper bounds are exclusive powers of two because a double holds 2^63 exactly but not 2^63 - 1.
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo63 = 9223372036854775808.0;

template <class T>
T Convert(std::string_view key, const TraitValue& v);

template <>
bool Convert<bool>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    case Kind::Boolean: return v.AsBoolean();
    case Kind::Integer: return v.AsInteger() != 0;
    case Kind::Number: return v.AsNumber() != 0.0;  // NaN is not 0
    default: Fail(key, v.kind(), "boolean");
  }
}

template <>
std::int32_t Convert<std::int32_t>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    case Kind::Integer: {
      std::int64_t i = v.AsInteger();
      if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        throw ReadFailure{
            fmt::format("<MOXA.Trait.GetProperty> \"{}\": {} is out of range for a 32-bit integer", key, i)};
      return static_cast<std::int32_t>(i);
    }
    case Kind::Number:
      return static_cast<std::int32_t>(RoundToInteger(key, v.AsNumber(), -kTwo31, kTwo31, "a 32-bit integer"));
    default: Fail(key, v.kind(), "a 32-bit integer");
  }
}

template <>
std::int64_t Convert<std::int64_t>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    case Kind::Integer: return v.AsInteger();
    case Kind::Number: return RoundToInteger(key, v.AsNumber(), -kTwo63, kTwo63, "a 64-bit integer");
    default: Fail(key, v.kind(), "a 64-bit integer");
  }
}

template <>
double Convert<double>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    case Kind::Integer: return static_cast<double>(v.AsInteger());
    case Kind::Number: return v.AsNumber();
    default: Fail(key, v.kind(), "a double");
  }
}

template <>
std::optional<std::string> Convert<std::optional<std::string>>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    // Holding nothing is a valid answer for text and gives no log line, whereas a boolean, table
    // or object fails.
    case Kind::None: return std::nullopt;
    case Kind::Integer: return std::to_string(v.AsInteger());
    case Kind::Number: return lua::FormatNumber(v.AsNumber());
    case Kind::String: return v.AsString();
    default: Fail(key, v.kind(), "text");
  }
}

template <>
lua::Table Convert<lua::Table>(std::string_view key, const TraitValue& v) {
  switch (v.kind()) {
    case Kind::None: return {};
    case Kind::Table: return v.AsTable();
    default: Fail(key, v.kind(), "a table");
  }
}

}  // namespace

const char* TraitValue::KindName(Kind k) {
  switch (k) {
    case Kind::None: return "no value";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer: return "an integer";
    case Kind::Number: return "a double";
    case Kind::String: return "text";
    case Kind::Table: return "a table";
    case Kind::Object: return "an object";
    case Kind::Other: return "a script value";
  }
  return "?";
}

TraitValue TraitValue::FromScript(const lua::Value& v) {
  switch (v.type()) {
    case lua::Value::Type::Nil: return {};
    case lua::Value::Type::Boolean: return v.AsBoolean();
    case lua::Value::Type::Integer: return v.AsInteger();
    case lua::Value::Type::Number: return v.AsNumber();
    case lua::Value::Type::String: return v.AsString();
    case lua::Value::Type::Table: return v.AsTable();
    case lua::Value::Type::Object:
      if (v.Is<std::shared_ptr<Kernel>>()) return TraitValue(v.As<std::shared_ptr<Kernel>>());
      break;
    default: break;
  }
  // Script values without a kind of their own, including objects that do not hold a Kernel
  // pointer, are kept whole as the lua::Value.
  TraitValue out;
  out.v_.emplace<lua::Value>(v);
  return out;
}

namespace detail {
std::string ClassNameOf(const std::type_info& t) {
  int status = 0;
  // The demangler allocates the name with malloc, so it is copied and then freed; on failure the
  // raw type name is used and free receives null, which it accepts.
  char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : t.name();
  std::free(name);
  return out;
}
}  // namespace detail

void Trait::SetParent(std::shared_ptr<Trait> parent) {
  // Walks up from the new parent looking for this trait. If A already has parent B, B.SetParent(A)
  // visits A, then B, and throws with parent_ unchanged. A null parent skips the loop and detaches
  // the trait.
  for (const Trait* p = parent.get(); p; p = p->parent_.get()) {
    if (p == this) {
      std::string msg =
          fmt::format("<MOXA.Trait.SetParent> {} cannot take {} as parent: that closes a cycle",
                      Identifier().value_or("(no identifier)"), parent->Identifier().value_or("(no identifier)"));
      engine::Log::Error(msg);
      throw std::invalid_argument(msg);
    }
  }
  parent_ = std::move(parent);
}

const std::optional<std::string>& Trait::RootIdentifier() const {
  const Trait* t = this;
  while (t->parent_) t = t->parent_.get();
  return t->Identifier();
}

const TraitValue* Trait::FindProperty(std::string_view key) const {
  // The pointer returned leads into the holder's map: it survives the insertion of other keys, but
  // not the removal of this one.
  for (const Trait* t = this; t; t = t->parent_.get()) {
    auto it = t->properties_.find(key);
    if (it != t->properties_.end()) return &it->second;
  }
  return nullptr;
}

namespace {
template <class T>
T Read(const Trait& trait, std::string_view key) {
  const TraitValue* v = trait.FindProperty(key);
  // A key that nobody holds gives the default silently; only a held value that does not convert is
  // logged.
  if (!v) return T{};
  try {
    return Convert<T>(key, *v);
  } catch (const ReadFailure& f) {
    engine::Log::Info(f.message);
    return T{};
  }
}
}  // namespace

template <class T>
std::optional<T> ConvertTraitValue(const TraitValue& value) {
  try {
    // The key may be empty because it only appears in the failure message, which is dropped here.
    return Convert<T>({}, value);
  } catch (const ReadFailure&) {
    return std::nullopt;
  }
}
// The template body is visible only here, so other sources link against these instantiations. A
// further type needs a Convert specialisation and a line here.
template std::optional<bool> ConvertTraitValue<bool>(const TraitValue&);
template std::optional<std::int32_t> ConvertTraitValue<std::int32_t>(const TraitValue&);
template std::optional<std::int64_t> ConvertTraitValue<std::int64_t>(const TraitValue&);
template std::optional<double> ConvertTraitValue<double>(const TraitValue&);
// The two levels differ: an empty outer optional means the value does not convert, an empty inner
// one that it holds nothing.
template std::optional<std::optional<std::string>> ConvertTraitValue<std::optional<std::string>>(const TraitValue&);
template std::optional<lua::Table> ConvertTraitValue<lua::Table>(const TraitValue&);

template <>
bool Trait::GetProperty<bool>(std::string_view key) const {
  return Read<bool>(*this, key);
}
template <>
std::int32_t Trait::GetProperty<std::int32_t>(std::string_view key) const {
  return Read<std::int32_t>(*this, key);
}
template <>
std::int64_t Trait::GetProperty<std::int64_t>(std::string_view key) const {
  return Read<std::int64_t>(*this, key);
}
template <>
double Trait::GetProperty<double>(std::string_view key) const {
  return Read<double>(*this, key);
}
template <>
std::optional<std::string> Trait::GetProperty<std::optional<std::string>>(std::string_view key) const {
  return Read<std::optional<std::string>>(*this, key);
}
template <>
std::string Trait::GetProperty<std::string>(std::string_view key) const {
  return Read<std::optional<std::string>>(*this, key).value_or(std::string());
}
template <>
TraitValue Trait::GetProperty<TraitValue>(std::string_view key) const {
  const TraitValue* v = FindProperty(key);
  return v ? *v : TraitValue();
}
template <>
lua::Table Trait::GetProperty<lua::Table>(std::string_view key) const {
  return Read<lua::Table>(*this, key);
}

std::shared_ptr<Kernel> Trait::GetObject(std::string_view key, bool (*accept)(const Kernel&),
                                         const char* wanted) const {
  const TraitValue* v = FindProperty(key);
  if (!v || v->IsNone()) return nullptr;
  // GetProperty casts the result statically to its class, so `accept` has to confirm that class
  // first.
  if (v->kind() == Kind::Object && accept(*v->AsObject())) return v->AsObject();
  engine::Log::Infof("<MOXA.Trait.GetProperty> \"{}\": {} does not convert to {}", key, TraitValue::KindName(v->kind()),
                     wanted);
  return nullptr;
}

void Trait::SetProperty(const std::string& key, TraitValue value) {
  auto it = properties_.find(key);
  if (it != properties_.end())
    it->second = std::move(value);
  else
    properties_.emplace(key, std::move(value));
  // Raised after the store, so a handler that reads the key already gets the new value.
  OnPropertyChanged(this, key);
}

bool Trait::DeleteProperty(std::string_view key) {
  auto it = properties_.find(key);
  if (it == properties_.end()) return false;
  // The erased entry takes its key with it, and `key` may be a view of that very string, so
  // handlers get a copy. A read from a handler already falls through to the parent.
  std::string k = it->first;
  properties_.erase(it);
  OnPropertyChanged(this, k);
  return true;
}

std::shared_ptr<Kernel> Trait::OnInstantiate(std::shared_ptr<Kernel> instance) {
  // Trait kinds pass an instance of their own class, so a plain Trait is made only when none came
  // in.
  if (!instance) instance = std::make_shared<Trait>();
  // Linking comes before the base step, which thus receives an instance that already inherits.
  // shared_from_this needs this trait to be owned by a shared_ptr. A kernel that is not a Trait
  // passes through without a parent.
  if (auto* t = dynamic_cast<Trait*>(instance.get())) t->SetParent(std::static_pointer_cast<Trait>(shared_from_this()));
  return Kernel::OnInstantiate(std::move(instance));
}

}  // namespace moxa
