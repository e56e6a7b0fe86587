// The text family: translations in both languages, key markers, value placeholders,
// countdowns with and without words, and rarity gradients.
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Checks the texts GameData prepares for display: translations, bracketed markers, level-dependent
// skill values, countdowns and rarity colours. Span builds the time values for the countdown
// cases. The fixture defines small language and skill tables in Lua, and the current language is a
// global setting, which the tests switch between calls. Markers and countdown words are looked up
// in the same language table as direct translations, so a change to that lookup affects all three.
TimeSpan Span(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds) {
  // Folds each unit into the next: 1 day, 2 hours, 3 minutes and 4 seconds make 93784 seconds,
  // then ticks. A negative part simply subtracts.
  return TimeSpan{(((days * 24 + hours) * 60 + minutes) * 60 + seconds) * TimeSpan::kTicksPerSecond};
}

class TextsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // The odd cells are intended: a curly apostrophe, surrounding blanks, a base value of 0, a
    // step of 0 and a value that is not a number each serve one of the cases below.
    Define(R"(
      loca_system = {
        days = { TW = "天", EN = "d" }, hours = { TW = "時", EN = "h" },
        minutes = { TW = "分", EN = "m" }, seconds = { TW = "秒", EN = "s" },
        dont = { TW = "不要", EN = "Don’t stop" }, friend_gift = { TW = "好友禮物", EN = "Friend gift" },
        spaced = { TW = "  空白  ", EN = "x" },
      }
      loca_hero_name = { hero_1 = { TW = " 劍士 ", EN = "Squire" } }
      tbl_skill = {
        s1 = { value1 = 10, value1_up = 2.5, value2 = 0, value2_up = 1, value3 = 4, value3_up = 0 },
        s2 = { value1 = "abc", value1_up = 1 },
      }
    )");
  }
};

TEST_F(TextsTest, TranslationsInTheCurrentLanguage) {
  EXPECT_EQ(GameData::GetTrans("dont", "loca_system"), "不要");
  // Blanks are trimmed from the key as well as from the translation.
  EXPECT_EQ(GameData::GetTrans(" spaced ", "loca_system"), "空白");
  Global::State().Lang = "EN";
  // The table holds a curly apostrophe; the returned text has the plain one.
  EXPECT_EQ(GameData::GetTrans("dont", "loca_system"), "Don't stop");
  EXPECT_EQ(GameData::GetHeroName("hero_1"), "Squire");
  Global::State().Lang = "TW";
  EXPECT_EQ(GameData::GetHeroName("hero_1"), "劍士");
  EXPECT_EQ(GameData::GetHeroName("hero_9"), "");

  LogCapture log;
  EXPECT_EQ(GameData::GetTrans("", "loca_system"), "");
  // An empty key is reported twice: as information by the table lookup and as a warning by the
  // translation.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "GetTableKeyValue 參數不可為 null"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "找不翻譯字串:"));
  log.Clear();
  EXPECT_EQ(GameData::GetTrans("nothing", "loca_system"), "");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "找不翻譯字串: nothing (可以忽略此警告)"));
  EXPECT_EQ(GameData::GetTrans("dont", "loca_none"), "");
  // A missing table is an error, while a missing key in an existing table gives only the warning
  // that may be ignored.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到資料： table:loca_none"));
}

TEST_F(TextsTest, KeyMarkers) {
  Global::State().Lang = "EN";
  EXPECT_EQ(GameData::ReplaceLang(std::string("[[[friend_gift]]] and [[[friend_gift]]]")),
            "Friend gift and Friend gift");
  // An unknown key is replaced by nothing, so its marker disappears and the text around it stays.
  EXPECT_EQ(GameData::ReplaceLang(std::string("[[[friend_gift]]]: [[[nope]]].")), "Friend gift: .");
  EXPECT_EQ(GameData::ReplaceLang(std::string("plain [[text]]")), "plain [[text]]");
  EXPECT_EQ(GameData::ReplaceLang(std::string()), "");
  // No text stays no text and is not turned into "".
  EXPECT_EQ(GameData::ReplaceLang(std::nullopt), std::nullopt);
}

