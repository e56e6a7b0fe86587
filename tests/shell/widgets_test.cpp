// The common widgets on the content's templates: reward icons, the red-dot marker, emptying
// containers, and the web page popup on a desktop and on a phone.
#include "engine/application.h"
#include "engine/platform/browser.h"
#include "engine/platform/web_view.h"
#include "engine/transform.h"
#include "engine/ui/signals.h"
#include "shell/common_widgets.h"
#include "shell/web_view_show.h"
#include "tests/shell/shell_fixture.h"

#include <memory>
#include <vector>

namespace moxa::test {
namespace {

class WidgetsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeGlobal();
    engine::platform::Browser::SetInstance(browser_);
    // The factory captures this fixture, so it must be cleared in TearDown; left in place, it
    // would write to views_ of a destroyed test.
    engine::platform::WebView::SetFactory([this] {
      auto view = std::make_shared<engine::platform::LocalWebView>();
      views_.push_back(view);
      return view;
    });
    Frames(1);
  }
  void TearDown() override {
    engine::platform::WebView::SetFactory(nullptr);
    engine::platform::Browser::SetInstance(nullptr);
    ShellTest::TearDown();
  }
  static engine::GameObject* Make(const char* name) {
    return ::Global::LoadPrefab(engine::Templates::Load(name), nullptr);
  }

  std::shared_ptr<engine::platform::LocalBrowser> browser_ = std::make_shared<engine::platform::LocalBrowser>();
  std::vector<std::shared_ptr<engine::platform::LocalWebView>> views_;
};

TEST_F(WidgetsTest, ARewardIconDrawsItsEntryOnce) {
  // The icon looks heroes and chests up in these script tables, so they must exist before the
  // first icon draws.
  Lua::Instance().env.DoString(R"(
    tbl_hero_base = {hero_sword_01 = {rarity = "SS"}}
    tbl_chest_base = {chest_gold = {Icon = "icon_chest_gold"}}
  )",
                               "tables");
  // Each row pins one rule. A currency hides its rarity frame. A drop takes its sprite from the
  // chest table and reads x1 even for an amount of 5. An item adds the table's rarity to "bg_", so
  // SS gives bg_SS and a hero missing from the table gives a bare bg_. An empty kind falls back to
  // icon_unknown but still shows its amount.
  struct Case {
    const char* kind;
    const char* content;
    int amount;
    const char* icon;
    bool rarityShown;
    const char* rarity;
    const char* text;
  } cases[] = {
      {"Currency", "GLD", 1200, "GLD", false, "bg_N", "x1200"},
      {"Drop", "chest_gold", 5, "icon_chest_gold", false, "bg_N", "x1"},
      {"Item", "hero_sword_01", 3, "hero_sword_01", true, "bg_SS", "x3"},
      {"Item", "hero_unknown", 1, "hero_unknown", true, "bg_", "x1"},
      {"", "", 7, "icon_unknown", true, "bg_N", "x7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.content);
    auto* icon = Make("RewardIcon")->GetComponent<RewardIcon>();
    ASSERT_TRUE(icon);
    icon->ItemType = c.kind;
    icon->Content = c.content;
    icon->Amount = c.amount;
    Frames(1);
    EXPECT_EQ(icon->Icon->spriteName(), c.icon);
    EXPECT_EQ(icon->Rarity->enabled(), c.rarityShown);
    EXPECT_EQ(icon->Rarity->spriteName(), c.rarity);
    EXPECT_EQ(icon->AmountTxt->text(), c.text);
    // Drawn at start only.
    icon->Amount = 99;
    Frames(1);
    EXPECT_EQ(icon->AmountTxt->text(), c.text);
  }
}

TEST_F(WidgetsTest, TheRedDotFollowsTheListAndTheSignalWhileEnabled) {
  auto* holder = engine::GameObject::Create("Marker");
  auto* dot = engine::GameObject::Create("Dot", holder);
  ::Global::State().RedDotList = {RedDot::UnreadMail};
  auto* marker = holder->AddComponent<RedDotCheck>();
  marker->redDot = RedDot::UnreadMail;
  marker->RedDotImage = dot;
  // The first look at the list waits for a frame, which leaves time to set the fields after
  // AddComponent. Later looks, on a signal or on enabling, happen within the call.
  Frames(1);
  EXPECT_TRUE(dot->activeSelf());

  ::Global::State().RedDotList.clear();
  EXPECT_TRUE(dot->activeSelf());  // nothing watches the list itself
  engine::ui::Signals::Send("UI", "RedDot");
  EXPECT_FALSE(dot->activeSelf());

  marker->SetEnabled(false);
  ::Global::State().RedDotList = {RedDot::UnreadMail};
  engine::ui::Signals::Send("UI", "RedDot");
  // The list names the dot again, but a disabled marker does not hear the signal, so the dot stays
  // hidden.
  EXPECT_FALSE(dot->activeSelf());
  marker->SetEnabled(true);  // looks again when it comes back
  EXPECT_TRUE(dot->activeSelf());
}

