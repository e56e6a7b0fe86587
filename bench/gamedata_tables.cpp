// GameData.GetTableKeyValue on a table of 1,000 keyed rows against the same lookup written
// directly on the interpreter's C API (table by name, row by key, cell as text), in the same
// run. Target: within 3 times the raw lookup.
#include "core/lua/host.h"
#include "gamedata/game_data.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = [] {
    moxa::Lua::Instance().env.DoString(R"(
      tbl_bench = {}
      for i = 1, 1000 do
        tbl_bench["item_" .. i] = { id = "item_" .. i, value = "v" .. i, rarity = "SS" .. (i % 6 + 1), lv = i }
      end
    )");
    std::vector<std::string> k;
    for (int i = 1; i <= kRows; ++i) k.push_back("item_" + std::to_string(i));
    return k;
  }();
  return keys;
}

void BM_RawCApi(benchmark::State& state) {
  const auto& keys = Keys();
  lua_State* L = moxa::Lua::Instance().env.state();
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    const std::string& key = keys[i++ % keys.size()];
    lua_getglobal(L, "tbl_bench");
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    lua_pushliteral(L, "value");
    lua_rawget(L, -2);
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (!s) std::abort();
    std::string text(s, len);
    total += text.size();
    lua_pop(L, 3);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_RawCApi);

void BM_GetTableKeyValue(benchmark::State& state) {
  const auto& keys = Keys();
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    auto text = GameData::GetTableKeyValue("tbl_bench", keys[i++ % keys.size()], "value");
    if (!text) std::abort();
    total += text->size();
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_GetTableKeyValue);

// For comparison: a cell that is a number, written as text.
void BM_GetTableKeyValue_Number(benchmark::State& state) {
  const auto& keys = Keys();
  std::size_t i = 0, total = 0;
  for (auto _ : state) total += GameData::GetTableKeyValue("tbl_bench", keys[i++ % keys.size()], "lv")->size();
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_GetTableKeyValue_Number);

}  // namespace
