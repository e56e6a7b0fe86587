/*
 * Turns the bytes of a zipped XML workbook into typed cells held in memory. Read opens the
 * package, loads the relationship table, the shared strings and the date styles, and then walks
 * the sheets, because a cell refers to strings and styles by index. Cells are first gathered in a
 * sparse map and copied into a full grid once the sheet's extent is known. Required parts that are
 * absent and data that can't be understood end the whole read with a ReadError, so no partial
 * workbook comes back.
 */
#include "core/xlsx_reader.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <map>
#include <memory>
#include <set>

namespace moxa::xlsx {

namespace {

// Read checks a part's declared size against this before it allocates the buffer.
constexpr std::size_t kMaxPartBytes = 256u * 1024 * 1024;

// Discarding closes the archive without writing anything back.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The archive reads straight from the caller's bytes and doesn't copy them, so they must outlive
// the package.
class Package {
 public:
  explicit Package(std::string_view bytes) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) throw ReadError("the workbook can't be opened");
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
      // An archive takes over its source only when opening succeeds; on failure the source still
      // has to be freed here.
      zip_source_free(src);
      zip_error_fini(&err);
      throw ReadError("the workbook is not a zip package");
    }
    zip_.reset(z);
  }

  bool Has(const std::string& name) const { return zip_name_locate(zip_.get(), name.c_str(), 0) >= 0; }

  std::string Read(const std::string& name) const {
    zip_stat_t st;
    if (zip_stat(zip_.get(), name.c_str(), 0, &st) != 0) throw ReadError("the workbook lacks " + name);
    if (st.size > kMaxPartBytes) throw ReadError("the workbook part " + name + " is too large");
    zip_file_t* f = zip_fopen(zip_.get(), name.c_str(), 0);
    if (!f) throw ReadError("the workbook part " + name + " can't be read");
    std::string out(st.size, '\0');
    zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    // A part that yields fewer bytes than declared is refused rather than padded with zeros.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
      throw ReadError("the workbook part " + name + " is damaged");
    return out;
  }

 private:
  std::unique_ptr<zip_t, ZipCloser> zip_;
};

pugi::xml_document Parse(const std::string& text, const std::string& name) {
  pugi::xml_document doc;
  // Whitespace that is an element's only content is kept, so a cell holding a single blank doesn't
  // turn into an empty string.
  auto res = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!res) throw ReadError("the workbook part " + name + " is not XML: " + res.description());
  return doc;
}

// Element children by local name, whatever prefix the writer used.
std::string_view Local(const char* name) {
  std::string_view n(name);
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

template <typename F>
void EachChild(const pugi::xml_node& node, std::string_view local, F f) {
  for (auto c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) f(c);
}

// Gives a null node when nothing matches. Such a node has no children and no text, so callers can
// chain on an absent element without testing for it.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view local) {
  for (auto c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  return {};
}

// Text of a rich or plain string item: the <t> elements in document order.
std::string StringItem(const pugi::xml_node& si) {
  // Runs are entered recursively, so "ab" split over two runs comes back whole. Other elements are
  // skipped together with any text inside them, such as phonetic hints.
  std::string out;
  for (auto c = si.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    auto n = Local(c.name());
    if (n == "t")
      out += c.text().get();
    else if (n == "r")
      out += StringItem(c);
  }
  return out;
}

// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while a leading slash means the path
// already starts at the package root.
std::string ResolveTarget(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  return "xl/" + target;
}

// Looks for a date or time letter outside quotes, escapes and brackets. "yyyy-mm-dd" matches at
// its first letter; in "[Red]0.00" the d is inside brackets, so that is a plain number.
bool IsDateFormatCode(std::string_view code) {
  bool quoted = false;
  int bracket = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char ch = code[i];
    if (ch == '"')
      quoted = !quoted;
    else if (quoted)
      continue;
    else if (ch == '\\')
      ++i;
    else if (ch == '[')
      ++bracket;
    else if (ch == ']')
      bracket = bracket > 0 ? bracket - 1 : 0;
    else if (bracket == 0) {
      // Setting this bit folds capital letters to small ones.
      char l = static_cast<char>(ch | 0x20);
      if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
    }
  }
  return false;
}

// These ids count as dates by number alone, without a format code to inspect.
bool IsBuiltinDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Which cell style indexes format their number as a date or time.
std::vector<bool> DateStyles(const Package& pkg) {
  std::vector<bool> out;
  if (!pkg.Has("xl/styles.xml")) return out;
  auto doc = Parse(pkg.Read("xl/styles.xml"), "xl/styles.xml");
  auto root = doc.document_element();
  std::set<int> customDates;
  EachChild(Child(root, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
    if (IsDateFormatCode(f.attribute("formatCode").value())) customDates.insert(f.attribute("numFmtId").as_int());
  });
  EachChild(Child(root, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
    int id = xf.attribute("numFmtId").as_int();
    // One entry per xf, in order, because a cell's style attribute is an index into this list.
    out.push_back(IsBuiltinDateFormat(id) || customDates.count(id) > 0);
  });
  return out;
}

// The whole text must be a number: "1.5x" fails even though it starts with one.
bool ParseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

}  // namespace