TEST_F(WidgetsTest, ClearEmptiesAtOnceAndRemoveChildBeforeTheRowsCome) {
  auto* box = engine::GameObject::Create("List");
  // These references turn empty when their object is destroyed, which tells rows that are really
  // gone from rows merely detached.
  std::vector<engine::Ref<engine::GameObject>> rows;
  for (const char* name : {"a", "b", "c"}) rows.emplace_back(engine::GameObject::Create(name, box));
  // Clear returns the transform it was given so that calls can be chained. An already empty
  // container and a null one are both accepted, as the later calls show.
  EXPECT_EQ(TransformEx::Clear(box->transform()), box->transform());
  EXPECT_EQ(box->transform()->childCount(), 0);
  for (auto& row : rows) EXPECT_FALSE(row);
  EXPECT_EQ(TransformEx::Clear(box->transform()), box->transform());
  // Added in the same frame as the clearing; the count of one shows that old rows do not linger
  // beside new ones.
  engine::GameObject::Create("new", box);
  EXPECT_EQ(box->transform()->childCount(), 1);
  EXPECT_EQ(TransformEx::Clear(nullptr), nullptr);

  // A template's placeholder rows go when its copy is made; the creator's rows stay.
  auto* list = engine::GameObject::Create("Rows");
  engine::GameObject::Create("placeholder 1", list);
  engine::GameObject::Create("placeholder 2", list);
  list->AddComponent<RemoveChild>();
  // The placeholders go within AddComponent, before the creator can add anything. The frame
  // stepped after the new row shows that no second sweep follows at start.
  EXPECT_EQ(list->transform()->childCount(), 0);
  engine::GameObject::Create("row", list);
  Frames(1);
  ASSERT_EQ(list->transform()->childCount(), 1);
  EXPECT_EQ(list->transform()->GetChild(0)->gameObject()->name, "row");
}

TEST_F(WidgetsTest, TheWebPageOpensInTheBrowserOffAPhoneAndInAViewOnOne) {
  // Off a phone only http and https pages reach the browser; other schemes open nothing. On a
  // phone a view is made in every case, and a refused scheme shows up as load status 0 instead of
  // 200.
  struct Case {
    const char* platform;
    const char* url;
    bool opened;  // by the browser
    int status;   // of the view's load; -1: no view
  } cases[] = {
      {"LinuxPlayer", "https://127.0.0.1:9/terms-of-service?lang=en", true, -1},
      {"LinuxPlayer", "http://127.0.0.1:9/privacy-policy?lang=tw", true, -1},
      {"LinuxPlayer", "file:///etc/passwd", false, -1},
      {"LinuxPlayer", "javascript:alert(1)", false, -1},
      {"Android", "https://127.0.0.1:9/terms-of-service?lang=en", false, 200},
      {"IPhonePlayer", "http://127.0.0.1:9/privacy-policy?lang=en", false, 200},
      {"Android", "file:///etc/passwd", false, 0},
      {"Android", "javascript:alert(1)", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.url);
    // The platform is set before the page is made, since it decides which way the page opens.
    engine::Application::SetPlatform(c.platform);
    // A new browser for each case keeps the count of opened pages from carrying over.
    browser_ = std::make_shared<engine::platform::LocalBrowser>();
    engine::platform::Browser::SetInstance(browser_);
    views_.clear();
    engine::Ref<engine::GameObject> page(Make("WebPage"));
    auto* show = page->GetComponent<WebViewShow>();
    ASSERT_TRUE(show);
    show->URL = c.url;
    Frames(3);
    EXPECT_EQ(browser_->Opened().size(), c.opened ? 1u : 0u);
    if (c.status < 0) {
      EXPECT_TRUE(views_.empty());
    } else {
      ASSERT_EQ(views_.size(), 1u);
      auto& view = *views_[0];
      EXPECT_EQ(view.url(), c.url);
      EXPECT_EQ(view.color(), (engine::Color{0, 0, 0, 1}));
      EXPECT_EQ(view.frame(), show->WebViewContainer.Get());
      EXPECT_TRUE(view.shown());  // whatever the status
      EXPECT_FALSE(view.faded());
      EXPECT_FALSE(view.slid());
    }
    EXPECT_TRUE(page);  // open until its close button
    show->_BtnCloseMe();
    // Closing drops the view and hides it within the call, while the page object itself may take
    // up to 30 frames to go.
    EXPECT_EQ(show->webView(), nullptr);
    if (!views_.empty()) {
      // The view can still be asked because views_ shares ownership of it after the page has let
      // go.
      EXPECT_FALSE(views_[0]->shown());
    }
    Frames(30);
    EXPECT_FALSE(page);
  }
}

}  // namespace
}  // namespace moxa::test
