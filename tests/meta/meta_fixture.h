#pragma once
// The shop and reward screens as the client runs them: the packed content's rules and
// templates, a guest account signed in on moxa-server at 127.0.0.1 and loaded through the real
// account store, a lobby top canvas on a 1080 x 1920 screen, a recording message box, and a
// UTC clock the test sets. Reload saves the account and signs in afresh, as a new session.
#include "core/account.h"
#include "core/sandbox.h"
#include "engine/game_object.h"
#include "engine/platform/adverts.h"
#include "engine/routine.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/driver.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/component_types.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/lua_exports.h"
#include "gamedata/reward_screens.h"
#include "meta/component_types.h"
#include "meta/reward_page.h"
#include "net/account_store.h"
#include "shell/component_types.h"
#include "tests/e2e/client_fixture.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/gamedata/link_recorders.h"
#include "tests/support/recording_box.h"
#include "tests/support/signed_in_account.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace moxa::test {

class MetaTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(LogIn(), RC::OK);
    link_ = std::make_unique<WebAPIAccountStore>(*api_);
    Lua::Instance().env.ResetForTests();
    RegisterGameDataLuaExports();
    RegisterGameDataComponentTypes();
    RegisterShellComponentTypes();
    RegisterMetaComponentTypes();
    GameContext::Reset();
    Sandbox::Instance()->ClearForTests();
    SetNow("2026-03-04 10:00:00");
    ASSERT_TRUE(rules_.Load());
    account_ = SignIn();
    engine::ui::SetScreenSize({1080, 1920});
    engine::ui::Pointer::Cancel();
    auto* canvas = engine::ui::CreateUIObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    lobby_->top = engine::ui::CreateUIObject("CanvasTop", canvas);
    engine::ui::RectOf(lobby_->top)->SetAnchorMin({0, 0});
    engine::ui::RectOf(lobby_->top)->SetAnchorMax({1, 1});
    engine::ui::RectOf(lobby_->top)->SetSizeDelta({0, 0});
    LobbyLink::Register(lobby_);
    Msgbox::Register(box_);
    meta::RegisterRewardScreens();
    Global* global = Global::State().Instance.Get();
    global->ShowRewardPrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("ShowReward"));
    global->ToastPrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("Toast"));
  }
  void TearDown() override {
    engine::ui::Pointer::Cancel();
    RewardScreens::Register(nullptr);
    Msgbox::Register(nullptr);
    LobbyLink::Register(nullptr);
    rules_.Unload();
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    Lua::Instance().env.ResetForTests();
    link_.reset();
    ClientTest::TearDown();
  }

  // The game clock (UTC).
  void SetNow(const std::string& date) {
    auto t = gamedata::TryParseDate(date);
    ASSERT_TRUE(t) << date;
    *utc_ = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::system_clock::time_point(t->time_since_epoch()));
    auto utc = utc_;
    rt().clock().SetUtcSource([utc] { return *utc; });
  }

  // As the sign-in flow does it: registered as "Account", loaded, then persisted; the
  // content's item templates stay.
  std::shared_ptr<Account> SignIn() { return LoadSignedInAccount(*link_); }
  // Everything changed so far confirmed by the server, then a fresh session reads it back.
  void Reload() {
    ASSERT_TRUE(Drive([&] {
      account_->Save(*link_);
      auto* log = account_->ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    }));
    account_ = SignIn();
  }

  // A screen from its template on the lobby's top canvas, a frame later (started).
  engine::GameObject* Open(const char* templateName) {
    engine::GameObject* screen = Global::LoadPrefab(engine::Templates::Load(templateName), lobby_->top);
    Frames(1);
    return screen;
  }
  // Runs the step inside the next frame, as a tap's handler runs: a row the step rebuilds
  // stays readable until the frame ends.
  void InFrame(std::function<void()> step) {
    engine::Invoke(nullptr, 0, std::move(step), true);
    Frames(2);
  }
  static std::string Profile(const char* key) { return GameData::GetProfile<std::string>(key); }
  // Runs a chunk in the content's interpreter; the first result as text, or the error.
  static std::string Eval(std::string_view code) {
    try {
      auto results = Lua::Instance().env.DoString(code, "test");
      return results.empty() ? "" : results[0].ToString();
    } catch (const lua::Error& e) {
      return "error: " + e.message();
    }
  }

  ContentRules rules_;
  std::shared_ptr<Account> account_;
  std::unique_ptr<WebAPIAccountStore> link_;
  std::shared_ptr<RecordingLobby> lobby_ = std::make_shared<RecordingLobby>();
  std::shared_ptr<RecordingBox> box_ = std::make_shared<RecordingBox>();
  std::shared_ptr<std::chrono::system_clock::time_point> utc_ =
      std::make_shared<std::chrono::system_clock::time_point>();
};

// With the advert stand-in in place of the platform's (initialised, 1 s videos) and the
// profile's whole numbers at hand.
class MetaAdvertTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    ads_->Initialize();
    ads_->SetDuration(1);
    engine::platform::RewardedAds::SetInstance(ads_);
  }
  void TearDown() override {
    engine::platform::RewardedAds::SetInstance(nullptr);
    MetaTest::TearDown();
  }
  static void Set(const std::string& key, std::int64_t v) { GameData::SetProfile(key, v); }
  static std::int64_t Int(const std::string& key) { return GameData::GetProfile<std::int64_t>(key); }

  std::shared_ptr<engine::platform::LocalRewardedAds> ads_ = std::make_shared<engine::platform::LocalRewardedAds>();
};

}  // namespace moxa::test
