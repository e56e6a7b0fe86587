// The bridge straight between JSON text and tables, without a node tree between: what it
// reads and writes is exactly what the node-tree path (lua_json_tree.cpp) and the JSON
// reader's and writer's text would give, only faster.
#include "core/kernel.h"
#include "core/lua/env.h"
#include "core/lua_json.h"
#include "core/lua_json_rules.h"
#include "engine/log.h"

#include <nlohmann/detail/conversions/to_chars.hpp>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace moxa::luajson {

using namespace rules;

namespace {

// ---- Text -> Lua, without the node tree ------------------------------------------------------
//
// Gives exactly what parsing into a node tree and FromJSON would give. Objects whose first
// member is a "Type" naming a class of the object model are gathered as a node and made with
// Kernel::Create; a tag anywhere else, and any text the fast reader does not take, send the
// whole text down the node-tree path (whose reader then reports the syntax error, if any).

struct ViewStream {
  using Ch = char;
  const char* begin;
  const char* cur;
  const char* end;
  Ch Peek() const { return cur < end ? *cur : '\0'; }
  Ch Take() { return cur < end ? *cur++ : '\0'; }
  std::size_t Tell() const { return static_cast<std::size_t>(cur - begin); }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }
};

class LuaBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaBuilder> {
 public:
  enum class Stop { None, NeedTree, TooDeep };

  explicit LuaBuilder(lua_State* L) : L_(L) {}

