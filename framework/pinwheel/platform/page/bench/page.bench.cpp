// The cost of our drawing: a real page (zlib's usage example, zlib1g-dev)
// laid out 320 pixels wide and drawn screen by screen through our container
// (FreeType glyphs, AGG boxes), beside the same layout through a container
// that measures text the same way but draws nothing; and the same for a
// desktop page of 50 pictures (ImageMagick's documentation photographs,
// shrunk and enlarged with filtering) laid out 980 pixels wide and drawn
// screen by screen at the fit and at 3x; and one zoom frame of zlib's page
// laid out at the desktop width, as the page worker draws it during a
// pinch, through both. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/shared/page.zoom.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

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
  NoDrawPage(const page::Stylesheet& stylesheet, page::PageFonts* fonts, int width, int view_height)
      : WebPage(stylesheet, std::make_unique<NoDrawContainer>(fonts, width, view_height), width, view_height) {}
};

const std::string& ZlibPage() {
  static const std::string source =
      page::PageSource(ReadFile("/usr/share/doc/zlib1g-dev/examples/zlib_how.html"), "text/html");
  return source;
}

// 50 pictures in paragraphs of text, every other one shrunk to half its
// size or enlarged to twice it.
const char kPictureFolder[] = "/usr/share/doc/imagemagick-6-common/html/images/";  // imagemagick-6-doc
const char* const kPictureNames[] = {"rose.jpg", "red-ball.png", "right.gif", "frame.jpg", "logo-sm.png"};

const std::string& PicturePage() {
  static const std::string source = [] {
    std::string html = "<html><body>";
    for (int i = 0; i < 50; ++i) {
      page::Picture p;
      std::string reason;
      page::DecodePicture(ReadFile(std::string(kPictureFolder) + kPictureNames[i % 5]), &p, &reason);
      const int w = i % 2 ? p.width * 2 : p.width / 2, h = i % 2 ? p.height * 2 : p.height / 2;
      html += "<p>Picture " + std::to_string(i) + " <img src=\"" + kPictureNames[i % 5] + "\" width=\"" +
              std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"></p>";
    }
    return html + "</body></html>";
  }();
  return source;
}

void AddPictures(page::WebPage* web) {
  static const std::vector<page::Picture> pictures = [] {
    std::vector<page::Picture> all;
    for (const char* name : kPictureNames) {
      page::Picture p;
      std::string reason;
      page::DecodePicture(ReadFile(std::string(kPictureFolder) + name), &p, &reason);
      all.push_back(std::move(p));
    }
    return all;
  }();
  for (size_t i = 0; i < pictures.size(); ++i)
    web->Container().AddPicture(std::string("http://127.0.0.1/") + kPictureNames[i], pictures[i]);
}

// The page laid out `width` pixels wide, as the view lays it out, in a
// window of the view's shape at the fit.
template <typename Page>
std::unique_ptr<page::WebPage> MakePage(page::PageFonts* fonts, const page::Stylesheet& stylesheet, int width) {
  const int view_height = kViewHeight * width / kWidth;
  if constexpr (std::is_same_v<Page, NoDrawPage>) {
    return std::make_unique<NoDrawPage>(stylesheet, fonts, width, view_height);
  } else {
    return std::make_unique<page::WebPage>(stylesheet, fonts, width, view_height);
  }
}

