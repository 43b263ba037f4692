// The cost of our drawing: a real page (zlib's usage example, zlib1g-dev)
// laid out 320 pixels wide and drawn screen by screen through our container
// (FreeType glyphs, AGG boxes), beside the same layout through a container
// that measures text the same way but draws nothing. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/page.source.h"
#include "framework/pinwheel/platform/page/web.page.h"

namespace {

constexpr int kWidth = 320;
constexpr int kViewHeight = 416;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Measures like ours; every drawing call does nothing.
class NoDrawContainer : public page::PageContainer {
 public:
  using PageContainer::PageContainer;
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
};

class NoDrawPage : public page::WebPage {
 public:
  NoDrawPage(const page::Stylesheet& stylesheet, page::PageFonts* fonts)
      : WebPage(stylesheet, std::make_unique<NoDrawContainer>(fonts, kWidth, kViewHeight), kWidth, kViewHeight) {}
};

const std::string& Source() {
  static const std::string source =
      page::PageSource(ReadFile("/usr/share/doc/zlib1g-dev/examples/zlib_how.html"), "text/html");
  return source;
}

template <typename Page>
void LayOutAndDraw(benchmark::State& state, page::PageFonts* fonts) {
  const page::Stylesheet stylesheet{ReadFile(QM_PAGE_STYLESHEET)};
  page::Canvas canvas(kWidth, kViewHeight);
  for (auto _ : state) {
    std::unique_ptr<page::WebPage> web;
    if constexpr (std::is_same_v<Page, NoDrawPage>) {
      web = std::make_unique<NoDrawPage>(stylesheet, fonts);
    } else {
      web = std::make_unique<page::WebPage>(stylesheet, fonts, kWidth, kViewHeight);
    }
    std::string reason;
    if (!web->Load(Source(), "http://127.0.0.1/zlib_how.html", &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    // Every screen of the page, as a reader scrolling through it sees them.
    for (int y = 0; y < web->Height(); y += kViewHeight) web->Draw(&canvas, y);
    benchmark::DoNotOptimize(canvas.Pixels().data());
  }
}

page::PageFonts* Fonts() {
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);  // glyphs cached across runs, as in the program
  return &fonts;
}

void BM_PageOurContainer(benchmark::State& state) { LayOutAndDraw<page::WebPage>(state, Fonts()); }
void BM_PageNoDrawContainer(benchmark::State& state) { LayOutAndDraw<NoDrawPage>(state, Fonts()); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_PageOurContainer", BM_PageOurContainer),
                  benchmark::RegisterBenchmark("BM_PageNoDrawContainer", BM_PageNoDrawContainer)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_PageOurContainer"], bare = reporter.times["BM_PageNoDrawContainer"];
  if (ours > 0 && bare > 0) {
    std::printf("zlib_how.html laid out and drawn through our container takes %.2fx the time of the layout "
                "with a container that draws nothing (goal <= 1.5x)%s\n",
                ours / bare, reporter.CpuRatio("BM_PageOurContainer", "BM_PageNoDrawContainer").c_str());
  }
  benchmark::Shutdown();
  return 0;
}
