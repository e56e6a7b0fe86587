#pragma once
// Workbooks for the reader's tests, written by libxlsxwriter and read back as bytes.
#include "engine/files.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <string>

namespace moxa::test {

inline std::string MakeWorkbook(const std::function<void(lxw_workbook*)>& fill) {
  auto dir = MakeTempDir("moxa-workbook");
  auto path = (dir / "book.xlsx").string();
  lxw_workbook* wb = workbook_new(path.c_str());
  fill(wb);
  EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
  auto bytes = engine::files::Read(path).value_or("");
  std::filesystem::remove_all(dir);
  return bytes;
}

}  // namespace moxa::test
