// The JSON bridge: text to tables on both paths (straight, and through a node tree), which must
// agree; tables back to text on both writers, which must agree too; and the text written must
// read again and write the same.
#include "core/json.h"
#include "core/lua/host.h"
#include "fuzz/harness.h"

#include <stdexcept>

namespace moxa::fuzz {
namespace {

// Refusals the bridge documents: the reader's syntax error, nesting too deep, a table that
// cannot be written in its shape. Anything else escapes and is a fault.
template <typename F>
bool Refused(F f) {
  try {
    f();
    return false;
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const std::invalid_argument&) {
    return true;
  }
}

std::optional<std::string> TreeText(Lua& lua, const lua::Table& t) {
  if (!t) return std::nullopt;
  return lua.ToJSON(t).dump(-1, ' ', false, JSONNode::error_handler_t::replace);
}

}  // namespace

void LuaJson(std::string_view input) {
  Lua& lua = Lua::Instance();
  lua::Table fast, tree;
  bool fastRefused = Refused([&] { fast = lua.FromJSONString(input); });
  bool treeRefused = Refused([&] { tree = lua.FromJSON(JSONNode::parse(input)); });
  // The straight path also refuses a NUL byte, which the tree reader takes for the end.
  if (input.find('\0') == std::string_view::npos) MOXA_FUZZ_CHECK(fastRefused == treeRefused);
  if (fastRefused || !fast) return;
  MOXA_FUZZ_CHECK(static_cast<bool>(tree) || treeRefused);

  std::optional<std::string> text, viaTree;
  if (Refused([&] { text = lua.ToJSONString(fast); })) return;
  MOXA_FUZZ_CHECK(text.has_value());
  MOXA_FUZZ_CHECK(!Refused([&] { viaTree = TreeText(lua, fast); }));
  MOXA_FUZZ_CHECK(viaTree == text);
  if (tree && !treeRefused) {
    std::optional<std::string> treeText;
    MOXA_FUZZ_CHECK(!Refused([&] { treeText = lua.ToJSONString(tree); }));
    MOXA_FUZZ_CHECK(treeText == text);
  }

  lua::Table again;
  MOXA_FUZZ_CHECK(!Refused([&] { again = lua.FromJSONString(*text); }));
  MOXA_FUZZ_CHECK(static_cast<bool>(again));
  std::optional<std::string> second;
  MOXA_FUZZ_CHECK(!Refused([&] { second = lua.ToJSONString(again); }));
  MOXA_FUZZ_CHECK(second == text);
}

}  // namespace moxa::fuzz
