// The shop against a guest account on moxa-server: cards built from the content's tables, bought
// through the preview by taps, their limits judged again at the purchase, the general shop's
// refresh advert; every spend and grant read back by a fresh sign-in.
#include "engine/log.h"
#include "engine/platform/adverts.h"
#include "engine/random.h"
#include "engine/ui/driver.h"
#include "meta/lua_exports.h"
#include "meta/shop.h"
#include "meta/shop_tabs.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Ends in a slash because a card's object name is appended to it.
constexpr const char* kResource = "Canvas/CanvasTop/ShopMenu/Resource/Scroll/Viewport/Content/";
constexpr const char* kPreviewBuy = "Canvas/CanvasTop/ShopPreview/Panel/BuyBtn";

class ShopTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    // A fixed seed makes the general shop's draws repeatable. It is set after the base set-up, so
    // draws made there cannot shift the sequence the tests see.
    engine::Random::InitState(7);
  }
  ShopMenu* OpenMenu() {
    Open("ShopMenu");
    Frames(10);
    return ShopMenu::Instance().Get();
  }
  // Gives null when nothing stands at the path. Showing a tab again rebuilds its cards, so look a
  // card up anew after that instead of keeping the old pointer.
  ShopBtn* Card(const std::string& path) {
    auto* g = engine::ui::Find(path);
    return g ? g->GetComponent<ShopBtn>() : nullptr;
  }
  // Taps the card's buy button, waits for the preview to stand, taps its buy button.
  void Buy(const std::string& card) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on to
    // its own checks, which then fail too.
    ASSERT_TRUE(engine::ui::Tap(card + "/BuyBtn"));
    rt().RunSeconds(0.5);
    ASSERT_TRUE(engine::ui::Tap(kPreviewBuy));
    Frames(1);
  }
  std::string Trans(const char* key) { return GameData::GetTrans(key, GameData::kSystemTexts); }
};

TEST_F(ShopTest, APurchaseDebitsGrantsRecordsAndTheFirstOneOfTheAccountAddsItsBonusOnce) {
  ASSERT_TRUE(GameData::UpdateWallet("DIA", 1000));
  OpenMenu()->_BtnShopResource();
  Frames(2);
  ShopBtn* summon = Card(std::string(kResource) + "resource_summon");
  ASSERT_TRUE(summon);
  EXPECT_EQ(engine::ui::GetText(std::string(kResource) + "resource_summon/BuyBtn/Price"), "300");
  // The pictures choose the card sizes: 280 wide small, 600 by 300 large.
  EXPECT_TRUE(engine::ui::Find(std::string(kResource) + "resource_summon")->GetComponent<ShopBtn>()->ExtraIconObj);
  EXPECT_TRUE(engine::ui::Find(std::string(kResource) + "vip7")->GetComponent<ShopBtn>()->Tips);

  Buy(std::string(kResource) + "resource_summon");
  ASSERT_EQ(box_->texts.size(), 1u);
  EXPECT_EQ(box_->texts[0], Trans("succeeded"));
  // 1000 - 300 + 200 = 900. The second purchase below takes 300 more and adds no bonus, which
  // gives 600.
  EXPECT_EQ(GameData::GetWallet("DIA"), 1000 - 300 + 200);  // the first purchase's bonus of 200
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 10);
  EXPECT_TRUE(GameData::CheckExistingFromId("hero_101"));
  EXPECT_EQ(Profile("resource_summon_BuyAt"), "2026-03-04 10:00:00");
  EXPECT_EQ(Profile("AccountShopFirstBuy"), "2026-03-04 10:00:00");

  // Confirming the box opens the reward page with what was granted.
  ASSERT_TRUE(box_->ok);
  // The box's callback is called in place of a tap on its button. Up to here the grants are
  // already in the wallet, so the page only displays them.
  box_->ok();
  Frames(1);
  rt().RunSeconds(0.5);
  auto* page = engine::ui::Find("Canvas/CanvasTop/ShowReward");
  ASSERT_TRUE(page);
  // One row for each grant checked above: the summon tokens, the hero and the bonus DIA.
  EXPECT_EQ(page->Find("Panel/Content")->childCount(), 3);
  // Removes the reward page so that it does not stand over the shop during the taps of the second
  // purchase.
  engine::Destroy(page);

  // Five minutes on, so the two records in the history can be told apart.
  SetNow("2026-03-04 10:05:00");
  ShopMenu::Instance()->_BtnShopResource();
  Frames(2);
  Buy(std::string(kResource) + "resource_summon");
  EXPECT_EQ(GameData::GetWallet("DIA"), 600);
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 20);
  EXPECT_EQ(Profile("resource_summon_BuyAt"), "2026-03-04 10:00:00,2026-03-04 10:05:00");
  EXPECT_EQ(Profile("AccountShopFirstBuy"), "2026-03-04 10:00:00");

  Reload();
  EXPECT_EQ(GameData::GetWallet("DIA"), 600);
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 20);
  EXPECT_TRUE(GameData::CheckExistingFromId("hero_101"));
  EXPECT_EQ(Profile("resource_summon_BuyAt"), "2026-03-04 10:00:00,2026-03-04 10:05:00");
}

