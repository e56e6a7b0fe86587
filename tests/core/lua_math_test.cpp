// The engine's value types as scripts use them: constructors, fields, operators, helpers.
#include "core/lua/host.h"
#include "engine/math.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares what one-line Lua snippets print, or the text of their errors, with literal strings, in
// the environment that LuaTest provides.
class LuaMathTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The names are script globals, so they must exist before a test evaluates its first snippet.
    // R keeps three decimals: 0.6000000238 becomes floor(600.5000238) / 1000 = 0.6, and a tiny
    // negative such as -0.00000004 becomes 0. It returns as many values as it was given, so it can
    // wrap several components at once.
    env().DoString(R"(
      Vector2, Vector3, Quaternion, Color = CS.Engine.Vector2, CS.Engine.Vector3, CS.Engine.Quaternion, CS.Engine.Color
      -- rounds away float noise so results compare as text
      function R(...)
        local out = {}
        for i, x in ipairs({...}) do out[i] = math.floor(x * 1000 + 0.5) / 1000 end
        return table.unpack(out)
      end
    )");
  }
};

TEST_F(LuaMathTest, Vectors) {
  // Several returned values are joined by a space. Some rows pin down limits rather than
  // arithmetic: Lerp with t = 2 stops at the end point (1, 1, 1), and MoveTowards covers 3 of the
  // 10 units. Components are single precision, so 0.1 reads back as 0.10000000149011612. Error
  // texts are compared whole, so rewording a binding's message breaks its row.
  ExpectSnippets({
      {"return Vector3(1, 2, 3) + Vector3(1, 1, 1)", "(2, 3, 4)"},
      {"return Vector3(1, 2, 3) - Vector3(1, 1, 1)", "(0, 1, 2)"},
      {"return Vector3(1, 2, 3) * 2, 2 * Vector3(1, 2, 3)", "(2, 4, 6) (2, 4, 6)"},
      {"return Vector3(2, 4, 6) / 2, -Vector3(1, 0, 0)", "(1, 2, 3) (-1, 0, 0)"},
      {"return Vector3(1, 2), Vector3()", "(1, 2, 0) (0, 0, 0)"},
      {"return Vector3(0.1, 2.5, 0).x, Vector3(3, 4, 0).magnitude", "0.10000000149011612 5"},
      {"return Vector3(3, 4, 0).sqrMagnitude, R(Vector3(3, 4, 0).normalized.x)", "25 0.6"},
      {"local v = Vector3(1, 2, 3) v.x = 5 v:Set(v.x, 0, 1) return v", "(5, 0, 1)"},
      {"local v = Vector3(0, 3, 4) v:Normalize() return R(v.y, v.z)", "0.6 0.8"},
      {"return Vector3(1, 2, 3) == Vector3(1, 2, 3), Vector3(1, 2, 3) == Vector3(1, 2, 4)", "true false"},
      {"return Vector3.Dot(Vector3.up, Vector3.forward), Vector3.Cross(Vector3.right, Vector3.up)", "0 (0, 0, 1)"},
      {"return Vector3.Distance(Vector3.zero, Vector3(0, 0, 5)), Vector3.Lerp(Vector3.zero, Vector3.one, 2)",
       "5 (1, 1, 1)"},
      {"return Vector3.MoveTowards(Vector3.zero, Vector3(10, 0, 0), 3), R(Vector3.Angle(Vector3.up, Vector3.right))",
       "(3, 0, 0) 90"},
      {"return Vector3.ProjectOnPlane(Vector3(1, 1, 1), Vector3.up), Vector3.Scale(Vector3(1, 2, 3), Vector3(2, 2, 2))",
       "(1, 0, 1) (2, 4, 6)"},
      {"return Vector3.Max(Vector3(1, 5, 0), Vector3(3, 2, 0)), Vector3.down, Vector3.back",
       "(3, 5, 0) (0, -1, 0) (0, 0, -1)"},
      {"return Vector2(1, 2) - Vector2(1, 1), Vector2(3, 4).magnitude, Vector2.Dot(Vector2.up, Vector2.right)",
       "(0, 1) 5 0"},
      {"return Vector2.Lerp(Vector2.zero, Vector2(4, 8), 0.25), 3 * Vector2.one", "(1, 2) (3, 3)"},
      {"return Vector3('a')", "error: Engine.Vector3.new: no overload takes (string)"},
      {"return Vector3(1, 2, 3) + 1",
       "error: Engine.Vector3.__add: bad argument #2 (Engine.Vector3 expected, got integer)"},
      {"return Vector3(1, 2, 3) * Vector2(1, 1)",
       "error: Engine.Vector3.__mul: no overload takes (Engine.Vector3, Engine.Vector2)"},
      {"Vector3.zero = Vector3.one", "error: Engine.Vector3.zero is read-only"},
      {"return Vector3.zero.w", "error: Engine.Vector3 has no member 'w'"},
  });
}

