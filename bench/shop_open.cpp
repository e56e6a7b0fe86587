// Opening the shop's resource tab by a tap until its 40 cards stand (pictures read, limits
// judged on the purchase history, widgets made), against reading the same rows and judging
// their limits without widgets, in the same run. Target: within 3 times the baseline.
#include "core/account.h"
#include "core/asset_source.h"
#include "core/documents.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/driver.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/component_types.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "meta/component_types.h"
#include "meta/shop.h"
#include "meta/shop_rules.h"
#include "shell/component_types.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Times one tap on the shop's resource tab plus the frame after it, and beside it a plain read and
// limit check of the same 40 rows. Both benchmarks call Get(), which builds one shared Setup on
// first use, outside the timed loops. Setup brings the nexus up, then registers types and
// services, then fills tables and purchase histories, and loads the menu last, so the shop finds
// its data in place. Wrong card or row counts abort the process, so a broken run gives no time.
constexpr int kCards = 40;
constexpr const char* kTab = "Canvas/ShopMenu/Tabs/BtnResource";
constexpr const char* kContent = "Canvas/ShopMenu/Resource/Scroll/Viewport/Content";

struct Setup {
  moxa::Nexus nexus;
  engine::GameObject* menu = nullptr;
  Setup() {
    engine::Runtime::Reset();
    engine::Application::SetPackagePath(std::filesystem::path(MOXA_BINARY_DIR) / "package");
    nexus.Initialize("", true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends on ready, on failure or after 20 seconds. The check after the loop aborts in both other
    // cases, since nothing below works without the nexus.
    while (!nexus.Ready() && !nexus.Failed() && std::chrono::steady_clock::now() < deadline) {
      nexus.Update();
      engine::Runtime::Get().Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!nexus.Ready()) std::abort();
    moxa::AssetSource::SetCurrent(&nexus);
    engine::Templates::SetSource(moxa::ArchiveDocuments(nexus));
    RegisterGameDataComponentTypes();
    RegisterShellComponentTypes();
    RegisterMetaComponentTypes();
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    engine::Runtime::Get().Step();
    // 40 small cards, each with a week limit and a history of three purchases.
    moxa::Lua::Instance().env.DoString(R"(
      tbl_shop_resource, loca_shop = {}, {}
      for i = 1, 40 do
        local sku = "bench_" .. i
        tbl_shop_resource[i] = { idx = tostring(i), SKU = sku, Group = "", Title = sku, Description = sku, Tips = "",
          Image = { { TW = "shop_card_s_TW", EN = "shop_card_s_EN" } }, Currency = "DIA", Price = 1000 + i,
          Payload = { { Currency = "GLD", Amount = 100 } }, Time_Limit = 0, Account_Limit = 0, Day_Limit = 0,
          Week_Limit = 5, Month_Limit = 0, Monthly_FirstBuy_Bonus_Payload_Txt = "", Show_Extra_Icon = "no" }
        loca_shop[sku] = { TW = sku, EN = sku }
      end
      tbl_shop_sale, tbl_shop_returned = {}, {}
    )");
    moxa::Sandbox::Instance()->Insert(std::string(moxa::Sandbox::kAccount), std::make_shared<moxa::Account>());
    // The count and names must match the Lua loop above, which writes 40 and "bench_" itself.
    // Three purchases stay under Week_Limit 5 whichever week today falls in, so the cards stay
    // buyable on any run date.
    for (int i = 1; i <= kCards; ++i)
      GameData::SetProfile("bench_" + std::to_string(i) + "_BuyAt",
                           "2026-03-02 10:00:00,2026-03-03 10:00:00,2026-03-04 09:00:00");
    engine::ui::SetScreenSize({1080, 1920});
    auto* canvas = engine::ui::CreateUIObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    menu = Global::LoadPrefab(engine::Templates::Load("ShopMenu"), canvas);
    engine::Runtime::Get().RunFrames(10);
  }
};

Setup& Get() {
  // Made once and never deleted, so the pointer to its nexus given to AssetSource stays valid
  // until the process ends.
  static Setup* s = new Setup();
  return *s;
}

void BM_TapShopTab(benchmark::State& state) {
  Get();
  engine::Log::SetLevel(engine::LogLevel::Error);
  for (auto _ : state) {
    // The same tab is tapped in each iteration, so the time is mostly that of a repeated tap. The
    // exact count below also catches leftovers: 40 new cards beside 40 old ones would give 80 and
    // abort.
    if (!engine::ui::Tap(kTab)) std::abort();
    engine::Runtime::Get().RunFrames(1);
    if (engine::ui::Find(kContent)->childCount() != kCards) std::abort();
  }
}
BENCHMARK(BM_TapShopTab)->Unit(benchmark::kMicrosecond);

void BM_JudgeRowsWithoutWidgets(benchmark::State& state) {
  Get();
  for (auto _ : state) {
    // Read again in each iteration, so the baseline includes fetching the table as well as judging
    // it.
    moxa::JSONNode rows = GameData::GetTableAll("tbl_shop_resource");
    int buyable = 0;
    for (const auto& row : rows) {
      std::string sku = row["SKU"].get<std::string>();
      auto history = meta::BuyHistory::Parse(GameData::GetProfile<std::string>(sku + "_BuyAt"), "tbl", sku);
      // A row adds 1 when it is not sold out, so 40 open rows must sum to 40 below.
      buyable += meta::IsSoldOut(meta::RowLimits(row), history, Global::GetTodayDate()) ? 0 : 1;
    }
    if (buyable != kCards) std::abort();
    benchmark::DoNotOptimize(buyable);
  }
}
BENCHMARK(BM_JudgeRowsWithoutWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace
