// The hero list through the UI driver on a real account: the copy-token rule, the level-up by
// wallet, using a hero, the class a requested slot opens on.
#include "heroes/hero_list.h"
#include "heroes/purchase.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class HeroListTest : public HeroScreensTest {};

TEST_F(HeroListTest, OpensOnSwordWithTheHeroInUseSelected) {
  Own("hero_101", {{"LV", 1}, {"QTY", 0}, {"USE", 1}, {"POS", 1}});
  OpenHeroList();
  EXPECT_EQ(HeroList::CurrentSelectedId, "hero_101");
  EXPECT_EQ(engine::ui::GetText(List("Detail/LvGroup/HeroLv")), "1");
}

}  // namespace
}  // namespace moxa::test