TEST_F(LuaMathTest, RotationsAndColors) {
  // Angles are in degrees: Euler(0, 90, 0) turns forward (0, 0, 1) into (1, 0, 0). Colour
  // arithmetic includes alpha and does not clamp: three-number colours get alpha 1, so doubling
  // (1, 0.5, 0) gives RGBA(2, 1, 0, 2), and white minus red has alpha 0.
  ExpectSnippets({
      {"return Quaternion.identity, Quaternion(0, 0, 0, 1) * Quaternion(0, 0, 0, 1)", "(0, 0, 0, 1) (0, 0, 0, 1)"},
      {"local v = Quaternion.Euler(0, 90, 0) * Vector3.forward return R(v.x, v.y, v.z)", "1 0 0"},
      {"local e = Quaternion.Euler(Vector3(10, 20, 30)).eulerAngles return R(e.x, e.y, e.z)", "10 20 30"},
      {"local q = Quaternion.AngleAxis(90, Vector3.up) return R(Quaternion.Angle(Quaternion.identity, q))", "90"},
      {"local q = Quaternion.LookRotation(Vector3.right) * Vector3.forward return R(q.x, q.y, q.z)", "1 0 0"},
      {"local q = Quaternion.Slerp(Quaternion.identity, Quaternion.Euler(0, 90, 0), 0.5) return R(q.eulerAngles.y)",
       "45"},
      {"local q = Quaternion.Euler(0, 40, 0) local p = Quaternion.Inverse(q) * q return R(p.w)", "1"},
      {"return Quaternion(1, 2, 3, 4).w, Quaternion(1, 2, 3, 4).x", "4 1"},
      {"return Color(1, 0.5, 0) * 2, Color.Lerp(Color.black, Color.white, 0.5)",
       "RGBA(2, 1, 0, 2) RGBA(0.5, 0.5, 0.5, 1)"},
      {"return Color.red + Color.blue, Color.white - Color.red, Color.clear",
       "RGBA(1, 0, 1, 2) RGBA(0, 1, 1, 0) RGBA(0, 0, 0, 0)"},
      {"local c = Color(0.25, 0.5, 1) c.a = 0.5 return c.a, c == Color(0.25, 0.5, 1, 0.5)", "0.5 true"},
      {"return Color(1, 2)", "error: Engine.Color.new: no overload takes (integer, integer)"},
  });
}

TEST_F(LuaMathTest, ValuesCrossBetweenHostAndScripts) {
  env().SetGlobal("p", engine::Vector3(1, 2, 3));
  env().SetGlobal("c", engine::Color(0, 0, 1, 1));
  EXPECT_EQ(Eval("return p + Vector3.one, c.b"), "(2, 3, 4) 1");
  // The script changes the value behind its own global, so the host gets (7, 2, 3) back from what
  // it had set as (1, 2, 3).
  auto back = env().DoString("p.x = 7 return p, Quaternion.Euler(0, 0, 0)");
  EXPECT_EQ(back[0].As<engine::Vector3>(), engine::Vector3(7, 2, 3));
  EXPECT_EQ(back[1].As<engine::Quaternion>(), engine::math::Identity());
  // Reading a value as a different bound type throws instead of converting it.
  EXPECT_THROW(back[0].As<engine::Color>(), lua::Error);
  // Wraps the script's Vector3.Max as a typed host function, so arguments and result both cross
  // the boundary; the larger of each component is expected.
  auto lerp = env().Callback<engine::Vector3(engine::Vector3, engine::Vector3)>("Vector3.Max");
  EXPECT_EQ(lerp(engine::Vector3(1, 5, 0), engine::Vector3(2, 0, 0)), engine::Vector3(2, 5, 0));
}

}  // namespace
