// The bridge between JSON and script tables: arrays, objects, sparse and mixed tables, live
// objects inside tables, refusals, and text that cannot be written as it is.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "core/lua_json.h"
#include "core/trait.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using moxa::JSONNode;

class LuaJsonTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The base SetUp runs first, so J is set in the environment that the test goes on to use. The
    // snippets call its methods with a colon, which passes the host as self.
    env().DoString("J = CS.MOXA.Lua.Instance");
  }
};

TEST_F(LuaJsonTest, TablesBecomeArraysOrObjects) {
  // Each pair is a script and its expected text. One string key turns the whole table into an
  // object, and the integer entries are dropped: {10, 20, x = 1} keeps only x. Object keys come
  // out sorted, an empty table is an array, and a whole float such as 3.0 is written as 3.
  ExpectSnippets({
      {"return J:ToJSONString({1, 2, 3})", "[1,2,3]"},
      {"return J:ToJSONString({})", "[]"},
      {"return J:ToJSONString({10, 20, x = 1})", R"({"x":1})"},
      {"return J:ToJSONString({b = 1, a = {c = 2, b = 3}, c = 'x'})", R"({"a":{"b":3,"c":2},"b":1,"c":"x"})"},
      {"return J:ToJSONString({3.0, 2.5, -0.5, 1e300, 2^53, true, false})",
       "[3,2.5,-0.5,1e+300,9007199254740992,true,false]"},
      {"return J:ToJSONString({'a\"b\\\\c\\n', '\\1'})", R"(["a\"b\\c\n","\u0001"])"},
      {"return J:ToJSONString(nil)", "nil"},
      {"local s = {1}; return J:ToJSONString({x = s, y = s})", R"({"x":[1],"y":[1]})"},  // shared, not a loop
  });
}

TEST_F(LuaJsonTest, IntegerKeysKeepTheirPlacesSoSparseTablesSurviveAReload) {
  // Keys 3 and 4 are missing below key 5, so two nulls fill the gap, and reading them back gives
  // nil at the same places. Keys that are neither numbers nor strings, such as true, are left out.
  ExpectSnippets({
      {"return J:ToJSONString({[1] = 1, [2] = 2, [5] = 5})", "[1,2,null,null,5]"},
      {"return J:ToJSONString({[3] = 'c', [1] = 'a'})", R"(["a",null,"c"])"},
      // Keys 0 and below and non-integral ones come after, in ascending order.
      {"return J:ToJSONString({[1] = 'a', [0] = 'z', [-1] = 'm', [2.5] = 'h'})", R"(["a","m","z","h"])"},
      {"local t = J:FromJSONString(J:ToJSONString({[1] = 1, [2] = 2, [5] = 5})); "
       "return t[1], t[2], t[3], t[4], t[5]",
       "1 2 nil nil 5"},
      {"return J:ToJSONString({[true] = 1, [1] = 2})", "[2]"},
  });
}