// Letters are base-26 digits from 1 to 26: in "AB12", A gives 1 and B gives 1 * 26 + 2 = 28, so
// the index is 27. Without a leading letter the result is -1.
int ColumnOf(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + (c - 'A' + 1);
    // Checked inside the loop so a long run of letters can't overflow. "XFD" reaches exactly 16384
    // and is still accepted.
    if (col > 16384) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

Workbook Read(std::string_view bytes) {
  Package pkg(bytes);
  auto wbDoc = Parse(pkg.Read("xl/workbook.xml"), "xl/workbook.xml");

  // Relationship id to part path. The table is optional; without it sheets are found by their
  // position.
  std::map<std::string, std::string> rels;
  if (pkg.Has("xl/_rels/workbook.xml.rels")) {
    auto relDoc = Parse(pkg.Read("xl/_rels/workbook.xml.rels"), "xl/_rels/workbook.xml.rels");
    EachChild(relDoc.document_element(), "Relationship", [&](const pugi::xml_node& r) {
      rels[r.attribute("Id").value()] = ResolveTarget(r.attribute("Target").value());
    });
  }

  std::vector<std::string> shared;
  if (pkg.Has("xl/sharedStrings.xml")) {
    auto ssDoc = Parse(pkg.Read("xl/sharedStrings.xml"), "xl/sharedStrings.xml");
    EachChild(ssDoc.document_element(), "si", [&](const pugi::xml_node& si) { shared.push_back(StringItem(si)); });
  }
  std::vector<bool> dateStyle = DateStyles(pkg);

  Workbook wb;
  int index = 0;
  EachChild(Child(wbDoc.document_element(), "sheets"), "sheet", [&](const pugi::xml_node& s) {
    ++index;
    Sheet sheet;
    sheet.name = s.attribute("name").value();
    std::string rid;
    for (auto a = s.first_attribute(); a; a = a.next_attribute())
      if (Local(a.name()) == "id") rid = a.value();
    // The third sheet with no known relationship is looked up as xl/worksheets/sheet3.xml.
    std::string path = rels.count(rid) ? rels[rid] : "xl/worksheets/sheet" + std::to_string(index) + ".xml";
    auto doc = Parse(pkg.Read(path), path);
    auto data = Child(doc.document_element(), "sheetData");
    // Rows may come in any order or repeat: a repeated row merges into the first, and a repeated
    // filled cell replaces the earlier one.
    std::map<long, std::map<int, Cell>> cells;
    long nextRow = 1;
    int width = 0;
    EachChild(data, "row", [&](const pugi::xml_node& row) {
      // A row without a number follows the one before it. The upper limit also bounds the grid
      // allocated at the end.
      long r = row.attribute("r") ? row.attribute("r").as_llong() : nextRow;
      if (r < 1 || r > 1048576) throw ReadError("sheet " + sheet.name + " has a bad row number");
      nextRow = r + 1;
      int nextCol = 0;
      auto& rowCells = cells[r];
      EachChild(row, "c", [&](const pugi::xml_node& c) {
        // A cell without a reference takes the column after the previous cell.
        int col = c.attribute("r") ? ColumnOf(c.attribute("r").value()) : nextCol;
        if (col < 0) throw ReadError("sheet " + sheet.name + " has a bad cell reference");
        nextCol = col + 1;
        std::string_view t = c.attribute("t").value();
        std::string v = Child(c, "v").text().get();
        Cell cell;
        if (t == "s") {
          // Starts at -1 so that an empty or non-numeric index is refused by the range test.
          int i = -1;
          std::from_chars(v.data(), v.data() + v.size(), i);
          if (i < 0 || static_cast<size_t>(i) >= shared.size())
            throw ReadError("sheet " + sheet.name + " names a missing string");
          cell.kind = Cell::Kind::String;
          cell.text = shared[static_cast<size_t>(i)];
        } else if (t == "inlineStr") {
          cell.kind = Cell::Kind::String;
          cell.text = StringItem(Child(c, "is"));
        } else if (t == "str") {
          cell.kind = Cell::Kind::String;
          cell.text = v;
        } else if (t == "b") {
          cell.kind = Cell::Kind::Boolean;
          cell.boolean = v == "1" || v == "true";
        } else if (t == "e" || t == "d") {
          cell.kind = Cell::Kind::Other;
        } else if (!v.empty()) {
          double num = 0;
          if (!ParseNumber(v, num)) throw ReadError("sheet " + sheet.name + " has a bad number");
          // A missing style attribute reads as 0 and so uses the first style. A date keeps its
          // serial number in the cell although its kind is Other.
          size_t style = c.attribute("s").as_uint();
          bool isDate = style < dateStyle.size() && dateStyle[style];
          cell.kind = isDate ? Cell::Kind::Other : Cell::Kind::Number;
          cell.number = num;
        }
        // Cells with a style but no value don't widen the sheet.
        if (cell.kind != Cell::Kind::None) {
          width = std::max(width, col + 1);
          rowCells[col] = std::move(cell);
        }
      });
    });
    sheet.columnCount = width;
    long last = 0;
    for (auto& [r, row] : cells)
      if (!row.empty()) last = std::max(last, r);
    // Gaps become cells of kind None, and a sheet with no filled cell gets no rows.
    sheet.rows.assign(static_cast<size_t>(last), std::vector<Cell>(static_cast<size_t>(width)));
    for (auto& [r, row] : cells)
      for (auto& [c, cell] : row) sheet.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c)] = std::move(cell);
    wb.sheets.push_back(std::move(sheet));
  });
  return wb;
}

}  // namespace moxa::xlsx
