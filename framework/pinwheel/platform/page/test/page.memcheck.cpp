// Every page given laid out and drawn as the worker lays out and draws it,
// under valgrind's memcheck (scripts/page.memcheck.sh runs it): litehtml
// and gumbo are the system's uninstrumented libraries, which the sanitizer
// builds cannot look into. Each page is read as the application reads an
// answer (made UTF-8), then at two widths loaded, drawn from its top and
// whole at a scale that fits it, asked for a link and a block, its
// <details> opened or closed by a tap on each summary (at most 32), laid
// out again keeping a place and drawn again. A page past the bounds is refused
// as the worker refuses it.
//   valgrind --log-fd=2 qmpagememcheck <page file>...
// Names each page on standard error before its work, so that memcheck's
// reports follow the name of the page they belong to, and after it the
// errors memcheck counted in it. Exits 1 when a page had errors or could
// not be read, 2 when not run under valgrind (nothing would be checked).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <valgrind/valgrind.h>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *bytes = out.str();
  return true;
}

// Where each <summary> lies on the page, in document order.
void Summaries(const litehtml::element::ptr& el, std::vector<litehtml::position>* out) {
  const char* tag = el->get_tagName();
  if (tag && std::string(tag) == "summary") out->push_back(el->get_placement());
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) Summaries(el->get_child(int(i)), out);
}

// A phone's view and a desktop's.
constexpr int kWidths[] = {320, 980};
constexpr int kViewHeight = 416;

void Exercise(const std::string& html, const page::Stylesheet& stylesheet, page::PageFonts* fonts, int width,
              const std::string& name) {
  page::WebPage web(stylesheet, fonts, width, kViewHeight);
  std::string reason;
  if (!web.Load(html, "http://127.0.0.1/a/page.html", &reason)) {
    std::printf("%s at %d: refused: %s\n", name.c_str(), width, reason.c_str());
    return;
  }
  page::Canvas view(width, kViewHeight);
  web.Draw(&view, 0);
  // The whole page in one picture, so every box is drawn once.
  const int height = web.Height(), document_width = web.DocumentWidth();
  const double scale = std::min(1.0, std::min(double(width) / document_width, double(kViewHeight) / height));
  web.Draw(&view, page::ZoomPlace{scale, 0, 0});
  web.LinkAt(width / 2, height / 2);
  // The last first: a tap moves only what lies below its summary.
  std::vector<litehtml::position> summaries;
  Summaries(web.Root(), &summaries);
  if (summaries.size() > 32) summaries.resize(32);
  int toggled = 0;
  for (auto s = summaries.rbegin(); s != summaries.rend(); ++s)
    toggled += web.ToggleDetailsAt(s->x + s->width / 2, s->y + s->height / 2);
  if (toggled) web.Draw(&view, page::ZoomPlace{scale, 0, 0});
  page::PageBox block;
  web.BlockAt(width / 3, height / 3, &block);
  const int moved = web.RelayoutKeeping(page::PageBox{0, double(height / 2), double(width), double(kViewHeight)});
  web.Draw(&view, height / 2 + moved);
  std::printf("%s at %d: %d x %d, %d of %zu summaries tapped open or shut\n", name.c_str(), width, document_width,
              height, toggled, summaries.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "qmpagememcheck: not running under valgrind: nothing would be checked\n");
    return 2;
  }
  // Lines in order with memcheck's and ours on standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string css;
  if (!ReadFile(QM_PAGE_STYLESHEET, &css)) {
    std::fprintf(stderr, "qmpagememcheck: cannot read the style sheet %s\n", QM_PAGE_STYLESHEET);
    return 1;
  }
  const page::Stylesheet stylesheet{css};
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::string bytes;
    if (!ReadFile(argv[i], &bytes)) {
      std::fprintf(stderr, "qmpagememcheck: cannot read %s\n", argv[i]);
      failed = 1;
      continue;
    }
    std::fprintf(stderr, "qmpagememcheck: laying out %s\n", argv[i]);
    const unsigned before = VALGRIND_COUNT_ERRORS;
    const std::string html = page::PageSource(bytes, "text/html");
    if (html.empty()) {
      std::printf("%s: not a page\n", argv[i]);
    } else {
      for (const int width : kWidths) Exercise(html, stylesheet, &fonts, width, argv[i]);
    }
    if (const unsigned errors = VALGRIND_COUNT_ERRORS - before) {
      std::fprintf(stderr, "qmpagememcheck: %s: %u memcheck errors (reported above)\n", argv[i], errors);
      failed = 1;
    }
  }
  return failed;
}