// One rule for every table: a key keeps its place, however sparse, up to a bound on the holes
// of one table; past it the table is refused, naming the key, and nothing is written.
TEST_F(LuaJsonTest, SparseTablesKeepTheirShapeOrAreRefused) {
  // The cases below are built around this default, so a changed bound fails here first.
  ASSERT_EQ(moxa::luajson::MaxHoles(), 4096);
  // Builds the expected text for a first and a last element with the given number of nulls
  // between: array(1) is ["a",null,"b"].
  auto array = [](std::int64_t holes) {
    std::string text = "[\"a\",";
    for (std::int64_t i = 0; i < holes; ++i) text += "null,";
    return text + "\"b\"]";
  };
  // Holes are the missing keys below the last one. With keys 1 and 4098, 2 to 4097 are missing,
  // exactly 4096; with 4099 there is one more. In the last case the error names the first key past
  // the bound, not the largest. The space after each number stops a match on a longer one.
  struct Case {
    const char* what;
    const char* table;
    std::string text;  // empty: refused, with an error naming `key`
    const char* key;
  } cases[] = {
      {"dense", "{'a', 'b'}", array(0), nullptr},
      {"one hole", "{[1] = 'a', [3] = 'b'}", array(1), nullptr},
      {"many holes", "{[1] = 'a', [1002] = 'b'}", array(1000), nullptr},
      {"as many holes as allowed", "{[1] = 'a', [4098] = 'b'}", array(4096), nullptr},
      {"one hole past the bound", "{[1] = 'a', [4099] = 'b'}", "", "key 4099 "},
      {"far past it", "{[1] = 'a', [2] = 'b', [1000000000] = 'c', [2000000000] = 'd'}", "", "key 1000000000 "},
  };
  moxa::Lua& host = moxa::Lua::Instance();
  for (const auto& c : cases) {
    lua::Table t = env().DoString(std::string("return ") + c.table)[0].AsTable();
    if (c.key == nullptr) {
      // Both ways out, directly to text and through a node tree, must give the same text.
      EXPECT_EQ(host.ToJSONString(t), c.text) << c.what;
      EXPECT_EQ(host.ToJSON(t).dump(), c.text) << c.what;
      continue;
    }
    engine::LogCapture log;
    // From a script the refusal shows up as an error, on both calls alike; C++ callers get
    // std::invalid_argument, as checked after the loop.
    for (const std::string& got : {Eval(std::string("return J:ToJSONString(") + c.table + ")"),
                                   Eval(std::string("return J:ToJSON(") + c.table + ")")}) {
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.what << ": " << got;
      EXPECT_NE(got.find(c.key), std::string::npos) << c.what << ": " << got;
    }
    EXPECT_THROW(host.ToJSON(t), std::invalid_argument) << c.what;
  }

  // Inside an object's form the refusal reaches whoever writes the form; the object keeps
  // what it holds.
  auto item = std::make_shared<moxa::Item>();
  item->SetIdentifier(std::string("Bag"));
  // Keys 2 to 8999 are missing, 8998 holes, so the table is fine as a property but cannot be
  // written.
  item->SetProperty("Slots", env().DoString("return {[1] = 'a', [9000] = 'b'}")[0].AsTable());
  EXPECT_THROW(item->Serialize(), std::invalid_argument);
  EXPECT_EQ(item->GetProperty<lua::Table>("Slots").Get<std::string>(9000), "b");

  // The bound is a setting.
  moxa::luajson::SetMaxHoles(2);
  // Keys 2 and 3 are missing, which just fits a bound of 2; with key 5 in place of 4 there are
  // three holes.
  EXPECT_EQ(Eval("return J:ToJSONString({[1] = 'a', [4] = 'b'})"), array(2));
  EXPECT_EQ(Eval("return J:ToJSONString({[1] = 'a', [5] = 'b'})").rfind("error: ", 0), 0u);
  // The bound belongs to no fixture object, so it has to be put back by hand, or later tests would
  // run with a bound of 2. The checks above are EXPECTs, which do not leave the test early.
  moxa::luajson::SetMaxHoles(moxa::luajson::kDefaultMaxHoles);
}

TEST_F(LuaJsonTest, ValuesWithoutAJsonFormAreLoggedAndLeftOut) {
  engine::LogCapture log;
  // Only the entry is lost, not the table. Inside an object the one bad value logs two errors.
  EXPECT_EQ(Eval("return J:ToJSONString({f = print})"), "{}");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "function: "));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<MOXA.Lua.ToJSON> Unrecognized format."));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  log.Clear();
  // In an array a bad value logs one error. With nothing after it, it leaves no null behind; in
  // {print, 1} below, a null is needed to keep 1 in second place.
  EXPECT_EQ(Eval("return J:ToJSONString({print})"), "[]");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  log.Clear();
  EXPECT_EQ(Eval("return J:ToJSONString({print, 1})"), "[null,1]");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  log.Clear();
  // JSON has no NaN or infinity, so both values are dropped with two errors each, four in all.
  EXPECT_EQ(Eval("return J:ToJSONString({a = 0/0, b = 1/0, c = 1})"), R"({"c":1})");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
  // The host is an object without a JSON form and is left out just as a function is.
  EXPECT_EQ(Eval("return J:ToJSONString({CS.MOXA.Lua.Instance})"), "[]");
}

TEST_F(LuaJsonTest, JsonBecomesTablesWithFloatsAndHoles) {
  // Numbers arrive as floats even when written as 1. A null leaves a hole, and Lua may then report
  // either border as the length, so both 1 and 3 are accepted. A text that is a bare value, not an
  // array or object, gives nil instead of an error.
  ExpectSnippets({
      {"local t = J:FromJSONString('[1, null, \"a\"]'); return t[1], math.type(t[1]), t[2], t[3], #t == 3 or #t == 1",
       "1 float nil a true"},
      {"local t = J:FromJSONString('{\"a\": {\"b\": [true, false]}, \"n\": null}'); "
       "return t.a.b[1], t.a.b[2], t.n, rawlen(t.a.b)",
       "true false nil 2"},
      {"return J:FromJSONString('42'), J:FromJSONString('\"x\"'), J:FromJSONString('null')", "nil nil nil"},
      {"return J:FromJSONString('{')", "error: parse error"},
      {"return J:FromJSON(CS.MOXA.JSONNode())", "nil"},
  });
}

