// The placeholder formatter, the term store with its sheet import, and the localizer's
// display text, also as the scripts reach it.
#include "core/localizer.h"
#include "core/text_format.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using moxa::FormatArg;
using moxa::FormatArgs;
using moxa::FormatError;
using moxa::LocalizationTerms;
using moxa::Localizer;
namespace TextFormat = moxa::TextFormat;

// One formatter call. The failing cases leave want null, since they expect an exception and do not
// read it.
struct FormatCase {
  const char* text;
  FormatArgs args;
  const char* want;
};

TEST(TextFormatTest, PlaceholdersAndNumberFormats) {
  // The part after the colon picks the format and a number after the comma pads to a width, on the
  // right when it is negative. In "{0:0,}K" the trailing comma divides by a thousand, so 12345
  // becomes 12.345 and prints as 12K. The percent sign multiplies by a hundred, so 0.125 prints as
  // 12.5%. A value that rounds to zero loses its minus sign: -0.4 gives "0".
  const std::vector<FormatCase> cases = {
      {"plain", {}, "plain"},
      {"{0} / {1}", {3, 10}, "3 / 10"},
      {"{1}{0}{1}", {"a", "b"}, "bab"},
      {"{{0}} {0}", {7}, "{0} 7"},
      {"{0}", {2.5}, "2.5"},
      {"{0}", {5.0}, "5"},
      {"{0}", {nullptr}, ""},
      {"{0}", {true}, "True"},
      // "0." rounds to a whole number, halves away from zero.
      {"{0:0.} / {1:0.}", {2.5, 10}, "3 / 10"},
      {"{0:0.}", {0.4}, "0"},
      {"{0:0.}", {-2.5}, "-3"},
      {"{0:0.}", {-0.4}, "0"},
      {"{0:0.#}", {12.0}, "12"},
      {"{0:0.#}", {999.96}, "1000"},
      {"{0:0.#}", {1.25}, "1.3"},
      {"{0:0.00}{1}", {1.5, "A"}, "1.50A"},
      {"{0:0.00}", {999.999}, "1000.00"},
      {"{0:00}", {7}, "07"},
      {"{0:00}", {123}, "123"},
      {"{0:#,0}", {1234567}, "1,234,567"},
      {"{0:0.0%}", {0.125}, "12.5%"},
      {"{0:0,}K", {12345}, "12K"},
      {"{0:'x'0}", {4}, "x4"},
      // N groups the whole part; N0 rounds to a whole number.
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{0:N0}", {1234.5}, "1,235"},
      {"{0:N0}", {-1234.5}, "-1,235"},
      {"{0:N}", {1234.5}, "1,234.50"},
      {"{0:N2}", {0.005}, "0.01"},
      {"{0:N0}", {999}, "999"},
      {"{0:F1}", {2.25}, "2.3"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:D2}", {5}, "05"},
      {"{0:D3}", {-5}, "-005"},
      {"{0:D2}", {12.0}, "12"},
      {"{0:N0}", {"text"}, "text"},
      {"[{0,4}]", {7}, "[   7]"},
      {"[{0,-4}]", {7}, "[7   ]"},
      {"{0:0.}", {std::numeric_limits<double>::infinity()}, "Infinity"},
  };
  // A FormatError is caught per case, so one refused text is reported with its message and the
  // remaining cases still run.
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(TextFormat::Format(c.text, c.args), c.want) << c.text;
    } catch (const FormatError& e) {
      ADD_FAILURE() << c.text << ": " << e.what();
    }
  }
}

TEST(TextFormatTest, MalformedTextsAndMissingArgumentsFail) {
  // These cover an index past the arguments, an unclosed and a stray brace, an index that is no
  // number, an unknown format letter, and an oversized width and index. D2 refuses 2.5 but takes
  // 12.0 in the test above, because only a whole value fits it.
  const std::vector<FormatCase> cases = {
      {"{0}", {}, nullptr},           {"{1}", {1}, nullptr},       {"open {0", {1}, nullptr},
      {"stray } brace", {}, nullptr}, {"{x}", {1}, nullptr},       {"{0:D2}", {2.5}, nullptr},
      {"{0:Q}", {1}, nullptr},        {"{0,99999}", {1}, nullptr}, {"{9999999}", {1}, nullptr},
  };
  for (const auto& c : cases) EXPECT_THROW(TextFormat::Format(c.text, c.args), FormatError) << c.text;
}

