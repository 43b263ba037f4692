// Cells' spans read as HTML reads them before the engine builds its tables
// (layout/table/spans.h): the values written into the parse, and pages whose
// spans the engine would read as 0, negative or past every bound laid out
// box for box as the same pages with the spans HTML reads. Read as the
// engine reads them, a span of 0 placed a cell on the row before the
// table's first, outside the engine's arrays (valgrind saw the reads;
// the sanitizers cannot look into the system's litehtml).
// And the grid the spans build (layout/table/grid.as.html.h): each cell in the place
// HTML's table forming gives it, beside a plain reading of that algorithm
// on many random tables; the columns no cell starts in dropped; a table
// past its bound refused in words before its places are made, and tables
// of cells spanning many columns over empty rows costing what the same
// cells spanning one do.
#include <gtest/gtest.h>

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/shared/layout/table/grid.as.html.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/page.parse.elements.h"

namespace {

// "colspan,rowspan" of each element carrying either, in document order, as
// the engine reads them (atoi; "-" for none).
std::string SpansAsTheEngineReads(const std::string& html) {
  GumboOutput* output = gumbo_parse(html.c_str());
  std::string spans;
  pagetest::ForEachElement(output->root, [&spans](const GumboElement& e) {
    const GumboAttribute* colspan = gumbo_get_attribute(&e.attributes, "colspan");
    const GumboAttribute* rowspan = gumbo_get_attribute(&e.attributes, "rowspan");
    if (!colspan && !rowspan) return;
    if (!spans.empty()) spans += " ";
    spans += colspan ? std::to_string(std::atoi(colspan->value)) : "-";
    spans += "," + (rowspan ? std::to_string(std::atoi(rowspan->value)) : "-");
  });
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return spans;
}

TEST(PageTableSpans, SpansAreWrittenAsHtmlReadsThem) {
  const struct {
    const char* name;
    const char* html;
    const char* spans;
  } cases[] = {
      {"as written", "<table><tr><td colspan=2 rowspan=2>a<tr><td>b</table>", "2,2"},
      {"rowspan 0: the rows left in its group",
       "<table><tr><td rowspan=0>a<tr><td>b<td rowspan=0>c<tr><td>d<tbody><tr><td rowspan=0>e</table>", "-,3 -,2 -,1"},
      {"a rowspan past its group ends there", "<table><tr><td rowspan=5>a<tr><td>b<tbody><tr><td>c</table>", "-,2"},
      {"colspan 0", "<table><tr><td colspan=0>a</table>", "1,-"},
      {"negative", "<table><tr><td colspan=-3 rowspan=-2>a</table>", "1,1"},
      {"no number", "<table><tr><td colspan=x rowspan=' '>a</table>", "1,1"},
      {"leading digits", "<table><tr><td colspan='3px' rowspan=' 2'>a<tr><td>b</table>", "3,2"},
      {"past HTML's bounds", "<table><tr><td colspan=99999999999 rowspan=70000>a</table>", "1000,1"},
      {"header cells too", "<table><thead><tr><th colspan=0 rowspan=0>a<tr><th>b</table>", "1,2"},
      {"a CSS cell spans one",
       "<div style='display:table-cell' colspan=0 rowspan=0>a</div><p colspan=20000000 rowspan=-1>b</p>", "1,1 1,1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpansAsTheEngineReads(c.html), c.spans) << c.name;
}

// Every element's tag and box in document order, one line each.
void Boxes(const litehtml::element::ptr& el, std::vector<std::string>* out) {
  const litehtml::position& p = el->get_position();
  const char* tag = el->get_tagName();
  out->push_back(std::string(tag ? tag : "#") + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                 std::to_string(p.width) + "x" + std::to_string(p.height));
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) Boxes(el->get_child(int(i)), out);
}

TEST(PageTableSpans, PagesLayOutAsWithTheSpansHtmlReads) {
  const char kCellCss[] = "<style>div div div{display:table-cell;border:1px solid}</style>";
  const struct {
    const char* name;
    std::string html;
    std::string as;  // the same page, its spans as HTML reads them
  } cases[] = {
      {"rowspan 0 beside a spanning cell", "<table border=1><tr><td>a<td rowspan=0>b<td rowspan=3>x<tr><td>c</table>",
       "<table border=1><tr><td>a<td rowspan=2>b<td rowspan=3>x<tr><td>c</table>"},
      {"rowspan 0 in the first row", "<table border=1><tr><td rowspan=0>a b c<tr><td>d</table>",
       "<table border=1><tr><td rowspan=2>a b c<tr><td>d</table>"},
      {"colspan 0", "<table border=1><tr><td colspan=0>a<td>b<tr><td>c<td>d</table>",
       "<table border=1><tr><td>a<td>b<tr><td>c<td>d</table>"},
      {"negative spans", "<table border=1><tr><td colspan=-4 rowspan=-2>a<td>b<tr><td>c<td>d</table>",
       "<table border=1><tr><td>a<td>b<tr><td>c<td>d</table>"},
      {"CSS cells",
       std::string(kCellCss) +
           "<div style='display:table'><div style='display:table-row'>"
           "<div rowspan=0>a</div><div colspan=-4 rowspan=2>q</div></div><div style='display:table-row'>"
           "<div colspan=0>b</div></div></div>",
       std::string(kCellCss) + "<div style='display:table'><div style='display:table-row'><div>a</div><div>q</div>"
                               "</div><div style='display:table-row'><div>b</div></div></div>"},
  };
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  for (const auto& c : cases) {
    for (const int width : {320, 980}) {
      std::vector<std::string> boxes[2];
      for (int k = 0; k < 2; ++k) {
        page::WebPage web(pagetest::TheStylesheet(), &fonts, width, 400);
        std::string reason;
        ASSERT_TRUE(web.Load(k == 0 ? c.html : c.as, "http://127.0.0.1/a/page.html", &reason)) << reason;
        Boxes(web.Root(), &boxes[k]);
      }
      EXPECT_EQ(boxes[0], boxes[1]) << c.name << " at " << width;
    }
  }
}

const char kAddress[] = "http://127.0.0.1/a/page.html";

// The first table under `el` (document order), or null.
litehtml::element::ptr FirstTable(const litehtml::element::ptr& el) {
  if (el->get_display() == litehtml::display_table) return el;
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
    if (litehtml::element::ptr table = FirstTable(el->get_child(int(i)))) return table;
  return nullptr;
}

std::string TextOf(const litehtml::element::ptr& el) {
  litehtml::tstring text;
  el->get_text(text);
  return text;
}

// A cell of a grid: its text, first column and row, and spans.
struct GridCell {
  std::string text;
  int column, row, colspan, rowspan;
  bool operator==(const GridCell& o) const {
    return text == o.text && column == o.column && row == o.row && colspan == o.colspan && rowspan == o.rowspan;
  }
};

std::ostream& operator<<(std::ostream& out, const GridCell& c) {
  return out << c.text << "@" << c.column << "," << c.row << " " << c.colspan << "x" << c.rowspan;
}

// The grid the page's first table is given: its cells in row order, and
// each row's places, a place showing the text of the cell that takes it,
// '.' for none and '*' for more than one.
struct Grid {
  std::vector<GridCell> cells;
  std::vector<std::string> rows;
};

Grid GridOf(const std::string& html, page::PageFonts* fonts) {
  page::WebPage web(pagetest::TheStylesheet(), fonts, 980, 400);
  std::string reason;
  EXPECT_TRUE(web.Load(html, kAddress, &reason)) << reason;
  Grid grid;
  const litehtml::element::ptr table = web.Root() ? FirstTable(web.Root()) : nullptr;
  if (!table) {
    ADD_FAILURE() << "no table in " << html;
    return grid;
  }
  litehtml::table_grid g;
  EXPECT_TRUE(page::PlaceTableCells(table, &g));
  grid.rows.assign(size_t(g.rows_count()), std::string(size_t(g.cols_count()), '.'));
  for (int row = 0; row < g.rows_count(); ++row) {
    for (int column = 0; column < g.cols_count(); ++column) {
      const litehtml::table_cell* cell = g.cell(column, row);
      if (!cell->el) continue;
      const std::string text = TextOf(cell->el);
      grid.cells.push_back({text, column, row, cell->colspan, cell->rowspan});
      for (int r = row; r < std::min(row + cell->rowspan, g.rows_count()); ++r) {
        for (int c = column; c < column + cell->colspan; ++c) {
          char& place = grid.rows[size_t(r)][size_t(c)];
          place = place == '.' ? text.empty() ? '?' : text[0] : '*';
        }
      }
    }
  }
  return grid;
}

TEST(PageTableGrid, CellsTakeThePlacesHtmlGivesThem) {
  const char kCss[] = "<style>.t{display:table}.r{display:table-row}.c{display:table-cell}</style>";
  const struct {
    const char* name;
    std::string html;
    std::vector<std::string> rows;
  } cases[] = {
      {"a block of three by three, then cells after it",
       "<table><tr><td colspan=3 rowspan=3>A<td>b<tr><td>c<tr><td>d<tr><td>e<td>f<td>g<td>h</table>",
       {"AAAb", "AAAc", "AAAd", "efgh"}},
      {"a block in the middle",
       "<table><tr><td>a<td colspan=2 rowspan=2>B<td>c<tr><td>d<td>e<tr><td>f<td>g<td>h<td>i</table>",
       {"aBBc", "dBBe", "fghi"}},
      {"rows spanned side by side",
       "<table><tr><td rowspan=2>A<td rowspan=3>B<td>c<tr><td>d<tr><td>e<td>f</table>",
       {"ABc", "ABd", "eBf"}},
      {"rowspan 0 grows to its group's end",
       "<table><tr><td rowspan=0>A<td>b<tr><td>c<tbody><tr><td>d<td>e</table>",
       {"Ab", "Ac", "de"}},
      {"a span crossing one from above",
       "<table><tr><td>a<td rowspan=2>B<tr><td colspan=2>c<td>d</table>",
       {"aB.", "c*d"}},
      // A browser gives a column in which no cell starts no width.
      {"columns no cell starts in",
       "<table><tr><td colspan=1000>A<td colspan=3>B<tr><td>c<tr><tr><td colspan=7>d</table>",
       {"AB", "c.", "..", "d."}},
      {"a span ending past the rest",
       "<table><tr><td>a<td colspan=5>B<tr><td colspan=2>c<td>d</table>",
       {"aBB", "ccd"}},
      {"CSS cells span one",
       std::string(kCss) + "<div class=t><div class=r><div class=c colspan=3 rowspan=2>A</div><div class=c>b</div>"
                           "</div><div class=r><div class=c>c</div></div></div>",
       {"Ab", "c."}},
  };
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  for (const auto& c : cases) EXPECT_EQ(GridOf(c.html, &fonts).rows, c.rows) << c.name;
}

// HTML's table forming read plainly: a grid of slots, each cell in the
// first free slot of its row from where the last ended, taking the slots
// it spans; then the columns in which no cell starts dropped.
std::vector<GridCell> FormedPlainly(const std::vector<std::vector<std::pair<int, int>>>& rows,
                                    const std::vector<std::vector<std::string>>& texts) {
  std::map<std::pair<int, int>, bool> taken;  // (column, row)
  struct At {
    std::string text;
    int column, row, colspan, rowspan;
  };
  std::vector<At> at;
  std::set<int> starts;
  const int row_count = int(rows.size());
  for (int y = 0; y < row_count; ++y) {
    int x = 0;
    for (size_t k = 0; k < rows[size_t(y)].size(); ++k) {
      while (taken.count({x, y})) ++x;
      auto [colspan, rowspan] = rows[size_t(y)][k];
      if (rowspan == 0) rowspan = row_count - y;
      rowspan = std::min(rowspan, row_count - y);
      for (int c = x; c < x + colspan; ++c)
        for (int r = y; r < y + rowspan; ++r) taken[{c, r}] = true;
      at.push_back({texts[size_t(y)][k], x, y, colspan, rowspan});
      starts.insert(x);
      x += colspan;
    }
  }
  const std::vector<int> kept(starts.begin(), starts.end());
  const auto index = [&](int x) { return int(std::lower_bound(kept.begin(), kept.end(), x) - kept.begin()); };
  std::vector<GridCell> cells;
  for (const At& a : at) {
    cells.push_back({a.text, index(a.column), a.row, index(a.column + a.colspan) - index(a.column), a.rowspan});
  }
  // In the order the grid is read: by row, then column.
  std::stable_sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return cells;
}

TEST(PageTableGrid, CellsArePlacedAsHtmlsTableFormingPlacesThemOnRandomTables) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 150; ++trial) {
    const int row_count = 1 + int(random() % 6);
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(row_count));
    std::vector<std::vector<std::string>> texts(static_cast<size_t>(row_count));
    std::string html = "<table>";
    int n = 0;
    for (int y = 0; y < row_count; ++y) {
      html += "<tr>";
      const int cells = int(random() % 5);
      for (int k = 0; k < cells; ++k) {
        // Mostly one, sometimes wide or tall, now and then 0 (to the end).
        const int colspan = random() % 3 ? 1 : 1 + int(random() % 4);
        const int rowspan = random() % 3 ? 1 : int(random() % 4);
        const std::string text = "c" + std::to_string(n++);
        rows[size_t(y)].push_back({colspan, rowspan});
        texts[size_t(y)].push_back(text);
        html += "<td colspan=" + std::to_string(colspan) + " rowspan=" + std::to_string(rowspan) + ">" + text;
      }
    }
    html += "</table>";
    if (n == 0) continue;
    EXPECT_EQ(GridOf(html, &fonts).cells, FormedPlainly(rows, texts)) << html;
  }
}