TEST_F(ShopTest, TooLittleCurrencyChangesNothing) {
  // One below the price of 300. The refused purchase must leave AccountShopFirstBuy empty too, or
  // the account would lose its first purchase bonus without having bought anything.
  ASSERT_TRUE(GameData::UpdateWallet("DIA", 299));
  OpenMenu()->_BtnShopResource();
  Frames(2);
  Buy(std::string(kResource) + "resource_summon");
  ASSERT_EQ(box_->texts.size(), 1u);
  EXPECT_EQ(box_->texts[0], Trans("insufficient_balance"));
  EXPECT_EQ(GameData::GetWallet("DIA"), 299);
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 0);
  EXPECT_EQ(Profile("resource_summon_BuyAt"), "");
  EXPECT_EQ(Profile("AccountShopFirstBuy"), "");
}

TEST_F(ShopTest, APurchaseThatGrantsNothingIsRefundedAndLeavesNoRecord) {
  // Without the first purchase's bonus the grant is this card's alone.
  ASSERT_EQ(Eval(R"(tbl_config.AccountShopFirstBuy.value = "[]"
    tbl_shop_test = { { idx = "1", SKU = "ghost", Currency = "DIA", Price = 50,
      Image = { { TW = "shop_card_s_TW", EN = "shop_card_s_EN" } }, Payload = { { Item = "no_such_item", Amount = 1 } } },
    { idx = "2", SKU = "bad_currency", Currency = "RUBY", Price = 1, Image = { { TW = "shop_card_s_TW" } }, Payload = {} },
    { idx = "3", SKU = "bad_payload", Currency = "DIA", Price = 1, Image = { { TW = "shop_card_s_TW" } }, Payload = "x" },
    { idx = "4", SKU = "no_picture", Currency = "DIA", Price = 1, Image = { { TW = "nothing_here" } }, Payload = {} } } return 1)"),
            "1");
  ASSERT_TRUE(GameData::UpdateWallet("DIA", 100));
  ShopMenu* menu = OpenMenu();
  auto* content = engine::ui::CreateUIObject("TestList", lobby_->top);
  engine::LogCapture log;
  // Only "ghost" becomes a card. The other three rows are skipped one by one, each with an error
  // that names the table and the SKU: an unknown currency, a payload that is text instead of a
  // list, and a picture that does not exist. One bad row does not stop the rest of the list.
  EXPECT_EQ(menu->BuildList("tbl_shop_test", GameData::GetTableAll("tbl_shop_test"), content), 1);
  for (const char* sku : {"bad_currency", "bad_payload", "no_picture"})
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, std::string("tbl_shop_test ") + sku)) << sku;
  auto* ghost = content->Find("ghost")->GetComponent<ShopBtn>();
  // Called directly, without the preview. The item in the payload does not exist, so the price of
  // 50 has to be back in the wallet at the end, and neither the card's history nor the account's
  // first purchase may be written.
  ghost->ConfirmPurchase();
  ASSERT_EQ(box_->texts.size(), 1u);
  EXPECT_EQ(box_->texts[0], Trans("failed"));
  EXPECT_EQ(GameData::GetWallet("DIA"), 100);
  EXPECT_EQ(Profile("ghost_BuyAt"), "");
  EXPECT_EQ(Profile("AccountShopFirstBuy"), "");
  Reload();
  EXPECT_EQ(GameData::GetWallet("DIA"), 100);
}

