#pragma once
// The dungeon, team and co-op screens over the lobby of the bundled content, the player signed
// in on moxa-server at 127.0.0.1: a stage battle beside the lobby (a bare controller with the
// parts the screens touch) and a battle script stand-in that counts its calls.
#include "battle/component_types.h"
#include "battle/game_start.h"
#include "engine/template.h"
#include "engine/ui/selectable.h"
#include "tests/shell/lobby_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {

class BattleScreensTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    RegisterBattleComponentTypes();
    rt().scenes().Register(::GameStart::kScriptGlobal, [this](engine::Scene& s) {
      ++battles_;
      engine::GameObject* root = s.CreateRoot("GameStart");
      root->SetActive(false);
      auto* g = root->AddComponent<::GameStart>();
      g->DungeonSlider = engine::ui::CreateUIObject("DungeonSlider", root)->AddComponent<engine::ui::Slider>();
      g->CurrentStageTxt = engine::ui::CreateUIObject("StageTxt", root)->AddComponent<engine::ui::Text>();
      root->SetActive(true);
    });
    rt().scenes().Register("Blank", [this](engine::Scene&) { ++blanks_; });
    Lua::Instance().env.DoString(R"(
      starts, stops = 0, 0
      function gamestart() starts = starts + 1 end
      function all_stop() stops = stops + 1 end
    )",
                                 "battle stand-in");
    Returning();
    engine::Log::SetLevel(engine::LogLevel::Info);
  }

  // The lobby with its stage battle running.
  ::GameStart* OpenBattle() {
    OpenLobby();
    EXPECT_TRUE(Drive([] { return ::GameStart::Instance && ::GameStart::Instance->HasStartedPumping(); }));
    RunSeconds(0.6);
    return ::GameStart::Instance.Get();
  }
  // A copy of the content's template on the lobby's top canvas.
  engine::GameObject* Open(const char* name) {
    engine::GameObject* made = engine::Templates::Instantiate(name, ::Lobby::Instance->CanvasTop.Get());
    EXPECT_NE(made, nullptr) << name;
    if (made) made->name = name;
    Frames(1);
    return made;
  }
  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += rt().virtualFrame()) rt().Step();
  }
  static int LuaInt(const char* name) { return static_cast<int>(Lua::Instance().env.GetGlobal(name).AsInteger()); }
  static bool Enabled(const engine::Ref<engine::GameObject>& button) {
    auto* s = button ? button->GetComponent<engine::ui::Selectable>() : nullptr;
    return s && s->interactable();
  }
  // Sets the wallet's balance of the currency.
  static void SetWallet(const std::string& code, std::int64_t amount) {
    std::int64_t now = GameData::GetWallet(std::string_view(code));
    if (amount != now) GameData::UpdateWallet(std::string_view(code), static_cast<double>(amount - now));
  }

  int battles_ = 0;
  int blanks_ = 0;
};

}  // namespace moxa::test
