// The team bar, the replacement screen and the support list through the UI driver on a real
// account: one position changes, a hero already in the team swaps, a gap is kept, cancelling
// changes nothing, and the star requirement of the support list.
#include "engine/ui/selectable.h"
#include "heroes/hero_pick_target.h"
#include "heroes/team_editing.h"
#include "tests/heroes/hero_screens_fixture.h"

#include <map>

namespace moxa::test {
namespace {

// These tests drive the team screens on an account that owns six level 1 heroes. A test first
// writes the team text and the hero or requirement a screen depends on, then loads the screen's
// template on the top canvas and runs frames before it taps. The placement and cancel tests
// compare all stored positions before and after, so a stray change in another team fails too. The
// chosen team and the hero to place travel through Global::State(), which outlives a single
// screen, so each helper sets them again before opening.
class TeamEditingTest : public HeroScreensTest {
 protected:
  void SetUp() override {
    HeroScreensTest::SetUp();
    Global::State().isLandingLoaded = true;
    for (const char* id : {"hero_101", "hero_102", "hero_103", "hero_105", "hero_106", "hero_107"})
      Own(id, {{"LV", 1}});
  }
  void TearDown() override {
    // The pick target is registered globally, so it is dropped here, before the base class takes
    // the account down, and cannot receive picks in a later test.
    HeroPickTarget::Register(nullptr);
    HeroScreensTest::TearDown();
  }
  // The account's "TEAM" text and selected team.
  void SetTeams(const std::string& json, int selected = 1) {
    // Keys in the text have the form "team-position", so "2-1" is the first position of team 2.
    // The selected team is written both to the account and to Global::State(), because choosing a
    // team is expected to change both and they should start out equal.
    auto team = HeroData::TeamInit(GameData::PlayerAccount());
    ASSERT_TRUE(team);
    team->SetProperty(HeroData::kTeamKey, json);
    team->SetProperty(HeroData::kTeamSelectKey, selected);
    Global::State().LastSelectTeamNumber = selected;
  }
  // All 25 positions as stored, "" for an empty one.
  std::map<std::string, std::string> Stored() {
    std::map<std::string, std::string> all;
    for (int t = 1; t <= 5; ++t) {
      JSONNode team = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), t);
      for (int p = 1; p <= 5; ++p) {
        // A missing key and a value that is not a string both become "", so the map holds 25 keys
        // whatever the text contains and two maps can be compared directly.
        auto it = team.find(std::to_string(p));
        all[std::to_string(t) + "-" + std::to_string(p)] =
            it != team.end() && it->is_string() ? it->get<std::string>() : "";
      }
    }
    return all;
  }
  // The replacement screen as the profile opens it, its tiles armed.
  void OpenReplace(const std::string& heroId) {
    // The hero to place must be set before the template is loaded. The frames that follow let the
    // tiles become tappable; a tap right after loading would come too early.
    Global::State().LastSelectHeroId = heroId;
    ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("HeroReplace"), top_), nullptr);
    Frames(3);
  }
  static std::string Tiles(const std::string& rest) {
    return std::string(kTop) + "/HeroReplace/TeamGroupLayer/TeamGroup/TeamHeroLayer/" + rest;
  }
};

