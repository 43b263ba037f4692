// Pages laid out as a real browser laid them out: each page of the
// reference set (small pages of one construct each, real pages of older
// markup from Debian packages' documentation, and pages a packaged
// generator makes of a packaged source) laid out by the page
// engine at the width the browser used, its pictures read from beside it,
// and every block's border box and the first word of every line compared
// with the boxes the browser gave (reference/boxes/*.json, made by hand
// with reference/make.reference.py). Each page has a tolerance in pixels,
// the largest difference of a box's edge or a word's place it may show,
// and a count of steps: the lines where the offset from the browser
// changes by more than a few pixels from the line before. A text face's
// whole-pixel size moves everything below it a little a line, which the
// largest difference adds up over a long page; one construct laid out
// wrongly moves all after it at once, where it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

const std::string kReference = QM_PAGE_REFERENCE_DIR;
// Where the test says the pages lie; a picture's address maps back to a file.
const std::string kHost = "http://127.0.0.1";

std::string Fnv1a64(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The page `command` makes of the packaged `source` (its bytes ungzipped on
// the command's input), with no date of its own, as make.reference.py
// made it; "" when the command or the source is missing.
std::string MadePage(const std::string& source, const std::string& command) {
  const bool gz = source.size() > 3 && source.compare(source.size() - 3, 3, ".gz") == 0;
  const std::string line =
      std::string(gz ? "gzip -dc" : "cat") + " < '" + source + "' | SOURCE_DATE_EPOCH=0 " + command + " 2>/dev/null";
  FILE* out = popen(line.c_str(), "r");
  if (!out) return "";
  std::string page;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) page.append(buffer, n);
  return pclose(out) == 0 ? page : "";
}

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Element {
  std::string tag;
  Box box;  // its border box on the page
  bool shown = true;
};

struct Word {
  std::string text;
  Box box;
};

// The page engine's elements below the body (the body first) in document
// order, and the words it shows, each with its box on the page.
class Walk {
 public:
  void From(const litehtml::element::ptr& el, double origin_x, double origin_y, bool shown) {
    const litehtml::position& pos = el->get_position();
    const double x = origin_x + pos.x, y = origin_y + pos.y;
    shown = shown && el->is_visible();
    const char* tag = el->get_tagName();
    if (tag && *tag) {
      Box border{
          x - el->padding_left() - el->border_left(), y - el->padding_top() - el->border_top(),
          double(pos.width + el->padding_left() + el->padding_right() + el->border_left() + el->border_right()),
          double(pos.height + el->padding_top() + el->padding_bottom() + el->border_top() + el->border_bottom())};
      elements.push_back(Element{tag, border, shown});
    } else if (shown && el->get_display() == litehtml::display_inline_text && !el->is_space()) {
      std::string text;
      el->get_text(text);
      words.push_back(Word{text, Box{x, y, double(pos.width), double(pos.height)}});
    }
    // A word the engine cut where a line may break (after a zero width
    // space or a soft hyphen: layout/lines.at.invisible.breaks.h) lies in
    // pieces side by side; the browser counts it as the one word of its text
    // it is.
    bool after_word = false;
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
      const litehtml::element::ptr child = el->get_child(int(i));
      if (!child) continue;
      const bool word = child->get_display() == litehtml::display_inline_text && !child->is_space();
      if (word && after_word && shown && child->is_visible()) {
        std::string text;
        child->get_text(text);
        words.back().text += text;
      } else {
        From(child, x, y, shown);
      }
      after_word = word && shown && child->is_visible();
    }
  }
  std::vector<Element> elements;
  std::vector<Word> words;
};

litehtml::element::ptr Body(const litehtml::element::ptr& root) {
  for (size_t i = 0, n = root->get_children_count(); i < n; ++i) {
    const litehtml::element::ptr child = root->get_child(int(i));
    const char* tag = child ? child->get_tagName() : nullptr;
    if (tag && std::string(tag) == "body") return child;
  }
  return nullptr;
}

// Displays whose border box the engine places as a browser does; inline
// boxes (spans, links) are seen through the words inside them.
bool Compared(const std::string& tag, const std::string& display) {
  static const char* const kDisplays[] = {"block",         "list-item",    "table",    "table-cell",
                                          "table-caption", "inline-block", "flow-root"};
  if (tag == "br") return false;
  for (const char* d : kDisplays)
    if (display == d) return true;
  return false;
}

