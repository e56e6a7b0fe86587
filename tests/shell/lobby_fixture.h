#pragma once
// The lobby scene of the bundled content over a player signed in on moxa-server at
// 127.0.0.1: the content's rules running, the process's web API client speaking for the
// player, the account as the sandbox's "Account", and a stand-in boot scene loaded so the
// scene root starts. Configuration rows can be changed before the lobby opens.
#include "core/lua/host.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/header.h"
#include "shell/lobby.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/gamedata/social_fixture.h"
#include "tests/shell/shell_fixture.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moxa::test {

class LobbyTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    ShellProcess::SetUp();
    ASSERT_TRUE(rules_.Load());
    ::Global::State().isLandingLoaded = true;
    for (const char* blank : {"Launch", "Login", "Extra", "GameStart"})
      rt().scenes().Register(blank, [](engine::Scene&) {});
    rt().scenes().LoadScene("Launch");
    Frames(1);
    player_ = NewPlayer();
    account_ = SignIn(player_);
    level_ = engine::Log::GetLevel();
    engine::Log::SetLevel(engine::LogLevel::Warning);
    engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { log_.emplace_back(text); });
  }
  void TearDown() override {
    engine::Log::ResetSink();
    engine::Log::SetLevel(level_);
    rt().scenes().LoadScene("Launch");
    Frames(2);
    rules_.Unload();
    ShellProcess::TearDown();
    SocialTest::TearDown();
  }

  // Sets a row of "tbl_config" to a text.
  void SetConfig(const std::string& key, const std::string& value) {
    Lua::Instance().env.DoString("tbl_config['" + key + "'] = { value = [[" + value + "]] }", "test");
  }
  // A returning player: the profile has its language already.
  void Returning() { account_->Profile()->SetProperty("LANG", std::string("EN")); }

  // Opens the lobby beside the boot stand-in and waits until its header was drawn.
  Lobby* OpenLobby(bool waitForHeader = true) {
    rt().scenes().LoadScene(std::string(::Lobby::kLobbyScene), engine::LoadSceneMode::Additive);
    EXPECT_TRUE(Drive([] { return ::Lobby::Instance && ::Lobby::Instance->HasStartedPumping(); }));
    if (waitForHeader) {
      EXPECT_TRUE(Drive([] { return ::Header::Instance && !::Header::Instance->LvTxt->text().empty(); }));
    }
    return ::Lobby::Instance.Get();
  }

  // The owned instance of the template, or null.
  std::shared_ptr<Trait> Item(std::string_view id) {
    auto identifier = GameData::GetIdentifierFromId(id);
    return identifier ? std::dynamic_pointer_cast<Trait>(account_->Get(*identifier)) : nullptr;
  }
  bool Logged(std::string_view part) const {
    for (const auto& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // Children of the lobby's top canvas with that name.
  static int OnCanvas(std::string_view name) {
    int n = 0;
    engine::GameObject* canvas = ::Lobby::Instance->CanvasTop.Get();
    for (int i = 0; i < canvas->childCount(); ++i)
      n += canvas->GetChild(i)->name == name && !canvas->GetChild(i)->IsDestroying() ? 1 : 0;
    return n;
  }

  ContentRules rules_;
  Player player_;
  std::shared_ptr<Account> account_;
  std::vector<std::string> log_;
  engine::LogLevel level_ = engine::LogLevel::Warning;
};

}  // namespace moxa::test