// The terms live in one shared store, so it is emptied before and after a test. A term left behind
// could translate a key that another test expects to get back as it is.
class LocalizerTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    LocalizationTerms::Instance().Clear();
  }
  void TearDown() override {
    LocalizationTerms::Instance().Clear();
    LuaTest::TearDown();
  }
  // Declared before installed_, which holds its address. Members are destroyed in reverse order,
  // so installed_ goes first, while the source still exists.
  moxa::test::MemoryAssetSource archives_;
  moxa::test::ScopedAssetSource installed_{&archives_};
};

TEST_F(LocalizerTest, SheetImportMergesTermsPerLanguage) {
  auto& terms = LocalizationTerms::Instance();
  ASSERT_TRUE(
      terms.ImportCsv("Key,Type,Desc,EN,TW\r\n"
                      "Confirm,Text,,OK,確定\r\n"
                      "Quote,Text,,\"say \"\"hi\"\", then\nleave\",\r\n"
                      ",Text,,orphan,\r\n"));
  // The sheet above uses CRLF line ends and a quoted cell holding a comma, a line break and
  // doubled quotes, each pair of which stands for one quote character.
  terms.SetCurrentLanguage("EN");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "OK");
  EXPECT_EQ(terms.GetTranslation("Quote"), "say \"hi\", then\nleave");
  // The row with "orphan" has no key and is dropped, so nothing can be found under the empty key.
  EXPECT_EQ(terms.GetTranslation(""), std::nullopt);
  // Header cells are column names and do not become terms.
  EXPECT_EQ(terms.GetTranslation("Type"), std::nullopt);
  terms.SetCurrentLanguage("TW");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "確定");
  EXPECT_EQ(terms.GetTranslation("Quote"), std::nullopt);  // an empty cell is no translation

  // A second sheet updates known terms, adds new ones and may bring a language.
  ASSERT_TRUE(terms.ImportCsv("Key,EN,JA\nConfirm,Yes,はい\nCancel,Cancel,\n"));
  terms.SetCurrentLanguage("EN");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "Yes");
  EXPECT_EQ(terms.GetTranslation("Cancel"), "Cancel");
  // The second sheet has no TW column, so the TW text from the first must stay although the EN
  // text of the same term was replaced.
  terms.SetCurrentLanguage("TW");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "確定");
  terms.SetCurrentLanguage("JA");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "はい");
  // Both imports were merged into one source; a second source would mean that sheets are stacked.
  ASSERT_EQ(terms.sources().size(), 1u);

  std::string why;
  // Without a Key column the rows cannot be assigned to terms. The reason written to why has to
  // name that column.
  EXPECT_FALSE(terms.ImportCsv("EN,TW\nConfirm,x\n", &why));
  EXPECT_NE(why.find("Key"), std::string::npos);
  // The header is well formed and only the quote in the row is left open, so the sheet has to be
  // parsed to its end before a term may change.
  EXPECT_FALSE(terms.ImportCsv("Key,EN\nConfirm,\"broken\n", &why));
  terms.SetCurrentLanguage("EN");
  EXPECT_EQ(terms.GetTranslation("Confirm"), "Yes");  // refused sheets change nothing
}