TEST_F(TextsTest, ValuePlaceholders) {
  const std::string desc = "A [[[value1]]] B [[[value2]]] C [[[value3]]]";
  // At level 3 value1 is 10 + 2.5 * 2 = 15, and value3 with a step of 0 stays 4. The base of
  // value2 is 0, so its marker is kept even though its step would give 2.
  EXPECT_EQ(GameData::GetMultipleDesc("tbl_skill", desc, "s1", 3), "A 15 B [[[value2]]] C 4");
  // Level 1 adds no step, so value1 shows its base of 10.
  EXPECT_EQ(GameData::GetMultipleDesc("tbl_skill", desc, "s1", 1), "A 10 B [[[value2]]] C 4");
  LogCapture log;
  // A cell that is no number counts as 0 and keeps its marker; so do missing cells.
  EXPECT_EQ(GameData::GetMultipleDesc("tbl_skill", desc, "s2", 2), desc);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "abc"));
  EXPECT_EQ(GameData::GetMultipleDesc("tbl_skill", desc, "s9", 2), desc);
}

TEST_F(TextsTest, CountdownTexts) {
  struct Case {
    TimeSpan t;
    // Asks for the seconds part; the next flag puts translated unit words in place of the colons.
    bool seconds;
    bool words;
    const char* want;
  };
  // Without the seconds flag, 5:07 shows only its minutes, but 59 seconds still appear as 00:59
  // and exactly zero as 00. Leading zero units are dropped while a zero inside stays, as in
  // 01:00:30. Days may grow past two digits, and a negative time reads as zero.
  const std::vector<Case> cases = {
      {Span(0, 0, 0, 59), false, false, "00:59"},
      {Span(0, 0, 5, 7), false, false, "05"},
      {Span(0, 0, 0, 0), false, false, "00"},
      {Span(1, 0, 30, 0), false, false, "01:00:30"},
      {Span(1, 2, 3, 4), true, false, "01:02:03:04"},
      {Span(0, 1, 2, 3), true, false, "01:02:03"},
      {Span(0, 1, 2, 3), false, false, "01:02"},
      {Span(120, 0, 0, 0), false, false, "120:00:00"},
      {Span(0, 0, -5, 0), true, false, "00:00"},
      // With words nothing is cut.
      {Span(1, 2, 3, 4), true, true, "01d02h03m04s"},
      {Span(0, 0, 5, 7), false, true, "05m"},
  };
  Global::State().Lang = "EN";
  for (const Case& c : cases) EXPECT_EQ(GameData::GetCountDownString(c.t, c.seconds, c.words), c.want) << c.want;
  Global::State().Lang = "TW";
  // The unit words follow the current language, and the zero days are left out.
  EXPECT_EQ(GameData::GetCountDownString(Span(0, 3, 4, 0), false, true), "03時04分");
}

TEST_F(TextsTest, RarityGradients) {
  auto* holder = engine::GameObject::Create("Global");
  // The gradients live on this component, so it has to exist before the first call. Only three are
  // set, which is enough to tell the cases apart.
  auto* global = holder->AddComponent<Global>();
  global->SSS = {"grad_sss", "colorgradient"};
  global->SS = {"grad_ss", "colorgradient"};
  global->C = {"grad_c", "colorgradient"};
  auto* text = engine::GameObject::Create("Label")->AddComponent<engine::ui::Text>();
  GameData::SetTextRairtyGradient(text, "SSS");
  EXPECT_EQ(text->colorGradientPreset.name, "grad_sss");
  // The digit after the letters is ignored, so SS5 takes the SS gradient.
  GameData::SetTextRairtyGradient(text, "SS5");
  EXPECT_EQ(text->colorGradientPreset.name, "grad_ss");
  GameData::SetTextRairtyGradient(text, "C3");
  EXPECT_EQ(text->colorGradientPreset.name, "grad_c");
  // An unknown letter, an empty rarity and digits alone leave the label as it was, which is still
  // the gradient set by C3.
  for (const char* unchanged : {"X1", "", "12"}) {
    GameData::SetTextRairtyGradient(text, unchanged);
    EXPECT_EQ(text->colorGradientPreset.name, "grad_c") << unchanged;
  }
  // A missing label must be tolerated; the test passes if the call returns.
  GameData::SetTextRairtyGradient(nullptr, "SSS");
}

}  // namespace
}  // namespace moxa::test
