// Cost of crossing between C++ and scripts through the binding, each against the same call
// written directly on the interpreter's C API in the same run:
//   host -> script: a script function of two arguments and one result;
//   script -> host: an exported C++ method called from a script loop (per call).
// The binding should cost at most 1.5 times the raw call.
#include "core/lua/bind.h"
#include "core/lua/host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

struct Counter {
  std::int64_t total = 0;
  std::int64_t Add(std::int64_t v) { return total += v; }
  std::int64_t Total() const { return total; }
};

lua::Env& Env() {
  static bool once = [] {
    lua::SharedClass<Counter>("Bench.Counter").Method("Add", &Counter::Add).ReadOnly("Total", &Counter::Total);
    moxa::Lua::Instance().env.DoString(R"(
      function add(a, b) return a + b end
      function loop(c, n)
        local s = 0
        for i = 1, n do s = s + c:Add(i) end
        return s
      end
    )");
    return true;
  }();
  (void)once;
  return moxa::Lua::Instance().env;
}

// ---- host -> script ------------------------------------------------------------------------

void BM_HostToScript_RawCApi(benchmark::State& state) {
  lua_State* L = Env().state();
  lua_getglobal(L, "add");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_Integer i = 0, sum = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushinteger(L, ++i);
    lua_pushinteger(L, 2);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) std::abort();
    sum += lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  benchmark::DoNotOptimize(sum);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_HostToScript_RawCApi);

void BM_HostToScript_FunctionCall(benchmark::State& state) {
  lua::Function fn = Env().GetFunction("add");
  std::int64_t i = 0, sum = 0;
  for (auto _ : state) sum += fn.Call<std::int64_t>(++i, 2);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HostToScript_FunctionCall);

void BM_HostToScript_TypedCallback(benchmark::State& state) {
  auto add = Env().Callback<std::int64_t(std::int64_t, std::int64_t)>("add");
  std::int64_t i = 0, sum = 0;
  for (auto _ : state) sum += add(++i, 2);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HostToScript_TypedCallback);

// For comparison: the untyped form, results as a list of values.
void BM_HostToScript_ResultList(benchmark::State& state) {
  lua::Function fn = Env().GetFunction("add");
  std::int64_t i = 0, sum = 0;
  for (auto _ : state) sum += fn.Call(++i, 2)[0].AsInteger();
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HostToScript_ResultList);

// ---- script -> host ------------------------------------------------------------------------

constexpr int kLoop = 1000;

const char* kRawMeta = "bench.RawCounter";

int RawAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta));
  lua_pushinteger(L, c->Add(luaL_checkinteger(L, 2)));
  return 1;
}

void RunLoop(benchmark::State& state, lua_State* L, int objRef) {
  lua_getglobal(L, "loop");
  int loopRef = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loopRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, objRef);
    lua_pushinteger(L, kLoop);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) std::abort();
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, loopRef);
  // seconds per script-to-host call ("50n" is 50 ns)
  state.counters["per_call"] =
      benchmark::Counter(kLoop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptToHost_RawCApi(benchmark::State& state) {
  lua_State* L = Env().state();
  Counter counter;
  auto** box = static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0));
  *box = &counter;
  if (luaL_newmetatable(L, kRawMeta)) {
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
  int objRef = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(state, L, objRef);
  luaL_unref(L, LUA_REGISTRYINDEX, objRef);
}
BENCHMARK(BM_ScriptToHost_RawCApi)->Unit(benchmark::kMicrosecond);

void BM_ScriptToHost_ExportedMethod(benchmark::State& state) {
  lua_State* L = Env().state();
  auto counter = std::make_shared<Counter>();
  lua::Stack<std::shared_ptr<Counter>>::Push(L, counter);
  int objRef = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(state, L, objRef);
  luaL_unref(L, LUA_REGISTRYINDEX, objRef);
}
BENCHMARK(BM_ScriptToHost_ExportedMethod)->Unit(benchmark::kMicrosecond);

}  // namespace
