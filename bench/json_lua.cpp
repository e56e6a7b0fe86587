// The JSON-Lua bridge against lua-cjson, decoding and encoding the same text in the same run:
//   FromJSONString vs cjson.decode, ToJSONString vs cjson.encode, both called from a script, on
//   a 1 MB document of nested records shaped like a saved account (objects by identifier, each
//   with a parent and a bag of numbers, flags, text, lists and small records). The records
//   carry no "Type" tag, so both sides build the same plain tables; a second document with the
//   tags measures making live objects on top.
//   Serialising 10,000 traits (instances of templates with their own values) to compact text.
// Target: the bridge no slower than lua-cjson in either direction.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "core/lua/lua_api.h"
#include "core/trait.h"
#include "engine/log.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using moxa::JSONNode;

// A saved account's shape; `tagged` adds the object model's "Type" tags.
std::string MakeDocument(bool tagged) {
  JSONNode objects = JSONNode::object();
  std::string text;
  for (int i = 0; text.size() < 1000000; ++i) {
    std::string id =
        "Hero_" + std::to_string(i % 37) + " [1b4e28ba-2fa1-11d2-883f-" + std::to_string(100000000000 + i) + "]";
    JSONNode props = {
        {"LV", i % 60 + 1},
        {"QTY", 1},
        {"USE", i % 3 == 0},
        {"POS", i % 3 + 1},
        {"EXP", 1234.5 + i},
        {"TYPE", "Sword"},
        {"SKILL_LV", {1, 2, i % 5, 4}},
        {"BD", {{"atk", 12.25}, {"def", 7}, {"note", "gift from the \"guild\"\n"}}},
        {"Seen", {{"2024-01-01 00:00:00", true}, {"2024-02-01 12:30:00", false}}},
    };
    JSONNode record = JSONNode::object();
    if (tagged) record["Type"] = "Trait";
    record["Identifier"] = id;
    record["Parent"] = "Hero_" + std::to_string(i % 37);
    record["Properties"] = props;
    objects[id] = record;
    if (i % 64 == 0) text = objects.dump();
  }
  JSONNode doc = {{"Identifier", "Account"}, {"Objects", objects}};
  if (tagged) doc["Type"] = "Account";
  return doc.dump();
}

const std::string& Document(bool tagged) {
  static const std::string plain = MakeDocument(false);
  static const std::string withTags = MakeDocument(true);
  return tagged ? withTags : plain;
}

lua_State* State() {
  static lua_State* L = [] {
    engine::Log::SetLevel(engine::LogLevel::Off);
    // The templates the tagged records name, where their forms look for them.
    static std::vector<std::shared_ptr<moxa::Kernel>> templates;
    for (int i = 0; i < 37; ++i) {
      auto t = std::make_shared<moxa::Unit>();
      t->SetIdentifier("Hero_" + std::to_string(i));
      templates.push_back(t);
    }
    moxa::Kernel::SetLookup([](const std::string& id) -> std::shared_ptr<moxa::Kernel> {
      for (const auto& t : templates)
        if (t->Identifier() == id) return t;
      return nullptr;
    });
    lua_State* s = moxa::Lua::Instance().env.state();
    void* lib = dlopen("/usr/lib/x86_64-linux-gnu/lua/5.4/cjson.so", RTLD_NOW);
    if (!lib) {
      std::fprintf(stderr, "json_lua: lua-cjson is missing (scripts/install-deps): %s\n", dlerror());
      std::abort();
    }
    auto open = reinterpret_cast<lua_CFunction>(dlsym(lib, "luaopen_cjson"));
    if (!open) std::abort();
    lua_pushcfunction(s, open);
    lua_call(s, 0, 1);
    lua_setglobal(s, "cjson");
    moxa::Lua::Instance().env.DoString(R"(
      local J = CS.MOXA.Lua.Instance
      function bridge_decode(text) return J:FromJSONString(text) end
      function bridge_encode(t) return J:ToJSONString(t) end
      function cjson_decode(text) return cjson.decode(text) end
      function cjson_encode(t) return cjson.encode(t) end
    )");
    return s;
  }();
  return L;
}

