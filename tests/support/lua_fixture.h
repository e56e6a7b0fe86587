#pragma once
// A fresh interpreter (and engine runtime) per test. Eval runs a chunk and gives its results
// as text joined by spaces (numbers by lua::FormatNumber), or "error: <message>";
// ExpectSnippets checks a table of chunks against what Eval gives.
#include "core/lua/host.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace moxa::test {

struct Snippet {
  const char* code;
  // What Eval gives; an expectation starting with "error: " needs only be part of the error.
  const char* expect;
};

class LuaTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    env().ResetForTests();
  }
  void TearDown() override {
    env().ResetForTests();
    RuntimeTest::TearDown();
  }
  static lua::Env& env() { return Lua::Instance().env; }

  std::string Eval(std::string_view code) {
    try {
      std::string out;
      for (const auto& v : env().DoString(code, "test")) out += (out.empty() ? "" : " ") + v.ToString();
      return out;
    } catch (const lua::Error& e) {
      return "error: " + e.message();
    }
  }

  void ExpectSnippets(const std::vector<Snippet>& cases) {
    for (const Snippet& c : cases) {
      std::string got = Eval(c.code);
      std::string want = c.expect;
      if (want.rfind("error: ", 0) == 0)
        EXPECT_TRUE(got.rfind("error: ", 0) == 0 && got.find(want.substr(7)) != std::string::npos)
            << c.code << "\n  got: " << got << "\n  want a part: " << want;
      else
        EXPECT_EQ(got, want) << c.code;
    }
  }
};

}  // namespace moxa::test