  bool Null() {
    if (!dom_.empty()) return DomValue(JSONNode());
    if (frames_.empty()) return RootScalar();
    // A hole in an array; in an object, a repeated key that ends null leaves nothing behind.
    lua_pushnil(L_);
    return Place();
  }
  bool Bool(bool b) {
    if (!dom_.empty()) return DomValue(JSONNode(b));
    if (frames_.empty()) return RootScalar();
    lua_pushboolean(L_, b);
    return Place();
  }
  bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
    JSONNode n;
    double d = 0;
    if (!ParseNumber(s, len, n, d)) return Fail(Stop::NeedTree);
    if (!dom_.empty()) return DomValue(std::move(n));
    if (frames_.empty()) return RootScalar();
    lua_pushnumber(L_, d);
    return Place();
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    // The reader lets escaped lone surrogates through; the tree reader refuses them.
    if (!IsValidUtf8(std::string_view(s, len))) return Fail(Stop::NeedTree);
    if (!dom_.empty()) return DomValue(JSONNode(std::string(s, len)));
    if (frames_.empty()) return RootScalar();
    Frame& f = frames_.back();
    if (f.typeKey && Kernel::HasType(std::string_view(s, len))) {
      if (f.members != 0) return Fail(Stop::NeedTree);
      // {"Type": <tag>, ...}: gather the object as a node; its key goes (its table is not
      // made before its first flush).
      lua_pop(L_, 1);
      frames_.pop_back();
      domRoot_ = JSONNode::object();
      domRoot_["Type"] = std::string(s, len);
      dom_.push_back(&domRoot_);
      return true;
    }
    lua_pushlstring(L_, s, len);
    return Place();
  }
  bool Key(const char* s, rapidjson::SizeType len, bool) {
    if (!IsValidUtf8(std::string_view(s, len))) return Fail(Stop::NeedTree);
    if (!dom_.empty()) {
      domKey_.assign(s, len);
      return true;
    }
    Frame& f = frames_.back();
    f.typeKey = frames_.size() > 1 && len == 4 && std::memcmp(s, "Type", 4) == 0;
    lua_pushlstring(L_, s, len);
    return true;
  }
  bool StartObject() { return Start(false); }
  bool StartArray() { return Start(true); }
  bool EndObject(rapidjson::SizeType) { return End(); }
  bool EndArray(rapidjson::SizeType) { return End(); }

  Stop stop() const { return stop_; }
  bool rootScalar() const { return rootScalar_; }

 private:
  // A container's entries wait on the stack above `base` (arrays: values, nil for holes;
  // objects: key and value pairs) until it ends or kChunk slots wait; its table is then made
  // with the right size (no rehashing as it grows) just above base, and the entries go in.
  struct Frame {
    bool array;
    bool typeKey;
    bool created;
    int members;
    int base;
    lua_Integer n;  // array entries flushed so far
  };
  static constexpr int kChunk = 256;

  void Flush(Frame& f) {
    int start = f.base + (f.created ? 2 : 1);
    int top = lua_gettop(L_);
    if (!f.created) {
      int slots = top - start + 1;
      if (f.array)
        lua_createtable(L_, slots, 0);
      else
        lua_createtable(L_, 0, slots / 2);
      lua_insert(L_, f.base + 1);
      f.created = true;
      ++start;
      ++top;
    }
    const int t = f.base + 1;
    if (f.array) {
      for (int i = start; i <= top; ++i) {
        ++f.n;
        if (lua_isnil(L_, i)) continue;
        lua_pushvalue(L_, i);
        lua_rawseti(L_, t, f.n);
      }
    } else {
      for (int i = start; i < top; i += 2) {
        lua_pushvalue(L_, i);
        lua_pushvalue(L_, i + 1);
        lua_rawset(L_, t);
      }
    }
    lua_settop(L_, t);
    if (!lua_checkstack(L_, kChunk + 8)) throw std::runtime_error(std::string(kFromJSON) + " out of stack space");
  }

  bool Fail(Stop s) {
    stop_ = s;
    return false;
  }
  bool RootScalar() {
    rootScalar_ = true;
    return true;
  }
  int Depth() const { return static_cast<int>(frames_.size() + dom_.size()); }

  // The value on top of the stack joins the open container's waiting entries.
  bool Place() {
    Frame& f = frames_.back();
    f.typeKey = false;
    ++f.members;
    if (lua_gettop(L_) - f.base >= kChunk) Flush(f);
    return true;
  }

  bool Start(bool array) {
    if (Depth() >= kMaxDepth) return Fail(Stop::TooDeep);
    if (!dom_.empty()) {
      JSONNode* c = DomAdd(array ? JSONNode::array() : JSONNode::object());
      dom_.push_back(c);
      return true;
    }
    if (!frames_.empty()) frames_.back().typeKey = false;
    if (!lua_checkstack(L_, kChunk + 8)) return Fail(Stop::TooDeep);
    frames_.push_back({array, false, false, 0, lua_gettop(L_), 0});
    return true;
  }

  bool End() {
    if (!dom_.empty()) {
      dom_.pop_back();
      if (!dom_.empty()) return true;
      if (auto k = Kernel::Create(domRoot_))
        lua::Stack<std::shared_ptr<Kernel>>::Push(L_, k);
      else
        PushContainer(L_, domRoot_, static_cast<int>(frames_.size()));
      domRoot_ = JSONNode();
      return Place();
    }
    Flush(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) return true;  // the root table stays on the stack
    return Place();
  }

  JSONNode* DomAdd(JSONNode v) {
    JSONNode* parent = dom_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(v));
      return &parent->back();
    }
    JSONNode& slot = (*parent)[domKey_];
    slot = std::move(v);
    return &slot;
  }
  bool DomValue(JSONNode v) {
    DomAdd(std::move(v));
    return true;
  }

  // The number as the node-tree reader would hold it, and as a double.
  static bool ParseNumber(const char* s, std::size_t len, JSONNode& node, double& d) {
    const char* end = s + len;
    bool integral = std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
    if (integral) {
      std::int64_t i = 0;
      auto r = std::from_chars(s, end, i);
      if (r.ec == std::errc() && r.ptr == end) {
        node = i;
        d = static_cast<double>(i);
        return true;
      }
      std::uint64_t u = 0;
      r = std::from_chars(s, end, u);
      if (r.ec == std::errc() && r.ptr == end) {
        node = u;
        d = static_cast<double>(u);
        return true;
      }
    }
    auto r = std::from_chars(s, end, d);
    if (r.ec != std::errc() || r.ptr != end) return false;  // out of range: the tree reader decides
    node = d;
    return true;
  }

  lua_State* L_;
  std::vector<Frame> frames_;
  std::vector<JSONNode*> dom_;
  JSONNode domRoot_;
  std::string domKey_;
  Stop stop_ = Stop::None;
  bool rootScalar_ = false;
};

// ---- Lua -> text, without the node tree -------------------------------------------------------
//
// Writes exactly what ToJSON followed by the compact writer would.

// The output text: a plain growable buffer (std::string's push_back costs more per byte).
class TextBuffer {
 public:
  TextBuffer() { data_.resize(1 << 14); }
  void Put(char c) {
    if (size_ == data_.size()) Grow(1);
    data_[size_++] = c;
  }
  void Append(const char* p, std::size_t n) {
    if (data_.size() - size_ < n) Grow(n);
    std::memcpy(data_.data() + size_, p, n);
    size_ += n;
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }
  std::size_t size() const { return size_; }
  void Truncate(std::size_t n) { size_ = n; }
  char Back() const { return data_[size_ - 1]; }
  std::string Take() {
    data_.resize(size_);
    return std::move(data_);
  }

