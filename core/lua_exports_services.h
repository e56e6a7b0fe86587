#pragma once
// Part of core's script exports (core/lua_exports.h calls it once): the localizer, the
// platform utilities, the named event bus, and the account, sandbox, profile and skill.
namespace moxa {
void RegisterServiceLuaExports();
}