// The longest common run of tags of the engine's elements and the
// browser's, as pairs of indices (ours, theirs) in document order.
std::vector<std::pair<size_t, size_t>> Matched(const std::vector<Element>& ours,
                                               const std::vector<std::string>& theirs) {
  const size_t n = ours.size(), m = theirs.size();
  std::vector<std::vector<uint16_t>> longest(n + 1, std::vector<uint16_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      longest[i][j] = ours[i].tag == theirs[j] ? uint16_t(longest[i + 1][j + 1] + 1)
                                               : std::max(longest[i + 1][j], longest[i][j + 1]);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (ours[i].tag == theirs[j]) {
      pairs.emplace_back(i++, j++);
    } else if (longest[i + 1][j] >= longest[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

struct Difference {
  double most = 0;
  std::string where;
  int over = 0;            // items further off than kClose
  int items = 0;           // items compared
  std::string first_over;  // the first few of them, to read where it starts
};
constexpr double kClose = 4;

void Note(Difference* d, double off, const std::string& where) {
  ++d->items;
  if (off > kClose && ++d->over <= 8) d->first_over += "  " + where + "\n";
  if (off > d->most) {
    d->most = off;
    d->where = where;
  }
}

std::string Describe(const Box& ours, const nlohmann::json& theirs, int first) {
  char text[160];
  std::snprintf(text, sizeof text, "ours (%g, %g, %g x %g), the browser's (%g, %g, %g x %g)", ours.x, ours.y,
                ours.width, ours.height, theirs[first].get<double>(), theirs[first + 1].get<double>(),
                theirs[first + 2].get<double>(), theirs[first + 3].get<double>());
  return text;
}

// A line's offset from the browser's changing by more than this from the
// line before is a step.
constexpr double kStep = 4;

struct Steps {
  int count = 0;
  std::string first;  // the first few of them
};

// Whether the word at `index` of the engine's opens a line: it lies left of
// where the word before it ended, or below it (as make.reference.py says).
bool OpensLine(const std::vector<Word>& words, size_t index) {
  if (index == 0) return true;
  const Box& last = words[index - 1].box;
  const Box& b = words[index].box;
  return b.x < last.x + last.width - 1 || b.y >= last.y + last.height;
}

// The browser's words kept are those that open a line and the first of
// each text node: one that lies right of the word kept before it, on its
// line, is in the middle of that line.
bool TheirsOpensLine(const nlohmann::json& word, const nlohmann::json* before) {
  if (!before) return true;
  const double x = word[2], y = word[3], last_x = (*before)[2], last_y = (*before)[3], last_h = (*before)[5];
  return !(x > last_x && y < last_y + last_h);
}

// The steps between lines of the browser's (`theirs`, its words kept, each
// [index, word, x, y, width, height]) and the engine's (`ours`, the words at
// the same indices): between two lines that follow one another in both, the
// later's offset from the browser's differing by more than kStep from the
// earlier's. Where the two break a paragraph at other words, its lines are
// not those of the other, and no step is looked for until a line opens at
// the same word in both again: a face a fraction of a pixel smaller may
// leave a paragraph a line shorter, which is the drift of whole-pixel font
// sizes, not a box placed wrongly.
Steps StepsOf(const std::vector<Word>& ours, const nlohmann::json& theirs) {
  Steps steps;
  bool following = false;  // the last line opened at the same word in both, and no line since
  size_t last_index = 0;
  double last_dx = 0, last_dy = 0;
  const nlohmann::json* before = nullptr;
  for (const nlohmann::json& t : theirs) {
    const size_t index = t[0];
    if (index >= ours.size()) break;
    const bool their_line = TheirsOpensLine(t, before), our_line = OpensLine(ours, index);
    before = &t;
    if (!their_line && !our_line) continue;  // within a line in both
    // A line of the engine's opened between this word and the last line's.
    for (size_t i = last_index + 1; following && i < index; ++i)
      if (OpensLine(ours, i)) following = false;
    if (their_line != our_line) {
      following = false;
      continue;
    }
    const Box& b = ours[index].box;
    const double dx = b.x - t[2].get<double>(), dy = b.y - t[3].get<double>();
    if (following && std::max(std::abs(dx - last_dx), std::abs(dy - last_dy)) > kStep && ++steps.count <= 8) {
      char text[200];
      std::snprintf(text, sizeof text, "  step at word %zu \"%.40s\": offset (%+g, %+g), the line before (%+g, %+g)\n",
                    index, ours[index].text.c_str(), dx, dy, last_dx, last_dy);
      steps.first += text;
    }
    following = true;
    last_index = index;
    last_dx = dx;
    last_dy = dy;
  }
  return steps;
}

struct ReferencePage {
  const char* name;
  double tolerance;  // the largest difference in pixels the page may show
  int steps;         // the steps it may show
};
// Named by the page in the test's listing.
void PrintTo(const ReferencePage& page, std::ostream* out) { *out << page.name; }

class PageReference : public ::testing::TestWithParam<ReferencePage> {
 protected:
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

TEST_P(PageReference, BoxesLieWhereTheBrowserPutThem) {
  const ReferencePage& param = GetParam();
  const std::string fixture_text = pagetest::ReadFile(kReference + "/boxes/" + param.name + ".json");
  ASSERT_FALSE(fixture_text.empty()) << "no boxes for " << param.name << " (make.reference.py makes them)";
  const nlohmann::json fixture = nlohmann::json::parse(fixture_text);
  const std::string page_name = fixture["page"];
  const std::string path = page_name[0] == '/' ? page_name : kReference + "/" + page_name;
  const bool made = fixture.contains("made");
  const std::string body = made ? MadePage(path, fixture["made"]) : pagetest::ReadFile(path);
  ASSERT_FALSE(body.empty()) << path << (made ? " made by " + fixture["made"].get<std::string>() : std::string())
                             << " is missing (its package, scripts/install-deps.sh --test)";
  ASSERT_EQ(Fnv1a64(body), fixture["fnv1a64"].get<std::string>())
      << path << " is not the page the boxes were made from: make.reference.py " << param.name;

  // The page at the address its folder maps to, its pictures read from there.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  const std::string address = kHost + path;
  const std::string html = page::PageSource(body, "text/html");
  const int width = fixture["width"];
  ASSERT_EQ(page::ViewportWidth(html, pagetest::kWidth), width);
  page::WebPage web(pagetest::TheStylesheet(), &fonts, width, 800);
  std::string reason;
  ASSERT_TRUE(web.Load(html, address, &reason)) << reason;
  for (const std::string& wanted : web.Container().WantedPictures()) {
    if (wanted.compare(0, kHost.size(), kHost) != 0) continue;
    const std::string bytes = pagetest::ReadFile(wanted.substr(kHost.size()));
    page::Picture picture;
    if (!bytes.empty() && page::DecodePicture(bytes, &picture, &reason)) web.Container().AddPicture(wanted, picture);
  }
  web.Relayout();

  Walk ours;
  const litehtml::element::ptr root = web.Root();
  ASSERT_TRUE(root);
  const litehtml::element::ptr body_element = Body(root);
  ASSERT_TRUE(body_element);
  // The body's parents' offsets: the root's content box.
  ours.From(body_element, root->get_position().x, root->get_position().y, true);

  Difference elements, words;
  const nlohmann::json& theirs = fixture["elements"];
  std::vector<std::string> their_tags;
  for (const nlohmann::json& t : theirs) their_tags.push_back(t[0]);
  const std::vector<std::pair<size_t, size_t>> pairs = Matched(ours.elements, their_tags);
  // The parsers may keep an element the other drops (a <colgroup> the
  // engine leaves out, a <br> it puts in a preformatted block's opening
  // newline): a few, never a tree of another shape.
  const size_t unmatched = theirs.size() + ours.elements.size() - 2 * pairs.size();
  EXPECT_LE(unmatched, std::max<size_t>(4, theirs.size() / 10))
      << "the engine's tree holds other elements than the browser's";
  for (const auto& [mine, i] : pairs) {
    const Element& el = ours.elements[mine];
    const nlohmann::json& t = theirs[i];
    if (!Compared(el.tag, t[1]) || !el.shown) continue;
    // A body is as high as the window in quirks mode: its height says nothing.
    const double height = el.tag == "body" ? 0 : std::abs(el.box.height - t[5].get<double>());
    const double off = std::max({std::abs(el.box.x - t[2].get<double>()), std::abs(el.box.y - t[3].get<double>()),
                                 std::abs(el.box.width - t[4].get<double>()), height});
    Note(&elements, off, "<" + el.tag + "> " + std::to_string(i) + ": " + Describe(el.box, t, 2));
  }
  for (const nlohmann::json& t : fixture["words"]) {
    const size_t index = t[0];
    ASSERT_LT(index, ours.words.size()) << "the engine shows fewer words than the browser";
    const Word& w = ours.words[index];
    ASSERT_EQ(w.text, t[1].get<std::string>()) << "word " << index;
    const double off = std::max(std::abs(w.box.x - t[2].get<double>()), std::abs(w.box.y - t[3].get<double>()));
    Note(&words, off, "word " + std::to_string(index) + " \"" + w.text + "\": " + Describe(w.box, t, 2));
  }
  std::printf("%s: elements %d, largest difference %g px (%d over %g px)%s%s\n", param.name, elements.items,
              elements.most, elements.over, kClose, elements.most > 0 ? " at " : "", elements.where.c_str());
  std::printf("%s: line-opening words %d, largest difference %g px (%d over %g px)%s%s\n", param.name, words.items,
              words.most, words.over, kClose, words.most > 0 ? " at " : "", words.where.c_str());
  std::printf("%s%s", elements.first_over.c_str(), words.first_over.c_str());
  if (std::getenv("QM_REFERENCE_WORDS"))
    for (const nlohmann::json& t : fixture["words"])
      if (size_t(t[0]) < ours.words.size())
        std::printf("  word %d: ours %g, %g; the browser's %g, %g\n", int(t[0]), ours.words[size_t(t[0])].box.x, ours.words[size_t(t[0])].box.y, t[2].get<double>(), t[3].get<double>());
  // How long the page runs: the lowest bottom of the elements below the body.
  double our_end = 0, their_end = 0;
  for (size_t i = 1; i < ours.elements.size(); ++i)
    if (ours.elements[i].shown) our_end = std::max(our_end, ours.elements[i].box.y + ours.elements[i].box.height);
  for (size_t i = 1; i < theirs.size(); ++i)
    their_end = std::max(their_end, theirs[i][3].get<double>() + theirs[i][5].get<double>());
  std::printf("%s: the page runs %g px, the browser's %g px\n", param.name, our_end, their_end);
  const Steps steps = StepsOf(ours.words, fixture["words"]);
  std::printf("%s: steps over %g px %d\n%s", param.name, kStep, steps.count, steps.first.c_str());
  EXPECT_LE(elements.most, param.tolerance) << elements.where;
  EXPECT_LE(words.most, param.tolerance) << words.where;
  EXPECT_LE(steps.count, param.steps) << "the first of them:\n" << steps.first;
}

// Each page's tolerance is the largest difference it shows today, and no
// less than 4 px (the browser places letters between pixels, the engine
// on them), so that a change that moves any box further from the
// browser's fails; the small pages of one construct each that came with
// the steps' count are held within 2 px. Long pages add up what is off: a
// line more or less early moves all below it. Each page's steps are those
// it shows today, so that a construct laid out otherwise fails the page
// where it starts, however far the lines around it have drifted.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageReference,
    ::testing::Values(ReferencePage{"basics", 4, 0}, ReferencePage{"br", 4, 0},
                      // The right-aligned table's cells are shared otherwise.
                      ReferencePage{"align", 324, 3}, ReferencePage{"older", 13, 1}, ReferencePage{"hr", 4, 0},
                      ReferencePage{"body_margins", 4, 0}, ReferencePage{"body_margins_only", 4, 0},
                      ReferencePage{"alt", 4, 0}, ReferencePage{"table_widths", 155, 0},
                      ReferencePage{"quirks_margins", 10, 0}, ReferencePage{"pre", 4, 0},
                      ReferencePage{"zlib_how", 949, 0}, ReferencePage{"users_and_groups", 902, 0},
                      ReferencePage{"bc", 954, 1}, ReferencePage{"xslt_index", 677, 2},
                      ReferencePage{"xslt_faq", 200, 2},
                      // Its tables' columns are shared otherwise: the offset moves between a row's two cells.
                      ReferencePage{"xslt_attributes", 161, 23}, ReferencePage{"nested_margins", 4, 0},
                      ReferencePage{"quirks_nested", 4, 0}, ReferencePage{"line_height", 4, 0},
                      ReferencePage{"nested_lists", 4, 0}, ReferencePage{"alt_wrap", 4, 0},
                      // Its 80% font is set at 12 pixels, not 12.8: every line is shorter (and its monospace text,
                      // at 12 where the browser's 12.48, no longer makes up for it), and the gap between two
                      // entries of its lists of options 4.05 px shorter.
                      ReferencePage{"bzip2_manual", 2303, 26},
                      // Their navigation tables' cells are shared otherwise; a line may break a word earlier.
                      ReferencePage{"valgrind_manual", 16, 0}, ReferencePage{"valgrind_intro", 946, 0},
                      ReferencePage{"valgrind_quick_start", 933, 0},
                      // One construct each.
                      ReferencePage{"one_column_tables", 2, 0}, ReferencePage{"set_heights", 2, 0},
                      ReferencePage{"bordered_siblings", 2, 0}, ReferencePage{"border_style_none", 2, 0},
                      // Cells of tables with captions (the last shares its columns a few pixels otherwise), and
                      // cells in the middle of their rows in nested tables (whose widths differ a few pixels).
                      ReferencePage{"captions", 4, 0}, ReferencePage{"nested_cells_aligned", 6, 0},
                      // Pages of other generators: an AsciiDoc manual page (its footer's float lies lower), a Sphinx
                      // page at the phone's width (its search form is drawn as nothing), a javadoc class (its forms,
                      // and its tables' columns shared otherwise), a makeinfo manual.
                      ReferencePage{"tig_manpage", 762, 3}, ReferencePage{"attrs_why", 289, 3},
                      ReferencePage{"junit_assume", 816, 26}, ReferencePage{"nano_manual", 1498, 0},
                      // Characters drawn as nothing, and monospace text at its own sizes (its letters advance by
                      // whole pixels: 8 at 13 px where the browser's 7.83).
                      ReferencePage{"invisible", 4, 0}, ReferencePage{"monospace", 9, 0},
                      // Breaks that end a line before a block, code that wraps in preformatted blocks, and
                      // folded details.
                      ReferencePage{"br_before_block", 2, 0}, ReferencePage{"pre_wrap", 2, 0},
                      ReferencePage{"details", 2, 0},
                      // Details without a summary (the one browsers make: a line of its own), and summaries
                      // holding blocks (their triangle on a line of its own above them).
                      ReferencePage{"details_no_summary", 2, 0}, ReferencePage{"summary_block", 2, 0},
                      // Spanning cells: a block of three by three and the rows after it, blocks mid-row, rows
                      // spanned side by side and to their group's end, cells across columns no cell starts in.
                      ReferencePage{"table_spans", 2, 0},
                      // Pages of generators whose pages no package holds, made at test time from xargs(1): groff
                      // -Thtml (a word at a line's end fits where the browser's does not, so paragraphs are a line
                      // shorter), and pandoc's template at the phone's width (the browser breaks a line after a
                      // hyphen, "--max-args", where the engine does not). A Node.js API page at the phone's width
                      // (its form controls are drawn as nothing: a checkbox moves its code 13 px).
                      ReferencePage{"xargs_groff", 846, 0}, ReferencePage{"xargs_pandoc", 269, 7},
                      ReferencePage{"node_path", 634, 3},
                      // Lines of inline content under a Transitional doctype, words longer than their line, and
                      // empty paragraphs between blocks. A PostgreSQL manual page under XHTML 1.0 Transitional
                      // (cells of code alone; a paragraph breaks a word earlier, and its tables' columns are shared
                      // a few pixels otherwise), and ImageMagick's convert(1) by pandoc's template at the phone's
                      // width (its long addresses broken where they run past their line; the browser breaks a line
                      // after a hyphen, in its title, its options and those addresses, where the engine does not).
                      ReferencePage{"transitional_struts", 2, 0}, ReferencePage{"break_word", 2, 0},
                      ReferencePage{"empty_paragraphs", 2, 0}, ReferencePage{"postgresql_numeric", 944, 2},
                      ReferencePage{"convert_pandoc", 424, 6}),
    [](const ::testing::TestParamInfo<ReferencePage>& info) { return info.param.name; });

}  // namespace