// Calls fn(arg) where arg is pushed by push; keeps the result alive until the next call.
template <class Push>
void CallScript(benchmark::State& state, const char* fn, Push push) {
  lua_State* L = State();
  std::size_t bytes = 0;
  for (auto _ : state) {
    lua_getglobal(L, fn);
    push(L);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      return;
    }
    if (lua_type(L, -1) == LUA_TSTRING) bytes = lua_rawlen(L, -1);
    lua_pop(L, 1);
    moxa::Lua::Instance().env.Tick();
  }
  if (bytes) state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Document(false).size()));
}

void PushText(lua_State* L, bool tagged) {
  const std::string& d = Document(tagged);
  lua_pushlstring(L, d.data(), d.size());
}

// The decoded document as a table, kept in the registry.
int DecodedRef() {
  static int ref = [] {
    lua_State* L = State();
    lua_getglobal(L, "cjson_decode");
    PushText(L, false);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) std::abort();
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }();
  return ref;
}

void BM_Decode_Bridge(benchmark::State& state) {
  CallScript(state, "bridge_decode", [](lua_State* L) { PushText(L, false); });
}
BENCHMARK(BM_Decode_Bridge)->Unit(benchmark::kMillisecond);

void BM_Decode_Cjson(benchmark::State& state) {
  CallScript(state, "cjson_decode", [](lua_State* L) { PushText(L, false); });
}
BENCHMARK(BM_Decode_Cjson)->Unit(benchmark::kMillisecond);

void BM_Encode_Bridge(benchmark::State& state) {
  int ref = DecodedRef();
  CallScript(state, "bridge_encode", [ref](lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); });
}
BENCHMARK(BM_Encode_Bridge)->Unit(benchmark::kMillisecond);

void BM_Encode_Cjson(benchmark::State& state) {
  int ref = DecodedRef();
  CallScript(state, "cjson_encode", [ref](lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); });
}
BENCHMARK(BM_Encode_Cjson)->Unit(benchmark::kMillisecond);

// The same size of document with "Type" tags: every record arrives as a live trait.
void BM_Decode_Bridge_LiveObjects(benchmark::State& state) {
  CallScript(state, "bridge_decode", [](lua_State* L) { PushText(L, true); });
}
BENCHMARK(BM_Decode_Bridge_LiveObjects)->Unit(benchmark::kMillisecond);

void BM_SerializeTraits(benchmark::State& state) {
  State();
  std::vector<std::shared_ptr<moxa::Trait>> templates;
  for (int i = 0; i < 37; ++i) {
    auto t = std::make_shared<moxa::Unit>();
    t->SetIdentifier("Hero_" + std::to_string(i));
    t->SetProperty("QTY", 1);
    t->SetProperty("Viz", "hero_" + std::to_string(i));
    templates.push_back(t);
  }
  std::vector<std::shared_ptr<moxa::Trait>> traits;
  for (int i = 0; i < 10000; ++i) {
    auto t = std::static_pointer_cast<moxa::Trait>(templates[static_cast<std::size_t>(i % 37)]->Instantiate());
    t->SetProperty("LV", i % 60 + 1);
    t->SetProperty("QTY", 3);
    t->SetProperty("USE", i % 3 == 0);
    t->SetProperty("POS", i % 3 + 1);
    t->SetProperty("EXP", 1234.5 + i);
    t->SetProperty("TYPE", "Sword");
    t->SetProperty("SKILL_LV", "1,2,3,4");
    traits.push_back(t);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& t : traits) bytes += t->Serialize().dump().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_SerializeTraits)->Unit(benchmark::kMillisecond);

}  // namespace
