#pragma once
// The content pack's rule scripts and tables, read from content/ as the archives would serve
// them (module name = path under the folder, dots for slashes), for tests of the rules the
// client invokes.
#include "engine/files.h"
#include "net/rule_hooks.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"
#include "tests/support/paths.h"

#include <filesystem>
#include <string>

namespace moxa::test {

class ContentRulesTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    for (const char* folder : {"scripts", "tables"}) {
      auto root = SourceDir() / "content" / folder;
      for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".lua") continue;
        auto rel = e.path().lexically_relative(root);
        std::string name = (rel.parent_path() / rel.stem()).generic_string();
        for (char& c : name)
          if (c == '/') c = '.';
        source_.PutText(folder, name, *engine::files::Read(e.path()));
      }
    }
    AssetSource::SetCurrent(&source_);
    env().DoString("require('startup')", "boot");
    env().CallPath("Startup");
    game::Bindings::Initialize();
  }
  void TearDown() override {
    game::Bindings::Reset();
    AssetSource::SetCurrent(nullptr);
    LuaTest::TearDown();
  }
  MemoryAssetSource source_;
};

}  // namespace moxa::test