TEST_F(LuaJsonTest, TaggedObjectsArriveAsLiveObjects) {
  // A nested object with a known Type becomes a live object; an unknown one such as Potion stays a
  // plain table with its fields. In the last snippet x = nil adds no key, so the table is still an
  // array, and the Gear read back is equal in content but a different object from g.
  ExpectSnippets({
      {"local t = J:FromJSONString('[{\"Type\":\"Item\",\"Identifier\":\"I\",\"Properties\":{\"QTY\":3}}]'); "
       "return t[1]:Is(CS.MOXA.Item), t[1].Identifier, t[1]:GetValue('QTY')",
       "true I 3"},
      {"local t = J:FromJSONString('[{\"Type\":\"Potion\",\"QTY\":3}]'); return type(t[1]), t[1].Type, t[1].QTY",
       "table Potion 3"},
      // The top level is always a table, even with a tag.
      {"local t = J:FromJSONString('{\"Type\":\"Item\",\"Identifier\":\"I\"}'); return type(t), t.Identifier",
       "table I"},
      // A kernel inside a table goes out in its form and comes back as a new object of its kind.
      {"local g = CS.MOXA.Gear(); g.Identifier = 'Axe'; g:SetValue('ATK', 4); g:SetProperty('Tags', {'a', 'b'}); "
       "local text = J:ToJSONString({g, x = nil}); "
       "local back = J:FromJSONString(text)[1]; "
       "return text, back:Is(CS.MOXA.Gear), back == g, back.Identifier, back:GetValue('ATK'), "
       "back:GetProperty('Tags')[2]",
       R"([{"Type":"Gear","Identifier":"Axe","Properties":{"ATK":4,"Tags":["a","b"]}}] true false Axe 4 b)"},
  });
}

TEST_F(LuaJsonTest, TheCppSideConvertsNodesAndTables) {
  moxa::Lua& host = moxa::Lua::Instance();
  JSONNode node = JSONNode::parse(R"({"list":[1,{"Type":"Unit","Identifier":"U","Properties":{}}],"s":"x"})");
  lua::Table t = host.FromJSON(node);
  ASSERT_TRUE(t);
  // Script tables count from 1, so the unit, second in the JSON list, is at index 2.
  auto unit = t.Get<lua::Table>("list").Get<std::shared_ptr<moxa::Unit>>(2);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->Identifier(), "U");
  // The number was read as the float 1.0 and the unit as a live object, yet both are written back
  // to the same text.
  EXPECT_EQ(host.ToJSON(t).dump(), R"({"list":[1,{"Type":"Unit","Identifier":"U","Properties":{}}],"s":"x"})");
  EXPECT_FALSE(host.FromJSON(JSONNode(3)));
  EXPECT_FALSE(host.FromJSONString("true"));
  // For an empty handle the text form answers with no value, while the node form has nothing to
  // return and throws.
  EXPECT_EQ(host.ToJSONString(lua::Table()), std::nullopt);
  EXPECT_THROW(host.ToJSON(lua::Table()), lua::Error);
  JSONNode deep = JSONNode::array();
  // Each pass wraps the previous array in a new one, which gives 601 levels. Moving avoids copying
  // the growing tree each time.
  for (int i = 0; i < 600; ++i) deep = JSONNode::array({std::move(deep)});
  engine::LogCapture log;
  EXPECT_THROW(host.FromJSON(deep), std::invalid_argument);
}

