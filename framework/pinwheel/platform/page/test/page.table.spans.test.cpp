// Cells' spans read as HTML reads them before the engine builds its tables
// (layout/table/spans.h): the values written into the parse, and pages whose
// spans the engine would read as 0, negative or past every bound laid out
// box for box as the same pages with the spans HTML reads. Read as the
// engine reads them, a span of 0 placed a cell on the row before the
// table's first, outside the engine's arrays (valgrind saw the reads;
// the sanitizers cannot look into the system's litehtml).
#include <gtest/gtest.h>

#include <gumbo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

// "colspan,rowspan" of each element carrying either, in document order, as
// the engine reads them (atoi; "-" for none).
std::string SpansAsTheEngineReads(const std::string& html) {
  GumboOutput* output = gumbo_parse(html.c_str());
  std::string spans;
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& e = node->v.element;
    const GumboAttribute* colspan = gumbo_get_attribute(&e.attributes, "colspan");
    const GumboAttribute* rowspan = gumbo_get_attribute(&e.attributes, "rowspan");
    if (colspan || rowspan) {
      if (!spans.empty()) spans += " ";
      spans += colspan ? std::to_string(std::atoi(colspan->value)) : "-";
      spans += "," + (rowspan ? std::to_string(std::atoi(rowspan->value)) : "-");
    }
    for (unsigned i = e.children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
  }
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
      {"CSS cells", std::string(kCellCss) + "<div style='display:table'><div style='display:table-row'>"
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

}  // namespace
