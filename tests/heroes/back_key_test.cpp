// The device's back key (Escape) on the hero, gear and tower lists: held, it closes the list
// as its close button does, once.
#include "engine/input.h"
#include "heroes/gear_list.h"
#include "heroes/hero_list.h"
#include "heroes/tower_list.h"
#include "tests/heroes/hero_screens_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class HeroBackKeyTest : public HeroScreensTest {
 protected:
  void TearDown() override {
    engine::Input::ReportKeyUp(engine::KeyCode::Escape);
    HeroScreensTest::TearDown();
  }
};

TEST_F(HeroBackKeyTest, HoldingEscapeClosesTheOpenListAndLeavesTheHeroScreen) {
  struct Case {
    const char* tab;
    std::function<engine::Component*()> list;
  } cases[] = {{"Hero", [] { return HeroList::Instance.Get(); }},
               {"Gear", [] { return GearList::Instance.Get(); }},
               {"Tower", [] { return TowerList::Instance.Get(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    if (!engine::ui::Find(Main("Tabs/Hero"))) OpenHeroMain();
    ASSERT_TRUE(engine::ui::Tap(Main(std::string("Tabs/") + c.tab)));
    Frames(2);
    engine::Ref<engine::Component> list(c.list());
    ASSERT_TRUE(list);
    engine::Input::ReportKeyDown(engine::KeyCode::Escape);
    EXPECT_TRUE(Drive([&] { return !list; }));
    Frames(5);  // still held
    EXPECT_NE(engine::ui::Find(Main("Tabs")), nullptr) << "the hero screen itself stays";
    engine::Input::ReportKeyUp(engine::KeyCode::Escape);
    Frames(1);
  }
}

}  // namespace
}  // namespace moxa::test