TEST_F(LuaJsonTest, LoopsAndRunawayNestingAreRefused) {
  engine::LogCapture log;
  // The loops close directly, by index, three levels down, and through a live object's property.
  // There pcall holds the error back so that the property can be deleted first, which breaks the
  // cycle between the trait and the table. The 2000 nested tables hold no loop and are refused for
  // depth alone; the reader has a depth limit too.
  ExpectSnippets({
      {"local t = {}; t.self = t; return J:ToJSONString(t)", "error: contains itself"},
      {"local t = {}; t[1] = t; return J:ToJSONString(t)", "error: contains itself"},
      {"local a = {b = {c = {}}}; a.b.c.d = a; return J:ToJSONString(a)", "error: contains itself"},
      {"local i = CS.MOXA.Trait(); local t = {i}; i:SetProperty('t', t); "
       "local ok, e = pcall(J.ToJSONString, J, t); i:DeleteProperties(); error(e)",
       "error: contains itself"},
      {"local t = {}; local c = t; for i = 1, 2000 do c.n = {}; c = c.n end; return J:ToJSONString(t)",
       "error: nesting too deep"},
      {"return J:FromJSONString(string.rep('[', 5000) .. string.rep(']', 5000))", "error: nesting too deep"},
  });
  EXPECT_GE(log.Count(engine::LogLevel::Error), 6u);
  // The guard is left clean after a refusal.
  EXPECT_EQ(Eval("local t = {}; t.x = {1}; return J:ToJSONString(t)"), R"({"x":[1]})");
}

TEST_F(LuaJsonTest, TextThatIsNotUtf8IsReplacedNotThrown) {
  engine::LogCapture log;
  // Byte 255 cannot occur in UTF-8 and becomes U+FFFD, in values and in keys. 'ok' is missing
  // because string keys make the table an object. The expected literal is split before b, since b
  // is a hex digit and would be taken into the escape.
  EXPECT_EQ(Eval("return J:ToJSONString({s = 'a\\255b', ['k\\254'] = 1, 'ok'})"),
            "{\"k\xef\xbf\xbd\":1,\"s\":\"a\xef\xbf\xbd"
            "b\"}");
  // The first string is a three-byte sequence cut after two bytes and becomes one replacement
  // character; the second is a complete four-byte character and passes unchanged.
  EXPECT_EQ(Eval("return J:ToJSONString({'\\226\\130', '\\240\\159\\152\\128'})"),
            "[\"\xef\xbf\xbd\",\"\xf0\x9f\x98\x80\"]");
  // One warning at least for each repair: a value, a key and the cut sequence.
  EXPECT_GE(log.Count(engine::LogLevel::Warning), 3u);
  // Two keys that meet once repaired: one stays, the other is logged.
  EXPECT_EQ(Eval("local t = J:FromJSONString(J:ToJSONString({['\\255'] = 1, ['\\254'] = 1})); "
                 "local n = 0; for _ in pairs(t) do n = n + 1 end; return n"),
            "1");
  // Text the reader refuses raises its error.
  EXPECT_NE(Eval("return J:FromJSONString('[\"\\255\"]')").find("error:"), std::string::npos);
}

}  // namespace