 private:
  void Grow(std::size_t n) { data_.resize(std::max(data_.size() * 2, size_ + n)); }
  std::string data_;
  std::size_t size_ = 0;
};

void AppendEscaped(TextBuffer& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Put('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.Append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.Append("\\\"", 2); break;
      case '\\': out.Append("\\\\", 2); break;
      case '\b': out.Append("\\b", 2); break;
      case '\f': out.Append("\\f", 2); break;
      case '\n': out.Append("\\n", 2); break;
      case '\r': out.Append("\\r", 2); break;
      case '\t': out.Append("\\t", 2); break;
      default: {
        char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.Append(u, 6);
      }
    }
  }
  out.Append(s.data() + run, s.size() - run);
  out.Put('"');
}

void AppendText(TextBuffer& out, std::string_view s) {
  if (IsValidUtf8(s))
    AppendEscaped(out, s);
  else
    AppendEscaped(out, ValidUtf8(s, kToJSON));
}

void AppendInteger(TextBuffer& out, std::int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.Append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void AppendDouble(TextBuffer& out, double d) {
  if (WrittenAsInteger(d)) {
    AppendInteger(out, static_cast<std::int64_t>(d));
    return;
  }
  // nlohmann's own shortest round-trip writer: the node-tree path's dump writes doubles with
  // it, so both paths write the same bytes (std::to_chars may pick another exponent form).
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
  out.Append(buf, static_cast<std::size_t>(end - buf));
}

void TableToText(lua_State* L, int idx, TextBuffer& out);

// Appends the value at vidx; false (logged, nothing appended) when it has no JSON form.
bool ValueToText(lua_State* L, int vidx, bool logValue, TextBuffer& out) {
  switch (lua_type(L, vidx)) {
    case LUA_TBOOLEAN:
      out.Append(lua_toboolean(L, vidx) ? std::string_view("true") : std::string_view("false"));
      return true;
    case LUA_TNUMBER:
      if (lua_isinteger(L, vidx)) {
        AppendInteger(out, static_cast<std::int64_t>(lua_tointeger(L, vidx)));
        return true;
      } else {
        double d = lua_tonumber(L, vidx);
        if (std::isfinite(d)) {
          AppendDouble(out, d);
          return true;
        }
      }
      break;
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, vidx, &len);
      AppendText(out, std::string_view(s, len));
      return true;
    }
    case LUA_TTABLE: TableToText(L, vidx, out); return true;
    case LUA_TUSERDATA:
      if (lua::Stack<std::shared_ptr<Kernel>>::Check(L, vidx) >= 0) {
        std::shared_ptr<Kernel> k = lua::Stack<std::shared_ptr<Kernel>>::Get(L, vidx);
        if (k) {
          out.Append(k->Serialize().dump(-1, ' ', false, JSONNode::error_handler_t::replace));
          return true;
        }
      }
      break;
    default: break;
  }
  return Unrecognized(L, vidx, logValue);
}

// A table too large to park its values on the stack: the node-tree path writes it instead.
struct NoStack {};

// A member under a text key. Booleans, numbers and strings are taken as they are (strings
// stay alive in the table); other values wait on the stack at `slot`.
struct TextMember {
  const char* key;
  std::uint32_t len;
  std::int32_t repaired;  // index into the repaired keys when the key was not UTF-8, else -1
  int type;               // LUA_TBOOLEAN, LUA_TNUMBER (integer or not), LUA_TSTRING, or LUA_TNONE: on the stack
  bool integer;
  union {
    bool b;
    lua_Integer i;
    double d;
    int slot;
  };
  const char* str;
  std::size_t strLen;
};

struct Scratch {
  std::vector<TextMember> members;
  std::vector<std::string> repaired;
  std::vector<lua_Integer> positive;
  std::vector<NumberKey> rest;
};