TEST_F(ShopTest, TwoTapsInOneFrameAndAStaleCardSellOnceAndGrantTheMonthlyBonusOnce) {
  // Marks the account's first purchase as long past, so that its bonus does not mix into the sums
  // below.
  GameData::SetProfile("AccountShopFirstBuy", "2026-01-01 00:00:00");
  ASSERT_TRUE(GameData::UpdateWallet("DIA", 1000));
  ASSERT_TRUE(GameData::UpdateWallet("GLD", 100000));
  OpenMenu();
  const std::string sale = "Canvas/CanvasTop/ShopMenu/Sale/Scroll/Viewport/Content/sale_starter";
  ASSERT_TRUE(engine::ui::Tap(sale + "/BuyBtn"));
  rt().RunSeconds(0.5);
  ASSERT_TRUE(engine::ui::Tap(kPreviewBuy));
  engine::ui::Tap(kPreviewBuy);  // the closing preview takes no second tap
  // One sale only: 1000 - 100 = 900 DIA and 100000 + 20000 = 120000 GLD. A second one would have
  // left 800 and 140000.
  EXPECT_EQ(GameData::GetWallet("DIA"), 900);
  EXPECT_EQ(GameData::GetWallet("GLD"), 120000);
  // The card is not rebuilt yet: its purchase judges the account limit again.
  Card(sale)->ConfirmPurchase();
  EXPECT_EQ(box_->texts.back(), Trans("failed"));
  EXPECT_EQ(GameData::GetWallet("DIA"), 900);
  EXPECT_EQ(GameData::GetWallet("GLD"), 120000);
  // A frame later the tab stands again, the sold-out card under its cover.
  Frames(2);
  EXPECT_TRUE(engine::ui::IsActive(sale + "/Disabled"));

  // Two purchases of one card: the first of the month gets the bonus, the second not.
  ShopMenu::Instance()->_BtnShopResource();
  Frames(2);
  ShopBtn* dia = Card(std::string(kResource) + "resource_dia_small");
  ASSERT_TRUE(dia);
  // The sale bought above does not use up this bonus: the month's first purchase is judged on the
  // history of the card itself.
  EXPECT_TRUE(engine::ui::IsActive(std::string(kResource) + "resource_dia_small/MonthFirstBuy"));
  // Both calls go to the same card with no frame between them, so the badge it was built with
  // cannot decide the bonus; the second call has to read the history the first one wrote.
  dia->ConfirmPurchase();
  dia->ConfirmPurchase();
  EXPECT_EQ(GameData::GetWallet("GLD"), 120000 - 40000);
  // Two grants of 100 and one bonus of 100 on top of 900 make 1200. The GLD fell by 20000 for each
  // purchase.
  EXPECT_EQ(GameData::GetWallet("DIA"), 900 + 100 + 100 + 100);
  Reload();
  EXPECT_EQ(GameData::GetWallet("DIA"), 1200);
  EXPECT_EQ(Profile("sale_starter_BuyAt"), "2026-03-04 10:00:00");
}

TEST_F(ShopTest, ATimedOfferClosesAfterItsHourAndStaysClosed) {
  ShopMenu* menu = OpenMenu();
  const std::string hour = "Canvas/CanvasTop/ShopMenu/Sale/Scroll/Viewport/Content/sale_hour";
  EXPECT_FALSE(engine::ui::IsActive(hour + "/Disabled"));
  std::string countdown = engine::ui::GetText(hour + "/Countdown");
  EXPECT_FALSE(countdown.empty());
  // Opening the shop at 10:00 stored the end of the offer, one hour later. From then on the stored
  // time decides, not the time of the latest visit.
  EXPECT_EQ(Profile("sale_hour_CloseAt"), "2026-03-04 11:00:00");
  SetNow("2026-03-04 10:59:59");
  Frames(30);
  EXPECT_EQ(engine::ui::GetText(hour + "/Countdown"), countdown);  // written once, at build
  // The first time is the closing moment itself, which already counts as closed. The second is
  // days later and shows that a new visit does not start another hour.
  for (const char* when : {"2026-03-04 11:00:00", "2026-03-09 08:00:00"}) {
    SetNow(when);
    menu->_BtnShopSale();
    Frames(1);
    EXPECT_TRUE(engine::ui::IsActive(hour + "/Disabled")) << when;
    EXPECT_FALSE(engine::ui::Tap(hour + "/BuyBtn")) << when;  // the cover takes the tap
  }
  EXPECT_EQ(Profile("sale_hour_CloseAt"), "2026-03-04 11:00:00");
}

