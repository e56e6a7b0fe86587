// The collection album through the UI driver on a real account: the album rule, the first rise
// making the entry, the re-check of a stale button, the dots signal and the pause while filling.
#include "engine/runtime.h"
#include "engine/ui/signals.h"
#include "heroes/album.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class AlbumTest : public HeroScreensTest {
 protected:
  static constexpr const char* kContent = "CanvasTop/Album/Scroll/Viewport/Content/";
  void Open() {
    ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("Album"), top_), nullptr);
    engine::Runtime::Get().Step(0.1);
    engine::Runtime::Get().Step(0.6);  // past the pause after the eleventh entry
    engine::Runtime::Get().Step(0.1);
  }
  static std::string Entry(const std::string& id, const std::string& rest) { return kContent + id + "/" + rest; }
  static int Entries() {
    engine::GameObject* content = engine::ui::Find(std::string(kContent).substr(0, std::strlen(kContent) - 1));
    return content ? content->childCount() : -1;
  }
};

// album_104 holds weapon_sword_1 alone; it is made "value" 10, "value_up" 5, "maxlv" 5 here.
TEST_F(AlbumTest, TheRuleTableOfAnEntry) {
  Lua::Instance().env.DoString(
      "local r = tbl_album_base.album_104 r.value = 10 r.value_up = 5 r.maxlv = 5 r.attribute = 'ATK'", "test");
  const std::string attack = GameData::GetTrans("ATK", "loca_properties_name");
  auto bonus = [&](const char* n) {
    std::string s = attack;
    s.replace(s.find("[[[value]]]"), 11, n);
    return s;
  };
  struct Case {
    const char* name;
    int albumLv;                  // 0: no instance
    std::optional<int> memberLv;  // nothing: not owned
    bool ready, maxed;
    std::string desc;
  } cases[] = {
      {"members at 3", 2, 3, true, false, bonus("20") + "  <color=yellow>></color>  " + bonus("25")},
      {"a member below", 2, 2, false, false, bonus("20") + "  <color=yellow>></color>  " + bonus("25")},
      {"a member missing", 0, std::nullopt, false, false, bonus("10") + "  <color=yellow>></color>  " + bonus("15")},
      {"at maxlv", 5, 9, false, true, bonus("35")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string album, member;
    if (c.albumLv > 0) album = OwnItem("album_104", "album", {{"LV", c.albumLv}});
    if (c.memberLv) member = OwnItem("weapon_sword_1", "weapon", {{"LV", *c.memberLv}});
    Open();
    EXPECT_EQ(engine::ui::GetText(Entry("album_104", "ResultDesc")), c.desc);
    EXPECT_EQ(engine::ui::GetText(Entry("album_104", "Lv")), std::to_string(c.albumLv));
    EXPECT_EQ(engine::ui::IsActive(Entry("album_104", "BtnUpgrade")), !c.maxed);
    if (!c.maxed) {
      EXPECT_EQ(engine::ui::IsInteractable(Entry("album_104", "BtnUpgrade")), c.ready);
      EXPECT_NE(engine::ui::GetText(Entry("album_104", "RequiredLvTxt")).find(std::to_string(c.albumLv + 1)),
                std::string::npos);
    } else {
      EXPECT_EQ(engine::ui::GetText(Entry("album_104", "RequiredLvTxt")), "");
    }
    const std::string row = Entry("album_104", "Members/weapon_sword_1/");
    EXPECT_EQ(engine::ui::IsActive(row + "Locked"), !c.memberLv);
    EXPECT_EQ(engine::ui::IsActive(row + "Disabled"), c.memberLv && *c.memberLv < c.albumLv + 1);
    auto& ready = Album::Instance->canUpgradeObjs;
    EXPECT_EQ(std::count(ready.begin(), ready.end(), "album_104"), c.ready ? 1 : 0);
    Album::Instance->_BtnCloseMe();
    Frames(1);
    if (!album.empty()) GameData::DeleteIdentifier(album);
    if (!member.empty()) GameData::DeleteIdentifier(member);
  }
}

TEST_F(AlbumTest, TheFirstRiseMakesTheEntryAndAStaleButtonIsCheckedAgain) {
  std::string gun = OwnItem("weapon_gun_1", "weapon", {{"LV", 1}});
  int dots = 0;
  auto token = engine::ui::Signals::Subscribe("UI", "RedDot", [&](const std::string&) { ++dots; });
  Open();
  EXPECT_FALSE(GameData::GetIdentifierFromId("album_107").has_value());
  ASSERT_TRUE(engine::ui::IsInteractable(Entry("album_107", "BtnUpgrade")));
  // The fifth entry lies below the view until the screen scrolls to the first that can rise.
  EXPECT_EQ(Album::Instance->canUpgradeObjs, std::vector<std::string>{"album_107"});
  EXPECT_FALSE(engine::ui::Tap(Entry("album_107", "BtnUpgrade")));
  for (int i = 0; i < 20; ++i) engine::Runtime::Get().Step(0.1);
  dots = 0;
  ASSERT_TRUE(engine::ui::Tap(Entry("album_107", "BtnUpgrade")));
  auto album = GameData::GetIdentifierFromId("album_107");
  ASSERT_TRUE(album.has_value());
  EXPECT_EQ(Int(*album, "LV"), 1);
  EXPECT_EQ(GameData::GetTraitValue(*album, "TYPE"), "album");
  EXPECT_EQ(dots, 1);
  EXPECT_EQ(IngameCalls(), "album");
  EXPECT_EQ(engine::ui::GetText(Entry("album_107", "Lv")), "1");
  EXPECT_FALSE(engine::ui::IsInteractable(Entry("album_107", "BtnUpgrade")));  // the member needs level 2 now

  // The member rises behind the screen's back, then falls again: the handler checks anew.
  GameData::UpdateTrait(gun, "LV", std::int64_t{2});
  engine::ui::Find(Entry("album_107", ""))->GetComponent<AlbumItem>()->Init();
  GameData::UpdateTrait(gun, "LV", std::int64_t{1});
  ASSERT_TRUE(engine::ui::Tap(Entry("album_107", "BtnUpgrade")));
  EXPECT_EQ(Int(*album, "LV"), 1);
  engine::ui::Signals::Unsubscribe(token);
}

// A member's rarity comes from the table its id prefix names; a member of no table has none.
TEST_F(AlbumTest, AMemberOfAnUnknownTableHasNoRarity) {
  Lua::Instance().env.DoString("tbl_album_base.album_104.group = { 'weapon_sword_2', 'ghost_1' }", "test");
  Open();
  const std::string members = Entry("album_104", "Members/");
  EXPECT_EQ(engine::ui::GetText(members + "weapon_sword_2/Rarity"), "B3");
  EXPECT_EQ(engine::ui::GetText(members + "ghost_1/Rarity"), "");
  EXPECT_TRUE(engine::ui::IsActive(members + "ghost_1/Locked"));
  EXPECT_FALSE(engine::ui::IsInteractable(Entry("album_104", "BtnUpgrade")));
}

// The Weapon kind has 13 entries: the screen pauses half a second after the eleventh.
TEST_F(AlbumTest, FillingPausesAfterTheEleventhEntry) {
  ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("Album"), top_), nullptr);
  engine::Runtime::Get().Step(0.1);
  engine::Runtime::Get().Step(0.1);
  EXPECT_EQ(Entries(), 11);
  engine::Runtime::Get().Step(0.2);
  EXPECT_EQ(Entries(), 11);
  engine::Runtime::Get().Step(0.3);
  EXPECT_EQ(Entries(), 13);
  // Another kind replaces the list, the one being filled included.
  Album::Instance->_BtnGear();
  engine::Runtime::Get().Step(0.1);
  EXPECT_EQ(Entries(), 3);
}

}  // namespace
}  // namespace moxa::test