// Lays the page out `width` pixels wide (with its pictures, when it has
// them) and draws every screen of it down its left edge at `scale` view
// pixels a page pixel, as a reader scrolling through it sees them.
template <typename Page>
void LayOutAndDraw(benchmark::State& state, page::PageFonts* fonts, const std::string& source, bool pictures,
                   int width, double scale) {
  const page::Stylesheet stylesheet{ReadFile(QM_PAGE_STYLESHEET)};
  page::Canvas canvas(kWidth, kViewHeight);
  int64_t screens = 0;
  for (auto _ : state) {
    std::unique_ptr<page::WebPage> web = MakePage<Page>(fonts, stylesheet, width);
    std::string reason;
    if (!web->Load(source, "http://127.0.0.1/page.html", &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    if (pictures) {
      AddPictures(web.get());
      web->Relayout();
    }
    const double step = kViewHeight / scale;
    for (double y = 0; y < web->Height(); y += step, ++screens) web->Draw(&canvas, page::ZoomPlace{scale, 0, y});
    benchmark::DoNotOptimize(canvas.Pixels().data());
  }
  state.counters["screens"] = benchmark::Counter(double(screens), benchmark::Counter::kAvgIterations);
}

// Zlib's page laid out once at the desktop width, then one frame a pinch's
// step from the last (between the fit and 3x about the view's centre), as
// the page worker draws it while the reader zooms.
template <typename Page>
void ZoomFrame(benchmark::State& state, page::PageFonts* fonts) {
  const page::Stylesheet stylesheet{ReadFile(QM_PAGE_STYLESHEET)};
  std::unique_ptr<page::WebPage> web = MakePage<Page>(fonts, stylesheet, page::kDesktopWidth);
  std::string reason;
  if (!web->Load(ZlibPage(), "http://127.0.0.1/page.html", &reason)) return state.SkipWithError(reason.c_str());
  page::PageZoom zoom(kWidth, kViewHeight);
  zoom.Reset(web->Width(), web->Height());
  page::Canvas canvas(kWidth, kViewHeight);
  double factor = 1.06;
  for (auto _ : state) {
    if (!zoom.PinchAt(kWidth / 2.0, kViewHeight / 2.0, factor)) {
      factor = 1 / factor;
      zoom.PinchAt(kWidth / 2.0, kViewHeight / 2.0, factor);
    }
    web->Draw(&canvas, zoom.Place());
    benchmark::DoNotOptimize(canvas.Pixels().data());
  }
}

page::PageFonts* Fonts() {
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);  // glyphs cached across runs, as in the program
  return &fonts;
}

constexpr double kFit = double(kWidth) / page::kDesktopWidth;

void BM_ZoomFrameOurContainer(benchmark::State& state) { ZoomFrame<page::WebPage>(state, Fonts()); }
void BM_ZoomFrameNoDrawContainer(benchmark::State& state) { ZoomFrame<NoDrawPage>(state, Fonts()); }

void BM_PageOurContainer(benchmark::State& state) {
  LayOutAndDraw<page::WebPage>(state, Fonts(), ZlibPage(), false, kWidth, 1);
}
void BM_PageNoDrawContainer(benchmark::State& state) {
  LayOutAndDraw<NoDrawPage>(state, Fonts(), ZlibPage(), false, kWidth, 1);
}
void BM_PicturesAtFitOurContainer(benchmark::State& state) {
  LayOutAndDraw<page::WebPage>(state, Fonts(), PicturePage(), true, page::kDesktopWidth, kFit);
}
void BM_PicturesAtFitNoDrawContainer(benchmark::State& state) {
  LayOutAndDraw<NoDrawPage>(state, Fonts(), PicturePage(), true, page::kDesktopWidth, kFit);
}
void BM_PicturesAt3xOurContainer(benchmark::State& state) {
  LayOutAndDraw<page::WebPage>(state, Fonts(), PicturePage(), true, page::kDesktopWidth, 3);
}
void BM_PicturesAt3xNoDrawContainer(benchmark::State& state) {
  LayOutAndDraw<NoDrawPage>(state, Fonts(), PicturePage(), true, page::kDesktopWidth, 3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {
           benchmark::RegisterBenchmark("BM_PageOurContainer", BM_PageOurContainer),
           benchmark::RegisterBenchmark("BM_PageNoDrawContainer", BM_PageNoDrawContainer),
           benchmark::RegisterBenchmark("BM_PicturesAtFitOurContainer", BM_PicturesAtFitOurContainer),
           benchmark::RegisterBenchmark("BM_PicturesAtFitNoDrawContainer", BM_PicturesAtFitNoDrawContainer),
           benchmark::RegisterBenchmark("BM_PicturesAt3xOurContainer", BM_PicturesAt3xOurContainer),
           benchmark::RegisterBenchmark("BM_PicturesAt3xNoDrawContainer", BM_PicturesAt3xNoDrawContainer),
           benchmark::RegisterBenchmark("BM_ZoomFrameOurContainer", BM_ZoomFrameOurContainer),
           benchmark::RegisterBenchmark("BM_ZoomFrameNoDrawContainer", BM_ZoomFrameNoDrawContainer)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* ours, const char* bare, const char* what) {
    if (reporter.times[ours] > 0 && reporter.times[bare] > 0)
      std::printf("%s laid out and drawn through our container takes %.2fx the time of the layout with a container "
                  "that draws nothing (goal <= 1.5x)%s\n",
                  what, reporter.times[ours] / reporter.times[bare], reporter.CpuRatio(ours, bare).c_str());
  };
  ratio("BM_PageOurContainer", "BM_PageNoDrawContainer", "zlib_how.html");
  ratio("BM_PicturesAtFitOurContainer", "BM_PicturesAtFitNoDrawContainer",
        "a desktop page of 50 scaled pictures at the fit");
  ratio("BM_PicturesAt3xOurContainer", "BM_PicturesAt3xNoDrawContainer", "a desktop page of 50 scaled pictures at 3x");
  // The engine walks its whole tree at every draw, whatever the view shows:
  // the rest of a zoom frame is our drawing.
  const double zoom = reporter.times["BM_ZoomFrameOurContainer"], walk = reporter.times["BM_ZoomFrameNoDrawContainer"];
  if (zoom > 0 && walk > 0)
    std::printf("a zoom frame of zlib_how.html at the desktop width takes %.2f ms, %.2f ms of it the engine's walk "
                "through the page with a container that draws nothing (%.2fx)%s\n",
                zoom, walk, zoom / walk, reporter.CpuRatio("BM_ZoomFrameOurContainer", "BM_ZoomFrameNoDrawContainer").c_str());
  reporter.PrintTimeRatio("zlib_how.html, our container / one that draws nothing", "BM_PageOurContainer",
                          "BM_PageNoDrawContainer", bench::AtMost(1.5));
  reporter.PrintTimeRatio("50 pictures at the fit, our container / one that draws nothing",
                          "BM_PicturesAtFitOurContainer", "BM_PicturesAtFitNoDrawContainer", bench::AtMost(1.5));
  reporter.PrintTimeRatio("50 pictures at 3x, our container / one that draws nothing", "BM_PicturesAt3xOurContainer",
                          "BM_PicturesAt3xNoDrawContainer", bench::AtMost(1.5));
  reporter.PrintTimeRatio("zoom frame, our container / one that draws nothing", "BM_ZoomFrameOurContainer",
                          "BM_ZoomFrameNoDrawContainer", bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
