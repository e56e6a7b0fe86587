// The device's back key (Escape) on the reward, pass and quest screens: held, it closes the
// screen as its close button does.
#include "engine/input.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class BackKeyTest : public MetaTest {
 protected:
  void TearDown() override {
    engine::Input::ReportKeyUp(engine::KeyCode::Escape);
    MetaTest::TearDown();
  }
};

TEST_F(BackKeyTest, HoldingEscapeClosesEachScreenAndNothingElse) {
  for (const char* screen : {"PassMain", "ArenaReward", "StarReward", "DailyReward", "FreeGift", "QuestMain", "SideBar",
                             "Quest", "AdCollect"}) {
    SCOPED_TRACE(screen);
    engine::GameObject* opened = Open(screen);
    ASSERT_TRUE(opened);
    engine::Ref<engine::GameObject> shown(opened);
    Frames(3);
    EXPECT_TRUE(shown) << "open until the key comes";
    int others = lobby_->top->transform()->childCount() - 1;
    engine::Input::ReportKeyDown(engine::KeyCode::Escape);
    EXPECT_TRUE(Drive([&] { return !shown; }));
    Frames(10);  // still held: nothing more closes
    EXPECT_EQ(lobby_->top->transform()->childCount(), others);
    engine::Input::ReportKeyUp(engine::KeyCode::Escape);
    Frames(1);
    while (lobby_->top->transform()->childCount() > 0)
      engine::DestroyImmediate(lobby_->top->transform()->GetChild(0)->gameObject());
  }
}

}  // namespace
}  // namespace moxa::test