// The lists of one table being written, taken from a pool in stack order.
struct ScratchLease {
  static std::deque<Scratch>& Pool() {
    thread_local std::deque<Scratch> pool;
    return pool;
  }
  static std::size_t& Used() {
    thread_local std::size_t used = 0;
    return used;
  }
  ScratchLease() : s(Take()) {}
  ~ScratchLease() {
    // A huge table's lists are not kept for later.
    constexpr std::size_t kKeep = 1 << 14;
    if (s.members.capacity() > kKeep) std::vector<TextMember>().swap(s.members);
    if (s.positive.capacity() > kKeep) std::vector<lua_Integer>().swap(s.positive);
    if (s.rest.capacity() > kKeep) std::vector<NumberKey>().swap(s.rest);
    if (s.repaired.capacity() > kKeep) std::vector<std::string>().swap(s.repaired);
    --Used();
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  static Scratch& Take() {
    auto& pool = Pool();
    std::size_t& used = Used();
    if (used == pool.size()) pool.emplace_back();
    Scratch& sc = pool[used++];
    sc.members.clear();
    sc.repaired.clear();
    sc.positive.clear();
    sc.rest.clear();
    return sc;
  }
  Scratch& s;
};

// One walk: members under text keys are noted for the sorted write (values other than
// booleans, numbers and strings wait on the stack); number keys are only noted. True when the
// table has a text key, and so is an object.
bool Gather(lua_State* L, int idx, Scratch& s) {
  std::vector<TextMember>& members = s.members;
  std::vector<std::string>& repaired = s.repaired;
  std::vector<lua_Integer>& positive = s.positive;
  std::vector<NumberKey>& rest = s.rest;
  bool isObject = false;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    int kt = lua_type(L, -2);
    if (kt == LUA_TSTRING) {
      isObject = true;
      std::size_t len = 0;
      const char* k = lua_tolstring(L, -2, &len);
      TextMember m;
      m.key = k;
      m.len = static_cast<std::uint32_t>(len);
      m.repaired = -1;
      m.integer = false;
      m.str = nullptr;
      m.strLen = 0;
      if (!IsValidUtf8(std::string_view(k, len))) {
        m.repaired = static_cast<std::int32_t>(repaired.size());
        repaired.push_back(ValidUtf8(std::string_view(k, len), kToJSON));
      }
      int vt = lua_type(L, -1);
      bool onStack = false;
      if (vt == LUA_TBOOLEAN) {
        m.type = vt;
        m.b = lua_toboolean(L, -1) != 0;
      } else if (vt == LUA_TNUMBER && lua_isinteger(L, -1)) {
        m.type = vt;
        m.integer = true;
        m.i = lua_tointeger(L, -1);
      } else if (vt == LUA_TNUMBER && std::isfinite(lua_tonumber(L, -1))) {
        m.type = vt;
        m.d = lua_tonumber(L, -1);
      } else if (vt == LUA_TSTRING) {
        m.type = vt;
        m.str = lua_tolstring(L, -1, &m.strLen);
      } else {
        onStack = true;
      }
      if (onStack) {
        if (!lua_checkstack(L, 4)) throw NoStack{};
        lua_insert(L, -2);  // value below the key, which lua_next takes back
        m.type = LUA_TNONE;
        m.slot = lua_gettop(L) - 1;
      } else {
        lua_pop(L, 1);
      }
      members.push_back(m);
      continue;
    }
    if (kt == LUA_TNUMBER && !isObject) {
      if (lua_isinteger(L, -2)) {
        lua_Integer i = lua_tointeger(L, -2);
        if (i >= 1) {
          positive.push_back(i);
        } else {
          rest.push_back({true, i, 0.0});
        }
      } else {
        rest.push_back({false, 0, lua_tonumber(L, -2)});
      }
    }
    lua_pop(L, 1);
  }
  return isObject;
}

std::string_view KeyOf(const Scratch& s, const TextMember& m) {
  return m.repaired < 0 ? std::string_view(m.key, m.len)
                        : std::string_view(s.repaired[static_cast<std::size_t>(m.repaired)]);
}
std::string_view OriginalOf(const TextMember& m) {
  return m.repaired < 0 ? std::string_view() : std::string_view(m.key, m.len);
}

void SortMembers(Scratch& s) {
  std::sort(s.members.begin(), s.members.end(), [&](const TextMember& a, const TextMember& b) {
    if (a.repaired < 0 && b.repaired < 0) {
      // The common case, inline: byte order, shorter first on a shared prefix.
      int c = std::memcmp(a.key, b.key, std::min(a.len, b.len));
      return c != 0 ? c < 0 : a.len < b.len;
    }
    return MemberBefore(KeyOf(s, a), OriginalOf(a), KeyOf(s, b), OriginalOf(b));
  });
}