TEST_F(LocalizerTest, DisplayTextFallsBackToKeyAndToUnformattedText) {
  auto& terms = LocalizationTerms::Instance();
  ASSERT_TRUE(terms.ImportCsv("Key,EN\nProgress,{0:0.} / {1:0.}\nBroken,Level {1}\n"));
  terms.SetCurrentLanguage("EN");
  // Capturing starts before the lookups, so the counts below separate a missing term, which logs
  // no error, from a failed format, which logs one.
  engine::LogCapture log;
  EXPECT_EQ(Localizer::GetLocalizedString(std::nullopt), "");
  // An unknown key is its own display text.
  EXPECT_EQ(Localizer::GetLocalizedString("No such term"), "No such term");
  EXPECT_EQ(Localizer::GetLocalizedString("Progress", {2.6, 10}), "3 / 10");
  // The fallback key is formatted like a translation, so a text without a term can still carry
  // arguments.
  EXPECT_EQ(Localizer::GetLocalizedString("Untranslated {0}", {3}), "Untranslated 3");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  // "{1}" needs a second argument and only one is given. The error is logged and the raw text
  // shown, so the caller sees no exception.
  EXPECT_EQ(Localizer::GetLocalizedString("Broken", {3}), "Level {1}");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(LocalizerTest, ImportReadsTheTextAssetAndLogsAMissingOne) {
  archives_.PutText("base", "terms", "Key,EN\nHello,Hi {0}\n");
  archives_.PutText("base", "bad", "Key,EN\nHello,\"open\n");
  engine::LogCapture log;
  EXPECT_TRUE(Localizer::Import("terms"));
  LocalizationTerms::Instance().SetCurrentLanguage("EN");
  EXPECT_EQ(Localizer::GetLocalizedString("Hello", {"you"}), "Hi you");
  EXPECT_FALSE(Localizer::Import("missing")) << "a missing sheet is a failure the caller sees";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unable to import localization from missing"));
  EXPECT_FALSE(Localizer::Import("bad"));
  // The refused sheet also had a Hello row, yet the text from the first import is still in place.
  EXPECT_EQ(Localizer::GetLocalizedString("Hello", {"you"}), "Hi you");
}

// The inactive and the disabled text come before the shown one under root, so a search that stops
// at the first Text component would write to the wrong label.
TEST_F(LocalizerTest, AttachWritesTheFirstActiveEnabledText) {
  auto* root = engine::GameObject::Create("Label");
  auto* hidden = engine::GameObject::Create("Hidden", root);
  hidden->AddComponent<engine::ui::Text>();
  hidden->SetActive(false);
  auto* off = engine::GameObject::Create("Off", root);
  off->AddComponent<engine::ui::Text>()->SetEnabled(false);
  auto* shown = engine::GameObject::Create("Shown", root);
  auto* text = shown->AddComponent<engine::ui::Text>();
  // The store is empty here, so the key itself is formatted: N0 turns 12345 into 12,345.
  Localizer::Attach(root, "Gold {0:N0}", {12345});
  EXPECT_EQ(text->text(), "Gold 12,345");
  EXPECT_EQ(hidden->GetComponent<engine::ui::Text>()->text(), "");
  EXPECT_EQ(off->GetComponent<engine::ui::Text>()->text(), "");
  Localizer::Attach(nullptr, "x");  // nothing to write into
}

TEST_F(LocalizerTest, ScriptsFormatWithArgumentsOneByOneOrAsAnArray) {
  ASSERT_TRUE(LocalizationTerms::Instance().ImportCsv("Key,EN\nLimit,{0}/{1} left\n"));
  LocalizationTerms::Instance().SetCurrentLanguage("EN");
  // A table is spread into arguments, so {1, 3} fills {0} and {1} like two separate values.
  // Without arguments the placeholders stay in the text. A nil key gives an empty string, and a
  // failed import gives false instead of raising an error.
  ExpectSnippets({
      {"return CS.MOXA.Localizer.GetLocalizedString('Limit', 2, 5)", "2/5 left"},
      {"return CS.MOXA.Localizer.GetLocalizedString('Limit', {1, 3})", "1/3 left"},
      {"return CS.MOXA.Localizer.GetLocalizedString('Limit')", "{0}/{1} left"},
      {"return CS.MOXA.Localizer.GetLocalizedString(nil)", ""},
      {"return CS.MOXA.Localizer.GetLocalizedString('{0:0.}', 2.5)", "3"},
      {"return CS.MOXA.Localizer.Import('nowhere')", "false"},
  });
}

}  // namespace
