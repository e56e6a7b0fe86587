#pragma once
// The one place that includes the interpreter's C API. The library is Lua 5.4 built as C++:
// its functions keep C linkage, and a Lua error is a C++ exception of the interpreter's own
// type, so it unwinds our frames (destructors run) on its way to the protected call. Code that
// turns C++ exceptions into Lua errors must catch std::exception only and let that type pass.
#include <lua.hpp>
