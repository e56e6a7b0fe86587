/*
 * Looks up a script global, calls it and turns the outcome into what the typed wrappers return.
 * Call does the lookup and catches script errors, First narrows the results to one value, and
 * Text, Flag and battleStats check or convert that value. An empty optional means the call failed;
 * a nil value means it ran but gave nothing.
 */
#include "shell/script_calls.h"

#include "engine/log.h"

#include <exception>

namespace {

// Calls the global; nothing (logged) when it is missing or raised an error.
std::optional<lua::Results> Call(std::string_view global, const std::vector<lua::Value>& args) {
  lua::Function fn = moxa::Lua::Instance().env.GetFunction(global);
  if (!fn) {
    engine::Log::Errorf("<ScriptCalls.{}> the scripts define no such global", global);
    return std::nullopt;
  }
  try {
    // An error derived from std::exception ends here, so it costs the caller this one result and
    // not the frame.
    return fn.CallWith(args);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<ScriptCalls.{}> {}", global, e.what());
    return std::nullopt;
  }
}

}  // namespace

std::optional<lua::Value> ScriptCalls::First(std::string_view global, const std::vector<lua::Value>& args) {
  auto results = Call(global, args);
  if (!results) return std::nullopt;
  // A global that returns nothing still counts as a success, with nil as its value.
  return results->empty() ? lua::Value() : results->front();
}

bool ScriptCalls::Run(std::string_view global, const std::vector<lua::Value>& args) {
  return Call(global, args).has_value();
}

std::string ScriptCalls::Text(std::string_view global, std::string fallback, const std::vector<lua::Value>& args) {
  auto first = First(global, args);
  if (!first || first->IsNil()) return fallback;
  // Numbers pass as text too, so a script may return a slot either as a number or as a string.
  if (first->IsString() || first->IsNumber()) return first->ToString();
  engine::Log::Errorf("<ScriptCalls.{}> gave a {} where a text was expected", global,
                      lua::Value::TypeName(first->type()));
  return fallback;
}

bool ScriptCalls::Flag(std::string_view global, bool fallback, const std::vector<lua::Value>& args) {
  auto first = First(global, args);
  // Nil gives the fallback, not false.
  if (!first || first->IsNil()) return fallback;
  return first->Truthy();
}

lua::Table ScriptCalls::battleStats() {
  auto first = First("battleStats");
  if (first && first->IsTable()) return first->AsTable();
  // Nil is an accepted "no stats" and stays out of the log; only another type is reported.
  if (first && !first->IsNil())
    engine::Log::Errorf("<ScriptCalls.battleStats> gave a {} where a table was expected",
                        lua::Value::TypeName(first->type()));
  return lua::Table();
}
