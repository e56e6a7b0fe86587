#pragma once
// The packed content as the client starts it: the archives of this build's package, the rule
// scripts required and Startup run with GameData published, the rule hooks bound, the item
// templates loaded and templates served from the archives; then the player's account.
#include "core/account.h"
#include "core/nexus.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "core/documents.h"
#include "engine/game_object.h"
#include "engine/template.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/rule_hooks.h"
#include "tests/core/package_fixture.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace moxa::test {

// The content's rules running in the process's interpreter, with "GameData" and "Global"
// published; Unload undoes what the tests must not carry over.
class ContentRules {
 public:
  ::testing::AssertionResult Load() {
    AssetSource::SetCurrent(&nexus_);
    auto opened = OpenPackage(nexus_);
    if (!opened) return opened;
    engine::Templates::SetSource(ArchiveDocuments(nexus_));
    services_ = engine::GameObject::Create("GameServices");
    services_->AddComponent<Global>();
    services_->AddComponent<GameData>();
    engine::Runtime::Get().Step();  // they publish themselves when they start
    auto& env = Lua::Instance().env;
    try {
      env.DoString("require('startup')", "test");
      env.CallPath("Startup");
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "the start-up scripts failed: " << e.what();
    }
    game::Bindings::Initialize();
    for (const char* table : GameData::kItemTables) GameData::TraitLoad(table);
    return ::testing::AssertionSuccess();
  }
  void Unload() {
    game::Bindings::Reset();
    engine::Templates::SetSource(nullptr);
    AssetSource::SetCurrent(nullptr);
  }

 private:
  Nexus nexus_;
  engine::GameObject* services_ = nullptr;
};

class ContentTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ASSERT_TRUE(rules_.Load());
    account_ = std::make_shared<Account>();
    Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_);
  }
  void TearDown() override {
    rules_.Unload();
    GameDataTest::TearDown();
  }
  // The owned instance of the template, or null.
  std::shared_ptr<Trait> Owned(std::string_view templateId) {
    auto identifier = GameData::GetIdentifierFromId(templateId);
    return identifier ? std::dynamic_pointer_cast<Trait>(account_->Get(*identifier)) : nullptr;
  }

  ContentRules rules_;
  std::shared_ptr<Account> account_;
};

}  // namespace moxa::test