// A table of one row of `cells` cells, each spanning `colspan` columns,
// and `empty` empty rows after it.
std::string WideOverEmptyRows(int cells, int colspan, int empty) {
  std::string html = "<!DOCTYPE html><body><table><tr>";
  for (int i = 0; i < cells; ++i) html += "<td colspan=" + std::to_string(colspan) + ">x";
  for (int i = 0; i < empty; ++i) html += "<tr>";
  return html + "</table>";
}

double LeastSeconds(const std::function<double()>& run) {
  double least = 1e9;
  for (int i = 0; i < 3; ++i) least = std::min(least, run());
  return least;
}

// This thread's CPU seconds to load the page, and whether it loaded, with
// the reason it was refused.
double LoadSeconds(const std::string& html, page::PageFonts* fonts, bool* loaded, std::string* reason) {
  const double start = ThreadCpuSeconds();
  page::WebPage web(pagetest::TheStylesheet(), fonts, pagetest::kWidth, pagetest::kViewHeight);
  *loaded = web.LoadInView(html, kAddress, pagetest::kWidth, pagetest::kViewHeight, reason);
  return ThreadCpuSeconds() - start;
}

TEST(PageTableGrid, TablesPastTheirBoundAreRefusedInWords) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  // 500 cells in a row, and rows to make the bound's places: laid out.
  const int columns = 500, rows = int(page::kMaxTableCells / columns);
  bool loaded = false;
  std::string reason;
  LoadSeconds(WideOverEmptyRows(columns, 1, rows - 1), &fonts, &loaded, &reason);
  EXPECT_TRUE(loaded) << reason;
  // Past it: by a row; by cells spanning down the rows of another's
  // columns; in a CSS table; in two tables that are within it each.
  std::string spanning = "<table><tr><td rowspan=0>a";
  for (int i = 1; i < rows + 1; ++i) spanning += "<tr>";
  spanning += "<tr>";
  for (int i = 0; i < columns; ++i) spanning += "<td>x";
  std::string css = "<style>i{display:table-row}b{display:table-cell}</style><div style=display:table><i>";
  for (int i = 0; i < columns; ++i) css += "<b>x</b>";
  css += "</i>";
  for (int i = 0; i < rows; ++i) css += "<i></i>";
  const std::string half = WideOverEmptyRows(columns, 1, rows / 2);
  for (const std::string& past : {WideOverEmptyRows(columns, 1, rows), spanning, css, half + half}) {
    loaded = true;
    reason.clear();
    LoadSeconds(past, &fonts, &loaded, &reason);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(reason, "the page's tables would hold more than " + std::to_string(page::kMaxTableCells) + " cells");
  }
}

