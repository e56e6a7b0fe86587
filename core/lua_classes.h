#pragma once
// Classes that scripts name as arguments: a class table (CS.MOXA.Item) or a full class name
// ("MOXA.Item"), as the Is members and the component look-ups take them.
#include "core/lua/env.h"

#include <typeinfo>

namespace moxa {

// The exported class named; throws std::invalid_argument when the value names none.
const lua::detail::ClassInfo* NamedClass(const lua::Value& cls);

// Whether `obj` is an instance of the named class or of one derived from it. An object whose
// own class is not exported counts as a Static.
template <class Static>
bool IsInstanceOf(const Static& obj, const lua::Value& cls) {
  const lua::detail::ClassInfo* own = lua::detail::DynamicClass(typeid(obj));
  return lua::detail::IsA(own ? own : lua::detail::ClassOf<Static>(), NamedClass(cls));
}

}  // namespace moxa