TEST_F(ShopTest, TheGeneralShopsRandomCardHoldsForTheDay) {
  ShopMenu* menu = OpenMenu();
  auto daily = [&] {
    menu->_BtnShopGeneral();
    Frames(1);
    auto* card = Card("Canvas/CanvasTop/ShopMenu/General/Scroll/Viewport/Content/general_daily");
    return card ? card->SKU : std::string("<none>");
  };
  std::string first = daily();
  EXPECT_EQ(first.rfind("random_", 0), 0u) << first;
  // The refresh time is kept as the midnight of the day of the draw, so another draw waits for the
  // date to change. One second past the next midnight is enough, as shown below.
  EXPECT_EQ(Profile("tbl_shop_general_RefreshAt"), "2026-03-04 00:00:00");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(daily(), first);
  SetNow("2026-03-05 00:00:01");
  std::string next = daily();
  EXPECT_EQ(Profile("tbl_shop_general_RefreshAt"), "2026-03-05 00:00:00");
  moxa::JSONNode rows = GameData::GetTableAll("tbl_shop_general_random");
  // The new draw may land on the same row as the day before, so the test does not ask for a
  // different SKU. It checks that the stored index and the card agree.
  EXPECT_EQ(rows[GameData::GetProfile<int>("general_daily_FixedIndex")]["SKU"], next);
  // A kept index past the end of a table that shrank falls back to its first row.
  GameData::SetProfile("general_daily_FixedIndex", std::int64_t{99});
  EXPECT_EQ(daily(), rows[0]["SKU"]);
}

class RefreshAdvertTest : public ShopTest {
 protected:
  // The adverts are installed before the menu opens, and ten frames pass at the end so that the
  // poll of the advert button has run once before a test reads its cover.
  void SetUp() override {
    ShopTest::SetUp();
    ads_->Initialize();
    ads_->SetDuration(2);
    engine::platform::RewardedAds::SetInstance(ads_);
    menu_ = OpenMenu();
    menu_->_BtnShopGeneral();
    Frames(10);
  }
  void TearDown() override {
    // Takes the test's adverts out of the global slot before the rest is torn down, so they do not
    // carry over into the next test.
    engine::platform::RewardedAds::SetInstance(nullptr);
    ShopTest::TearDown();
  }
  static constexpr const char* kAdBtn = "Canvas/CanvasTop/ShopMenu/General/AdBtn";
  static constexpr const char* kCover = "Canvas/CanvasTop/ShopMenu/General/AdDisabled";
  // Taps the advert button and lets the video run to its end.
  bool Watch() {
    // False means that the tap was not taken, for instance because the cover lies over the button.
    // The run of 2.5 s is longer than the video's 2 s, so its result has arrived on return.
    if (!engine::ui::Tap(kAdBtn)) return false;
    rt().RunSeconds(2.5);
    return true;
  }
  std::shared_ptr<engine::platform::LocalRewardedAds> ads_ = std::make_shared<engine::platform::LocalRewardedAds>();
  ShopMenu* menu_ = nullptr;
};