namespace {

// The text paths write and read exactly what the node-tree paths do.
TEST_F(LuaJsonTest, TextPathsAgreeWithTheNodeTreePaths) {
  moxa::Lua& host = moxa::Lua::Instance();
  // The tables cover the places where two writers could drift apart: negative zero, exponents,
  // values at the integer limits, control characters, holes, dropped values, repaired keys that
  // collide, and live objects at two depths.
  const char* tables[] = {
      "{}",
      "{1, 2.5, -0.0, 1e300, 1.5e-7, 2^63, -2^63, math.maxinteger, 'x', true}",
      "{a = {b = {c = {1, {}, {d = false}}}}, ['\\0k'] = '\\0\\31\\127\\\"\\\\/'}",
      "{[1] = 1, [4] = 4, [-2] = 'm', [0.5] = 'h', [3.25] = 'q'}",
      "{[1] = print, [2] = 2, [3] = print}",
      "{print, print}",
      "{[1] = 'a', [3000] = 'b', [7] = 'c'}",
      "{x = print, y = 1, [1] = 5}",
      "{'\\255', ['\\254'] = 1, ['\\253'] = 2}",
      "(function() local g = CS.MOXA.Gear(); g.Identifier = 'G'; g:SetValue('A', 1.25); return {g, k = {g}} end)()",
  };
  for (const char* code : tables) {
    lua::Table t = env().DoString(std::string("return ") + code)[0].AsTable();
    // The test asks for agreement, not for a particular text. The optional can be read directly
    // because the handle is not empty.
    EXPECT_EQ(*host.ToJSONString(t), host.ToJSON(t).dump()) << code;
  }

  // The texts include repeated keys, a repeated Type, and a tag that comes after other members,
  // where a reader has seen the Identifier before it can know the kind. A tag at the top level, a
  // byte order mark and a bare number are here as well.
  const char* texts[] = {
      R"([])",
      R"({"a":1,"a":null,"b":2,"b":3})",
      R"([0,-0,1.5e-7,18446744073709551615,123456789012345678901234,1e-400,-12.5E+2])",
      R"(["\u00e9\ud83d\ude00","a\u0000b","tab\tx"])",
      R"([{"Type":"Item","Identifier":"I","Properties":{"Q":[1,null,{"Type":"Unit","Identifier":"U"}]}}])",
      R"([{"Identifier":"I","Type":"Item","Properties":{}}])",
      R"({"k":{"Type":"Item","Type":"Nope","v":1}})",
      R"({"Type":"Item","Identifier":"top"})",
      R"({"x":{"Type":"Nothing","Identifier":"I"}})",
      " \n [ 1 , {\"a\" : [ ] } ] \t",
      "\xef\xbb\xbf[1]",
      "7",
  };
  for (const char* text : texts) {
    lua::Table fast = host.FromJSONString(text);
    lua::Table tree = host.FromJSON(JSONNode::parse(text));
    // A bare 7 gives an empty handle on both paths. Such a result is not compared further, since
    // ToJSON throws on an empty handle.
    ASSERT_EQ(static_cast<bool>(fast), static_cast<bool>(tree)) << text;
    if (fast) {
      // The two tables are separate objects, so they are compared by the text they produce.
      EXPECT_EQ(host.ToJSON(fast).dump(), host.ToJSON(tree).dump()) << text;
    }
  }

  // Containers larger than the reader's chunk of waiting entries, with holes and repeats.
  std::string bigArray = "[", bigObject = "{";
  // The array has a null at each multiple of 7. The object reuses 700 key names, so k1 gets 1, 701
  // and 1401 in turn. As 700 is a multiple of 5, a given key is either null each time or not at
  // all.
  for (int i = 0; i < 1500; ++i) {
    bigArray += (i ? "," : "") + (i % 7 == 0 ? std::string("null") : std::to_string(i));
    bigObject += (i ? ",\"k" : "\"k") + std::to_string(i % 700) + "\":" + (i % 5 == 0 ? "null" : std::to_string(i));
  }
  // The closing null has no element after it, so it tests a hole at the very end of a large array.
  bigArray += ",null]";
  bigObject += "}";
  for (const std::string& text : {bigArray, bigObject, "[" + bigObject + "," + bigArray + "]"}) {
    lua::Table fast = host.FromJSONString(text);
    EXPECT_EQ(host.ToJSON(fast).dump(), host.ToJSON(host.FromJSON(JSONNode::parse(text))).dump());
    EXPECT_EQ(*host.ToJSONString(fast), host.ToJSON(fast).dump());
  }

  const char* broken[] = {
      "[1,]", "{\"a\"}", "[\"\\udc00\"]", "[\"\\ud800\"]", "[\"\xc3\"]", "[1] x", "", "{\"a\":01}", "[1e400]",
  };
  // Checking the node parser first shows that each text really is malformed. The direct reader
  // must then throw the same exception type. 1e400 is too large for a double and is refused, while
  // 1e-400 above is accepted.
  for (const char* text : broken) {
    EXPECT_THROW(JSONNode::parse(text), JSONNode::exception) << text;
    EXPECT_THROW(host.FromJSONString(text), JSONNode::exception) << text;
  }
  // Text after a NUL is text after the value, not the end of the text: refused.
  for (std::string_view text :
       {std::string_view("[1]\0garbage", 11), std::string_view("[1]\0", 4),
        std::string_view("[{\"a\":1,\"Type\":\"Item\"}]\0]", 25), std::string_view("[\"a\0b\"]", 7)})
    EXPECT_THROW(host.FromJSONString(text), JSONNode::exception) << text.size();

  // Tables past the bound on holes are refused on both paths alike.
  lua::Table sparse = env().DoString("return {[1] = 'a', [5000] = 'b'}")[0].AsTable();
  // Keys 2 to 4999 are missing, 4998 holes, which is over the default bound of 4096.
  EXPECT_THROW(host.ToJSONString(sparse), std::invalid_argument);
  EXPECT_THROW(host.ToJSON(sparse), std::invalid_argument);
}

}  // namespace