TEST_F(TeamEditingTest, PlacingChangesOnePositionOrSwapsAndKeepsGaps) {
  // Here "changes" lists just the positions that should differ afterwards. In the swap case
  // hero_103 stands at 1-3 and the tap is on hero_101 at 1-1, so the two trade places and 1-2 and
  // 2-1 stay as they were.
  struct Case {
    const char* name;
    const char* team;
    const char* placed;
    const char* tapped;
    std::map<std::string, std::string> changes;
  } cases[] = {
      {"a new hero",
       R"({"1-1":"hero_101","1-2":"hero_105","1-3":"hero_103","2-1":"hero_102"})",
       "hero_107",
       "hero_105",
       {{"1-2", "hero_107"}}},
      {"a member swaps",
       R"({"1-1":"hero_101","1-2":"hero_105","1-3":"hero_103","2-1":"hero_102"})",
       "hero_103",
       "hero_101",
       {{"1-1", "hero_103"}, {"1-3", "hero_101"}}},
      // Positions 1 and 3: the second tile stands for position 3.
      {"a gap",
       R"({"1-1":"hero_101","1-3":"hero_103","2-2":"hero_102","2-4":"hero_105"})",
       "hero_107",
       "hero_103",
       {{"1-3", "hero_107"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetTeams(c.team);
    auto before = Stored();
    OpenReplace(c.placed);
    ASSERT_TRUE(engine::ui::Tap(Tiles(c.tapped)));
    auto after = Stored();
    auto expected = before;
    // Starting from the earlier state makes untouched positions part of the check. In the gap case
    // 1-2 must still be "" and only 1-3 may become hero_107, so closing the gap would fail.
    for (const auto& [key, id] : c.changes) expected[key] = id;
    EXPECT_EQ(after, expected);
    Frames(2);
    // Removes what is left of the screen, inactive ones included, so that the next case's tile
    // path cannot lead to an old screen.
    for (auto* screen : top_->GetComponentsInChildren<HeroReplace>(true))
      engine::DestroyImmediate(screen->gameObject());
  }
}

TEST_F(TeamEditingTest, CancellingChangesNothingEvenBeforeTheTilesAreArmed) {
  SetTeams(R"({"1-1":"hero_101","1-2":"hero_105"})");
  auto before = Stored();
  OpenReplace("hero_107");
  ASSERT_TRUE(engine::ui::Tap(std::string(kTop) + "/HeroReplace/BtnCancel"));
  Frames(1);
  EXPECT_EQ(engine::ui::Find(std::string(kTop) + "/HeroReplace"), nullptr);
  // Closed in the frame it opened: its arming dies with it.
  Global::State().LastSelectHeroId = "hero_107";
  engine::GameObject* screen = Global::LoadPrefab(engine::Templates::Load("HeroReplace"), top_);
  // The handler is called directly because no frame has run since loading. The three frames after
  // it are as many as OpenReplace waits for arming, so anything left over would have had its turn
  // before the teams are compared.
  screen->GetComponent<HeroReplace>()->_BtnCancel();
  Frames(3);
  EXPECT_EQ(Stored(), before);
}

TEST_F(TeamEditingTest, ChoosingATeamShowsItsTilesAndStoresIt) {
  SetTeams(R"({"1-1":"hero_101","3-1":"hero_102","3-2":"hero_106"})");
  ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("TeamGroup"), top_), nullptr);
  Frames(2);
  const std::string bar = std::string(kTop) + "/TeamGroup/";
  EXPECT_EQ(engine::ui::GetText(bar + "Teams/3/Number"), "3");
  EXPECT_NE(engine::ui::Find(bar + "TeamHeroLayer/hero_101"), nullptr);
  ASSERT_TRUE(engine::ui::Tap(bar + "Teams/3"));
  Frames(1);
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 3);
  EXPECT_EQ(HeroData::GetLastSelectTeam(GameData::PlayerAccount()), 3);
  // Team 1's tile must be gone, not merely joined by the new ones. The two tiles of team 3 are
  // also the two entries expected in TeamObjPelk.
  EXPECT_EQ(engine::ui::Find(bar + "TeamHeroLayer/hero_101"), nullptr);
  EXPECT_NE(engine::ui::Find(bar + "TeamHeroLayer/hero_102"), nullptr);
  EXPECT_NE(engine::ui::Find(bar + "TeamHeroLayer/hero_106"), nullptr);
  ASSERT_NE(TeamGroup::Instance.Get(), nullptr);
  EXPECT_EQ(TeamGroup::Instance->TeamObjPelk.size(), 2u);
}

// Keeps each id it is handed, so the test can tell one pick from a repeated one.
class Picked : public HeroPickTarget {
 public:
  void UpdateHeroIcon(const std::string& heroId) override { ids.push_back(heroId); }
  std::vector<std::string> ids;
};

// hero_106 is SSS; hero_105 S; hero_101 N.
TEST_F(TeamEditingTest, TheSupportListGoesByStarsAndHandsThePickOver) {
  // The stars are compared with the requirement of the hero's own rarity, and reaching it is
  // enough. With 10 stars, SSS at 15 hides hero_106 while S at 5 shows hero_105; with exactly 15,
  // hero_106 appears. No case sets a requirement for N, so hero_101 is listed throughout.
  struct Case {
    const char* required;
    int stars;
    bool sssListed, sListed;
  } cases[] = {
      {R"({"SSS":15,"S":5})", 10, false, true},
      {R"({"SSS":15})", 15, true, true},
      {R"({"S":20})", 0, true, false},  // a rarity missing needs no stars
      {"not json", 0, true, true},      // reads as {}
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.required);
    // Lua's long brackets take the text as it is, so the quotes in the JSON need no escaping. The
    // value has to be in place before the list opens.
    Lua::Instance().env.DoString(std::string("tbl_config.HeroPartSupportRequired.value = [[") + c.required + "]]",
                                 "test");
    GameData::SetProfile("STAR", std::int64_t{c.stars});
    ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("OwnHeroList"), top_), nullptr);
    Frames(2);
    const std::string tiles = std::string(kTop) + "/OwnHeroList/Scroll/Viewport/Content/";
    EXPECT_EQ(engine::ui::Find(tiles + "hero_106") != nullptr, c.sssListed);
    EXPECT_EQ(engine::ui::Find(tiles + "hero_105") != nullptr, c.sListed);
    EXPECT_NE(engine::ui::Find(tiles + "hero_101"), nullptr);
    top_->GetComponentInChildren<OwnHeroList>()->_BtnCloseMe();
    Frames(2);
  }

  // With no friend screen the pick closes the list; with one it takes the hero.
  ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("OwnHeroList"), top_), nullptr);
  Frames(2);
  const std::string tile = std::string(kTop) + "/OwnHeroList/Scroll/Viewport/Content/hero_101";
  ASSERT_TRUE(engine::ui::Tap(tile));
  Frames(2);
  EXPECT_EQ(engine::ui::Find(std::string(kTop) + "/OwnHeroList"), nullptr);
  EXPECT_EQ(BoxText(), "");
  auto picked = std::make_shared<Picked>();
  HeroPickTarget::Register(picked);
  ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("OwnHeroList"), top_), nullptr);
  Frames(2);
  ASSERT_TRUE(engine::ui::Tap(tile));
  Frames(2);
  // One tap must hand over exactly one id. The success message belongs to this path alone: the
  // pick without a target left no box open.
  EXPECT_EQ(picked->ids, std::vector<std::string>{"hero_101"});
  EXPECT_EQ(BoxText(), GameData::GetTrans("succeeded", "loca_system"));
}

}  // namespace
}  // namespace moxa::test