TEST_F(RefreshAdvertTest, TwoAdvertsWithACooldownThenALockToMidnight) {
  EXPECT_FALSE(engine::ui::IsActive(kCover));
  ASSERT_TRUE(engine::ui::Tap(kAdBtn));
  rt().RunSeconds(1);  // mid-video: the 10-frame poll keeps the cover on
  EXPECT_TRUE(engine::ui::IsActive(kCover));
  rt().RunSeconds(1.5);
  EXPECT_EQ(GameData::GetProfile<int>("tbl_shop_general_AdOpenCount"), 1);
  // Ten minutes after 10:00:00. The cover stays until the clock has passed this time and a poll
  // has seen it, which is why the steps below move the clock and then run ten frames.
  EXPECT_EQ(Profile("tbl_shop_general_AdOpenAt"), "2026-03-04 10:10:00");
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 1);
  EXPECT_TRUE(engine::ui::IsActive(kCover));
  EXPECT_FALSE(engine::ui::Tap(kAdBtn));

  SetNow("2026-03-04 10:10:05");
  Frames(10);
  EXPECT_FALSE(engine::ui::IsActive(kCover));
  ASSERT_TRUE(Watch());
  EXPECT_EQ(GameData::GetProfile<int>("tbl_shop_general_AdOpenCount"), 2);
  SetNow("2026-03-04 10:20:10");
  Frames(10);
  ASSERT_TRUE(Watch());
  // The third advert sets the count back to 0 and moves the opening time to the next midnight
  // instead of ten minutes ahead. The count alone therefore does not show the lock; the stored
  // time does.
  EXPECT_EQ(GameData::GetProfile<int>("tbl_shop_general_AdOpenCount"), 0);
  EXPECT_EQ(Profile("tbl_shop_general_AdOpenAt"), "2026-03-05 00:00:00");
  SetNow("2026-03-04 23:59:00");
  Frames(10);
  EXPECT_TRUE(engine::ui::IsActive(kCover));
  EXPECT_EQ(ads_->ShownCount(), 3);
  Reload();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 3);
  EXPECT_EQ(Profile("tbl_shop_general_AdOpenAt"), "2026-03-05 00:00:00");
}

TEST_F(RefreshAdvertTest, AnEarlyCloseCountsWithoutARerollAndACompletedOneRerollsForTheDay) {
  moxa::JSONNode rows = GameData::GetTableAll("tbl_shop_general_random");
  ads_->SetCompletes(false);
  std::string index = Profile("general_daily_FixedIndex");
  ASSERT_TRUE(Watch());
  // The early close uses up one of the day's openings and starts the cooldown, but it adds nothing
  // to the collection and leaves the drawn row alone.
  EXPECT_EQ(GameData::GetProfile<int>("tbl_shop_general_AdOpenCount"), 1);
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 0);
  EXPECT_EQ(Profile("tbl_shop_general_RefreshAt"), "2026-03-04 00:00:00");
  EXPECT_EQ(Profile("general_daily_FixedIndex"), index);

  ads_->SetCompletes(true);
  SetNow("2026-03-04 10:11:00");
  Frames(10);
  // The early close was the first of three openings before the lock, so at most two draws are
  // left. The clock moves 11 minutes for each, just over the cooldown of ten.
  int draws = 0;
  // Re-rolls until the drawn row differs, so the change is seen (the draw is seeded).
  while (Profile("general_daily_FixedIndex") == index && draws < 2) {
    ASSERT_TRUE(Watch());
    ++draws;
    SetNow(draws == 1 ? "2026-03-04 10:22:00" : "2026-03-04 10:33:00");
    Frames(10);
  }
  // One or two videos may have been needed, so only the lower bound is fixed.
  EXPECT_GE(GameData::GetProfile<int>("AdCollectTotal"), 1);
  // A draw by advert counts as today's, so showing the tab again keeps the row until midnight.
  EXPECT_EQ(Profile("tbl_shop_general_RefreshAt"), "2026-03-04 00:00:00");
  auto* card = Card("Canvas/CanvasTop/ShopMenu/General/Scroll/Viewport/Content/general_daily");
  ASSERT_TRUE(card);
  EXPECT_EQ(rows[GameData::GetProfile<int>("general_daily_FixedIndex")]["SKU"], card->SKU);
  // Held for the rest of the day.
  std::string held = card->SKU;
  menu_->_BtnShopGeneral();
  Frames(1);
  EXPECT_EQ(Card("Canvas/CanvasTop/ShopMenu/General/Scroll/Viewport/Content/general_daily")->SKU, held);
}

