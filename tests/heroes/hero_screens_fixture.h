#pragma once
// The hero screens on a real account: the packed content's rules and templates, a player
// signed in to moxa-server on 127.0.0.1 with its account loaded and persisted, the lobby's top
// canvas on a 1080 x 1920 screen, real message boxes, and the script global ingame_change
// recording what it hears in `ingame_calls`.
#include "app/component_registry.h"
#include "core/account.h"
#include "core/account_change_log.h"
#include "core/lua/host.h"
#include "core/msgbox.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/application.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/driver.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lobby_link.h"
#include "gamedata/lua_exports.h"
#include "heroes/lua_exports.h"
#include "net/account_store.h"
#include "net/profile_service.h"
#include "shell/msgbox_panel.h"
#include "tests/e2e/client_fixture.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/gamedata/link_recorders.h"
#include "tests/support/signed_in_account.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace moxa::test {

class HeroScreensTest : public ClientTest {
 protected:
  static constexpr const char* kTop = "CanvasTop";

  void SetUp() override {
    ClientTest::SetUp();
    app::RegisterEveryComponentType();
    Lua::Instance().env.ResetForTests();
    RegisterGameDataLuaExports();
    RegisterHeroesLuaExports();
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    engine::Application::SetDeveloperMode(false);
    ASSERT_TRUE(rules_.Load());
    ASSERT_EQ(LogIn(), RC::OK);
    link_ = std::make_unique<WebAPIAccountStore>(*api_);
    // The process's client speaks for the same player (the public profile goes through it).
    WebAPI& process = WebAPI::Instance();
    ASSERT_TRUE(process.SetDomainURL(server_->url()));
    process.SetIdentity(api_->UID(), api_->PID().value_or(""), api_->CryptoKey().value_or(""),
                        api_->Session().value_or(""));
    profiles_ = std::make_unique<WebAPIProfileService>(process);
    ProfileService::SetCurrent(profiles_.get());
    account_ = SignIn();
    ASSERT_TRUE(account_);
    HeroData::GetOwnedHero();  // the lobby builds the roster when it starts

    Global* global = Global::State().Instance.Get();
    ASSERT_NE(global, nullptr);
    global->MsgboxPrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("Msgbox"));
    global->HeroIconPrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("HeroIcon"));
    global->HeroProfilePrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("HeroProfile"));
    Msgbox::Register(std::make_shared<MsgboxPresenter>());

    engine::ui::SetScreenSize({1080, 1920});
    engine::ui::Pointer::Cancel();
    top_ = engine::ui::CreateUIObject(kTop);
    top_->AddComponent<engine::ui::Canvas>();
    lobby_ = std::make_shared<RecordingLobby>();
    lobby_->top = top_;
    LobbyLink::Register(lobby_);

    auto& env = Lua::Instance().env;
    env.DoString("ingame_calls = {} function ingame_change(kind) ingame_calls[#ingame_calls + 1] = kind end", "test");
  }
  void TearDown() override {
    engine::ui::Pointer::Cancel();
    LobbyLink::Register(nullptr);
    Msgbox::Register(nullptr);
    engine::Application::SetDeveloperMode(false);
    ProfileService::SetCurrent(nullptr);
    profiles_.reset();
    link_.reset();
    account_.reset();
    rules_.Unload();
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    Lua::Instance().env.ResetForTests();
    ClientTest::TearDown();
  }

  // The player's account as the sign-in flow loads it: registered as "Account", loaded from the
  // server, then persisted. The templates stay.
  std::shared_ptr<Account> SignIn() { return LoadSignedInAccount(*link_); }
  // A new client process signs in and loads the account.
  void SignInAsNewProcess() {
    GameContext::Reset();
    MakeClient();
    ASSERT_EQ(LogIn(), RC::OK);
    link_ = std::make_unique<WebAPIAccountStore>(*api_);
    account_ = SignIn();
    ASSERT_TRUE(account_);
  }
  // Saves until the server took every change.
  bool SaveAll() {
    return Drive([&] {
      account_->Save(*link_);
      auto* log = account_->ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
  }

  // A new owned hero with these properties (every one a whole number).
  std::string Own(const std::string& id, const std::vector<std::pair<std::string, std::int64_t>>& props) {
    JSONNode p = JSONNode::object();
    p["TYPE"] = "hero";
    for (const auto& [k, v] : props) p[k] = v;
    GameData::UpdateTrait(id, p);
    HeroData::GetOwnedHero();
    return *GameData::GetIdentifierFromId(id);
  }
  // Any owned item of a kind ("weapon", "tower", ...).
  std::string OwnItem(const std::string& id, const std::string& type,
                      const std::vector<std::pair<std::string, std::int64_t>>& props) {
    JSONNode p = JSONNode::object();
    p["TYPE"] = type;
    for (const auto& [k, v] : props) p[k] = v;
    auto item = std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get(id)->Instantiate());
    for (const auto& [k, v] : p.items()) {
      if (v.is_string())
        item->SetProperty(k, v.get<std::string>());
      else
        item->SetProperty(k, static_cast<double>(v.get<std::int64_t>()));
    }
    EXPECT_TRUE(account_->Insert(item));
    return *item->Identifier();
  }

  std::int64_t Int(const std::string& identifier, const std::string& key) {
    auto text = GameData::GetTraitValue(identifier, key);
    return text && !text->empty() ? std::stoll(*text) : -1;
  }
  void SetWallet(const std::string& currency, std::int64_t amount) {
    std::int64_t now = GameData::GetWallet(std::string_view(currency));
    if (amount != now) {
      ASSERT_TRUE(GameData::UpdateWallet(std::string_view(currency), double(amount - now)));
    }
  }
  // What ingame_change heard, comma-joined.
  std::string IngameCalls() {
    return Lua::Instance().env.DoString("return table.concat(ingame_calls, ',')", "test").at(0).AsString();
  }

  // The hero screen as the lobby's hero tab makes it: its template on the top canvas.
  engine::GameObject* OpenHeroMain() {
    engine::GameObject* main = Global::LoadPrefab(engine::Templates::Load("HeroMain"), top_);
    Frames(2);
    return main;
  }
  // The hero list tab of an open hero screen.
  void OpenHeroList() {
    OpenHeroMain();
    ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Hero")));
    Frames(2);
  }
  static std::string Main(const std::string& rest) { return std::string(kTop) + "/HeroMain/" + rest; }
  static std::string List(const std::string& rest) { return Main("ContentLayer/HeroList/" + rest); }
  // The message box on top, or "" when none is open.
  static std::string BoxText() {
    MsgboxPanel* box = MsgboxPanel::Instance.Get();
    return box ? box->Content : "";
  }

  ContentRules rules_;
  std::unique_ptr<WebAPIAccountStore> link_;
  std::unique_ptr<WebAPIProfileService> profiles_;
  std::shared_ptr<Account> account_;
  std::shared_ptr<RecordingLobby> lobby_;
  engine::GameObject* top_ = nullptr;
};

}  // namespace moxa::test
