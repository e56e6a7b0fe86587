// Levels bought on the hero screens and their price reach the server in one save: with the
// server going down under that save and a restarted client, both are there or neither.
#include "heroes/hero_list.h"
#include "heroes/hero_profile.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class HeroSavesTest : public HeroScreensTest {};

TEST_F(HeroSavesTest, LevelsAndTheirPriceSurviveTheServerGoingDownDuringTheSave) {
  // hero_101 (N, Sword): the list's level 2 costs 10 fire tokens; the panel's level 3 costs 400
  // gold and 30 copies.
  std::string id = Own("hero_101", {{"LV", 1}, {"QTY", 30}, {"USE", 1}, {"POS", 1}});
  SetWallet("TokenElementalFire", 10);
  SetWallet("GLD", 450);
  ASSERT_TRUE(SaveAll());

  OpenHeroList();
  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnUpgrade")));
  ASSERT_EQ(Int(id, "LV"), 2);
  Global::State().LastOpenScene = HeroProfile::kRosterScene;
  engine::GameObject* panel = Global::LoadPrefab(Global::State().Instance->HeroProfilePrefab.Get(), top_);
  HeroScreens::SetPanelHero(panel, "hero_101");
  Frames(2);
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/HeroProfile/Panel/UpgradeBtn"));
  ASSERT_EQ(Int(id, "LV"), 3);

  account_->Save(*link_);  // on its way...
  ASSERT_TRUE(account_->ChangeLog()->BatchOut());
  server_.reset();  // ...and the server goes down under it
  ASSERT_TRUE(Drive([&] { return !account_->ChangeLog()->BatchOut(); }));
  Restart();  // same database, new port
  ASSERT_TRUE(api_->SetDomainURL(server_->url()));
  ASSERT_TRUE(SaveAll());

  SignInAsNewProcess();
  EXPECT_EQ(Int(id, "LV"), 3);
  EXPECT_EQ(Int(id, "QTY"), 0);
  EXPECT_EQ(GameData::GetWallet(std::string_view("TokenElementalFire")), 0);
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 50);
}

}  // namespace
}  // namespace moxa::test
