// moxa-pack's news step: sources written as workbooks that the game's reader takes back as
// they were written, and the news the build made from content/news.
#include "core/json.h"
#include "engine/files.h"
#include "tests/support/paths.h"
#include "tests/support/runtime_fixture.h"
#include "tools/news.h"
#include "tools/packer.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Gives each test a temporary folder of its own and reads workbooks back through JSON::FromXLSX,
// so the checks see what the game's reader sees rather than the raw file.
class NewsBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeTempDir("moxa-news"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  JSONNode Read(const std::filesystem::path& path) { return JSON::FromXLSX(engine::files::Read(path).value_or("")); }
  std::filesystem::path root_;
};

TEST_F(NewsBuildTest, EachSourceBecomesAWorkbookOfItsSheetsAndCells) {
  auto sources = root_ / "sources";
  std::filesystem::create_directories(sources);
  // Holds one cell of each kind: text, number, null, boolean, and the nested list and object that
  // a cell can only hold as text.
  engine::files::WriteAtomic(sources / "server_mail.json", R"({
    "tbl_server_mail": [["key", "playtime", "payload"], ["m1", 3600, [{"Currency": "DIA", "Amount": 5}]],
                        ["m2", null, {"a": true}]],
    "loca_title": [["key", "TW", "EN"], ["m1", "標題", "Title"], ["m2", true, 1.5]]
  })");
  engine::files::WriteAtomic(sources / "notes.txt", "not a source");

  auto written = pack::BuildNews(sources, root_ / "out" / "news");
  // The result lists file names without their folder, and notes.txt is passed over without an
  // error.
  EXPECT_EQ(written, std::vector<std::string>{"server_mail.xlsx"});
  JSONNode book = Read(root_ / "out" / "news" / "server_mail.xlsx");
  // Lists and objects come back as their JSON text, and 3600 comes back as 3600.0. Comparing dumps
  // rather than values makes that number form part of the check.
  EXPECT_EQ(book.dump(), JSONNode::parse(R"({
    "tbl_server_mail": [["key", "playtime", "payload"], ["m1", 3600.0, "[{\"Currency\":\"DIA\",\"Amount\":5}]"],
                        ["m2", null, "{\"a\":true}"]],
    "loca_title": [["key", "TW", "EN"], ["m1", "標題", "Title"], ["m2", true, 1.5]]
  })")
                             .dump());
  EXPECT_FALSE(std::filesystem::exists(root_ / "out" / "news" / "notes.xlsx"));
}

TEST_F(NewsBuildTest, ABadSourceIsRefusedByNameAndLeavesNoWorkbook) {
  struct Case {
    const char* what;
    const char* source;
  } cases[] = {
      {"not JSON", "{"},
      {"not an object of sheets", R"([["key"]])"},
      {"a sheet that is no list of rows", R"({"tbl_notice_EN": {"id": 1}})"},
      {"a row that is no list of cells", R"({"tbl_notice_EN": [["id"], 1]})"},
      {"a sheet name a workbook cannot hold", R"({"a/b": [["id"]]})"},
  };
  // Every case uses the same source name, so the folder is emptied first and the error must name
  // notice.json whatever the fault is.
  for (const auto& c : cases) {
    auto sources = root_ / "bad";
    std::filesystem::remove_all(sources);
    std::filesystem::create_directories(sources);
    engine::files::WriteAtomic(sources / "notice.json", c.source);
    try {
      pack::BuildNews(sources, root_ / "out");
      ADD_FAILURE() << c.what << " was taken";
    } catch (const pack::PackError& e) {
      EXPECT_NE(std::string(e.what()).find("notice.json"), std::string::npos) << c.what << ": " << e.what();
    }
    // is_empty throws when the path does not exist, so this also needs BuildNews to have made the
    // output folder before it refuses. The folder is kept between cases, so a workbook left by one
    // also fails the later ones.
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "out")) << c.what;
  }
}

// The news the reference server hands out, as the build wrote it from content/news.
TEST(BuiltNews, ServerMailsAndNoticesInBothLanguages) {
  JSONNode mails = JSON::FromXLSX(engine::files::Read(BinaryDir() / "news" / "server_mail.xlsx").value_or(""));
  ASSERT_TRUE(mails.contains("tbl_server_mail"));
  const JSONNode& rows = mails["tbl_server_mail"];
  ASSERT_GE(rows.size(), 4u) << "a header and three or more mails";
  // Pins the column order that the indexes below rely on: 0 is the key, 1 and 2 the numbers, 3 and
  // 4 the times.
  EXPECT_EQ(rows[0].dump(), R"(["key","playtime","ttl","start_time","end_time","payload"])");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_TRUE(rows[r][0].is_string() && rows[r][3].is_string() && rows[r][4].is_string()) << rows[r].dump();
    EXPECT_TRUE(rows[r][1].is_number() && rows[r][2].is_number()) << rows[r].dump();
    // Each mail needs a row with its key in both text sheets, and that row must have text in both
    // language columns, 1 and 2.
    for (const char* sheet : {"loca_title", "loca_content"}) {
      bool found = false;
      for (const auto& text : mails[sheet])
        found = found || (text[0] == rows[r][0] && text[1].is_string() && text[2].is_string());
      EXPECT_TRUE(found) << sheet << " has no texts of " << rows[r][0];
    }
  }
  JSONNode notices = JSON::FromXLSX(engine::files::Read(BinaryDir() / "news" / "notice.xlsx").value_or(""));
  for (const char* sheet : {"tbl_notice_TW", "tbl_notice_EN"}) {
    ASSERT_TRUE(notices.contains(sheet)) << sheet;
    EXPECT_EQ(notices[sheet][0].dump(), R"(["id","image","url","start_time","end_time"])") << sheet;
    // Three rows are the header and at least two notices.
    EXPECT_GE(notices[sheet].size(), 3u) << sheet;
  }
}

}  // namespace
}  // namespace moxa::test