TEST_F(RefreshAdvertTest, NoVideoShowsTheToastAndCountsNothing) {
  ads_->SetAvailable(false);
  EXPECT_TRUE(engine::ui::Tap(kAdBtn));
  EXPECT_TRUE(engine::ui::IsActive(kCover));  // until the next poll, which follows the stored time
  Frames(2);
  EXPECT_EQ(engine::ui::GetText("Toast/Panel/Content"), GameData::GetTrans("no_video", GameData::kSystemTexts));
  // Empty rather than "0": without a video the count is not written at all, and no cooldown
  // begins.
  EXPECT_EQ(Profile("tbl_shop_general_AdOpenCount"), "");
  EXPECT_EQ(ads_->ShownCount(), 0);
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

class ShopScreensTest : public ShopTest {};

TEST_F(ShopScreensTest, TheTableShopListsAGroupUnderItsBarInReverseAndShowsTheFirstPurchaseBanner) {
  auto* shop = Open("Shop")->GetComponent<Shop>();
  ASSERT_TRUE(shop);
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/Shop/FirstBuy"));
  EXPECT_EQ(engine::ui::Find("Canvas/CanvasTop/Shop/FirstBuy/Content")->childCount(), 2);
  ASSERT_TRUE(engine::ui::Tap("Canvas/CanvasTop/Shop/Tabs/BtnBundle"));
  Frames(1);
  EXPECT_EQ(shop->CurrentTabName, "tbl_shop_bundle");
  auto* content = engine::ui::Find("Canvas/CanvasTop/Shop/Lists/ShopList/Scroll/Viewport/Content");
  ASSERT_TRUE(content);
  std::string order;
  for (int i = 0; i < content->childCount(); ++i) order += (i ? " " : "") + content->GetChild(i)->name;
  // The bar comes first, then its three cards from c back to a, and bundle_gold last. The order is
  // read from the object names of the children, so the bar counts as a child of the list like the
  // cards.
  EXPECT_EQ(order, "bundle_group_growth bundle_c bundle_b bundle_a bundle_gold");
  EXPECT_EQ(
      engine::ui::GetText("Canvas/CanvasTop/Shop/Lists/ShopList/Scroll/Viewport/Content/bundle_group_growth/Title"),
      GameData::GetTrans("bundle_group_growth", "loca_shop"));
  // Three card sizes by the pictures: 600 x 300, 600 x 150, 280 x 280.
  EXPECT_TRUE(content->Find("bundle_a")->GetComponent<ShopBtn>()->Tips);
  // The parts a card has tell its size: bundle_a has Tips, bundle_b has a Countdown but no Tips,
  // and bundle_c has no Countdown.
  EXPECT_TRUE(content->Find("bundle_b")->GetComponent<ShopBtn>()->Countdown);
  EXPECT_FALSE(content->Find("bundle_b")->GetComponent<ShopBtn>()->Tips);
  EXPECT_FALSE(content->Find("bundle_c")->GetComponent<ShopBtn>()->Countdown);
}

TEST_F(ShopScreensTest, TheScriptsReachTheShop) {
  // The exports have to be registered before the script runs, since it reaches both shops through
  // the CS table. Only ShopMenu is open, so the instance of Shop reads as nil.
  RegisterMetaLuaExports();
  OpenMenu();
  EXPECT_EQ(Eval("CS.ShopMenu.Instance:_BtnShopResource() return CS.Shop.Instance == nil"), "true");
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Resource"));
  EXPECT_TRUE(engine::ui::Find(std::string(kResource) + "vip30"));
}

TEST_F(ShopScreensTest, ASaleTabWithNothingToBuyGivesWayToTheGeneralTab) {
  // Each of the two sale cards is put out in its own way: the starter by a purchase against its
  // account limit, the hour offer by a closing time an hour before now.
  GameData::SetProfile("sale_starter_BuyAt", "2026-01-01 00:00:00");
  GameData::SetProfile("sale_hour_CloseAt", "2026-03-04 09:00:00");
  ShopMenu* menu = OpenMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Tabs/BtnSale"));
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/General"));
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Sale"));
}

TEST_F(ShopScreensTest, TheReturnedTabWhenAskedForAndTheGeneralTabWhenItIsSoldOut) {
  GameData::SetProfile("ShopAlwaysShowReturnShop", std::int64_t{1});
  OpenMenu();
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Tabs/BtnReturned"));
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Tabs/BtnSale"));
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Returned"));
  // The menu reads its state when it opens, so the old one is destroyed and given a frame to go
  // before the profile changes and a new one is opened.
  engine::Destroy(engine::ui::Find("Canvas/CanvasTop/ShopMenu"));
  Frames(1);

  GameData::SetProfile("returned_welcome_BuyAt", "2026-01-01 00:00:00");
  OpenMenu();
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Tabs/BtnReturned"));
  // The request for the returned tab is still set, so the sale tab does not come back when the
  // returned offer is sold out; the menu falls through to the general tab.
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/Tabs/BtnSale"));
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShopMenu/General"));
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

class PassTest : public RefreshAdvertTest {};

TEST_F(PassTest, APassCardExtendsThePassThePageCountsDownAndTheRefreshAdvertPlaysNoVideo) {
  ASSERT_TRUE(GameData::UpdateWallet("DIA", 5000));
  menu_->_BtnShopResource();
  Frames(2);
  // The card is looked up again for each purchase. Both are made at the same clock time, so the
  // second must extend from the end the first one stored: 4 + 7 + 7 gives the 18th.
  for (int i = 0; i < 2; ++i) Card(std::string(kResource) + "vip7")->ConfirmPurchase();
  EXPECT_EQ(Profile("BattlePass"), "2026-03-18 10:00:00");  // 7 days past the later of now and the end, twice
  // Two passes at 980 cost 1960, and the account's first purchase adds its 200 once: 3240 are
  // left.
  EXPECT_EQ(GameData::GetWallet("DIA"), 5000 - 2 * 980 + 200);

  SetNow("2026-03-04 12:30:00");
  menu_->_BtnShopVip();
  Frames(1);
  const std::string vip = "Canvas/CanvasTop/ShopMenu/Vip/";
  EXPECT_TRUE(engine::ui::IsActive(vip + "CountdownLayer"));
  EXPECT_EQ(engine::ui::GetText(vip + "isLocked"), GameData::GetTrans("isUnlocked", "loca_system"));
  auto t = [](const char* k) { return GameData::GetTrans(k, "loca_system"); };
  // From 03-04 12:30, 13 days lead to 03-17 12:30, and 21 hours 30 minutes more reach the end on
  // 03-18 at 10:00.
  EXPECT_EQ(engine::ui::GetText(vip + "CountdownLayer/CountdownTxt"),
            "13" + t("days") + " 21" + t("hours") + " 30" + t("minutes"));
  EXPECT_EQ(engine::ui::GetText(vip + "Desc"), GameData::GetTrans("vip7_desc", "loca_shop"));
  EXPECT_EQ(engine::ui::GetSprite(vip + "Banner"), "shop_banner_vip7_TW");
  // The page opened on the 7-day pass; the tap changes the description at once, without a frame in
  // between.
  ASSERT_TRUE(engine::ui::Tap(vip + "Btn30Days"));
  EXPECT_EQ(engine::ui::GetText(vip + "Desc"), GameData::GetTrans("vip30_desc", "loca_shop"));

  // With the pass the refresh advert completes at once, without a video, and still counts.
  menu_->_BtnShopGeneral();
  Frames(10);
  ASSERT_TRUE(engine::ui::Tap(kAdBtn));
  // No 2 s run is needed here: the count and the collection are already up by one right after the
  // tap.
  EXPECT_EQ(ads_->ShownCount(), 0);
  EXPECT_EQ(GameData::GetProfile<int>("tbl_shop_general_AdOpenCount"), 1);
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 1);

  // An ended pass (a minute past its end) shows as locked, without a countdown.
  SetNow("2026-03-18 10:01:00");
  menu_->_BtnShopVip();
  Frames(1);
  EXPECT_FALSE(engine::ui::IsActive(vip + "CountdownLayer"));
  EXPECT_EQ(engine::ui::GetText(vip + "isLocked"), GameData::GetTrans("isLocked", "loca_system"));
  Reload();
  // The end of the pass stays stored after it has run out; the locked view comes from comparing it
  // with the clock.
  EXPECT_EQ(Profile("BattlePass"), "2026-03-18 10:00:00");
}

}  // namespace
}  // namespace moxa::test