void EmitObject(lua_State* L, const Scratch& s, TextBuffer& out) {
  out.Put('{');
  bool first = true;
  std::string_view last;
  for (std::size_t i = 0; i < s.members.size(); ++i) {
    const TextMember& m = s.members[i];
    std::string_view key = KeyOf(s, m);
    if (i > 0 && key == last) {
      LogRepeatedKey(key);
      continue;
    }
    last = key;
    std::size_t mark = out.size();
    if (!first) out.Put(',');
    AppendEscaped(out, key);
    out.Put(':');
    bool ok = true;
    switch (m.type) {
      case LUA_TBOOLEAN: out.Append(m.b ? std::string_view("true") : std::string_view("false")); break;
      case LUA_TNUMBER:
        if (m.integer)
          AppendInteger(out, static_cast<std::int64_t>(m.i));
        else
          AppendDouble(out, m.d);
        break;
      case LUA_TSTRING: AppendText(out, std::string_view(m.str, m.strLen)); break;
      default: ok = ValueToText(L, m.slot, true, out);
    }
    if (ok)
      first = false;
    else
      out.Truncate(mark);
  }
  out.Put('}');
}

// Positions 1 to the highest key in order (holes as null, written only when a value follows
// them), then the other number keys in ascending order.
void EmitArray(lua_State* L, int idx, Scratch& s, TextBuffer& out) {
  CheckHoles(s.positive, false);
  const lua_Integer maxKey = s.positive.empty() ? 0 : *std::max_element(s.positive.begin(), s.positive.end());
  std::sort(s.rest.begin(), s.rest.end(), NumberKeyBefore);
  out.Put('[');
  bool first = true;
  std::size_t pendingNulls = 0;
  auto element = [&](int top) {
    std::size_t mark = out.size();
    if (!first) out.Put(',');
    for (std::size_t n = 0; n < pendingNulls; ++n) out.Append("null,", 5);
    if (ValueToText(L, top, false, out)) {
      first = false;
      pendingNulls = 0;
      return true;
    }
    out.Truncate(mark);
    return false;
  };
  for (lua_Integer i = 1; i <= maxKey; ++i) {
    if (lua_rawgeti(L, idx, i) == LUA_TNIL || !element(lua_gettop(L))) ++pendingNulls;
    lua_pop(L, 1);
  }
  pendingNulls = 0;  // trailing holes read back as absent anyway
  for (const NumberKey& k : s.rest) {
    if (k.integer)
      lua_rawgeti(L, idx, k.i);
    else {
      lua_pushnumber(L, k.d);
      lua_rawget(L, idx);
    }
    element(lua_gettop(L));
    lua_pop(L, 1);
  }
  out.Put(']');
}

void TableToText(lua_State* L, int idx, TextBuffer& out) {
  idx = lua_absindex(L, idx);
  CycleGuard guard(lua_topointer(L, idx), kToJSON);
  if (!lua_checkstack(L, 8)) throw std::runtime_error(std::string(kToJSON) + " out of stack space");
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, lua_gettop(L)};
  ScratchLease lease;  // the lists are reused from call to call
  if (Gather(L, idx, lease.s)) {
    SortMembers(lease.s);
    EmitObject(L, lease.s, out);
  } else {
    EmitArray(L, idx, lease.s, out);
  }
}

}  // namespace

void PushFromJSONString(lua_State* L, std::string_view text) {
  // No JSON text holds a raw NUL; both readers would take it for the end and drop the rest.
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    throw JSONNode::parse_error::create(101, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()),
                                        std::string(kFromJSON) + " a NUL byte in the text", nullptr);
  const int base = lua_gettop(L);
  {
    LuaBuilder builder(L);
    // Strings are decoded in place in a copy of the text (which also ends it with a NUL).
    std::string buffer(text);
    rapidjson::InsituStringStream in(buffer.data());
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::ParseResult ok = reader.Parse<kFlags>(in, builder);
    if (ok && in.Tell() == text.size()) {
      if (builder.rootScalar()) {
        lua_settop(L, base);
        lua_pushnil(L);
      }
      return;
    }
    lua_settop(L, base);
    if (builder.stop() == LuaBuilder::Stop::TooDeep) {
      engine::Log::Errorf("{} nesting deeper than {} levels", kFromJSON, kMaxDepth);
      throw std::invalid_argument(std::string(kFromJSON) + " nesting too deep");
    }
  }
  PushFromJSON(L, JSONNode::parse(text));
}

std::string ToJSONString(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) throw std::invalid_argument(std::string(kToJSON) + " a table is required");
  TextBuffer out;
  const int top = lua_gettop(L);
  try {
    TableToText(L, idx, out);
  } catch (const NoStack&) {
    lua_settop(L, top);
    return ToJSON(L, idx).dump(-1, ' ', false, JSONNode::error_handler_t::replace);
  }
  return out.Take();
}

}  // namespace moxa::luajson