TEST(PageTableGrid, TablesPastTheBoundAreRefusedAtTheCostOfTheirElements) {
  // Cells spanning a thousand columns each over empty rows: the page's
  // elements are read and styled, no place made. Beside the same elements
  // as paragraphs, which are laid out too.
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  const std::string past = WideOverEmptyRows(600, 1000, 600);
  std::string paragraphs = "<!DOCTYPE html><body>";
  for (int i = 0; i < 600; ++i) paragraphs += "<p>x</p><div></div>";
  bool loaded = false;
  std::string reason;
  const double refused = LeastSeconds([&] { return LoadSeconds(past, &fonts, &loaded, &reason); });
  EXPECT_FALSE(loaded);
  const double plain = LeastSeconds([&] { return LoadSeconds(paragraphs, &fonts, &loaded, &reason); });
  EXPECT_TRUE(loaded) << reason;
  EXPECT_LT(refused, 2 * plain) << refused << " s refused beside " << plain << " s for paragraphs";
}

TEST(PageTableGrid, CellsSpanningManyColumnsOverEmptyRowsCostWhatCellsSpanningOneDo) {
  // The columns no cell starts in are dropped: 20 cells spanning 1,000
  // columns over 300 empty rows made 6,000,000 places; they make 6,020
  // places, as the same cells spanning one column do.
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  bool loaded = false;
  std::string reason;
  const double one = LeastSeconds([&] { return LoadSeconds(WideOverEmptyRows(20, 1, 300), &fonts, &loaded, &reason); });
  EXPECT_TRUE(loaded) << reason;
  const double wide =
      LeastSeconds([&] { return LoadSeconds(WideOverEmptyRows(20, 1000, 300), &fonts, &loaded, &reason); });
  EXPECT_TRUE(loaded) << reason;
  EXPECT_LT(wide, 2 * one) << wide << " s spanning 1,000 columns beside " << one << " s spanning one";
}

}  // namespace
