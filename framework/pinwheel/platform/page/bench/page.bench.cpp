// The cost of our drawing: a real page (zlib's usage example, zlib1g-dev)
// laid out 320 pixels wide and drawn screen by screen through our container
// (FreeType glyphs, AGG boxes), beside the same layout through a container
// that measures text the same way but draws nothing; and the same for a
// page of 50 pictures (ImageMagick's documentation photographs, shrunk and
// enlarged with filtering). Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/page.picture.h"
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

template <typename Page>
void LayOutAndDraw(benchmark::State& state, page::PageFonts* fonts, const std::string& source, bool pictures) {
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
    if (!web->Load(source, "http://127.0.0.1/page.html", &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    if (pictures) {
      AddPictures(web.get());
      web->Relayout();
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

void BM_PageOurContainer(benchmark::State& state) { LayOutAndDraw<page::WebPage>(state, Fonts(), ZlibPage(), false); }
void BM_PageNoDrawContainer(benchmark::State& state) { LayOutAndDraw<NoDrawPage>(state, Fonts(), ZlibPage(), false); }
void BM_PicturesOurContainer(benchmark::State& state) {
  LayOutAndDraw<page::WebPage>(state, Fonts(), PicturePage(), true);
}
void BM_PicturesNoDrawContainer(benchmark::State& state) {
  LayOutAndDraw<NoDrawPage>(state, Fonts(), PicturePage(), true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_PageOurContainer", BM_PageOurContainer),
                  benchmark::RegisterBenchmark("BM_PageNoDrawContainer", BM_PageNoDrawContainer),
                  benchmark::RegisterBenchmark("BM_PicturesOurContainer", BM_PicturesOurContainer),
                  benchmark::RegisterBenchmark("BM_PicturesNoDrawContainer", BM_PicturesNoDrawContainer)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_PageOurContainer"], bare = reporter.times["BM_PageNoDrawContainer"];
  if (ours > 0 && bare > 0) {
    std::printf("zlib_how.html laid out and drawn through our container takes %.2fx the time of the layout "
                "with a container that draws nothing (goal <= 1.5x)%s\n",
                ours / bare, reporter.CpuRatio("BM_PageOurContainer", "BM_PageNoDrawContainer").c_str());
  }
  const double pictures = reporter.times["BM_PicturesOurContainer"],
               pictures_bare = reporter.times["BM_PicturesNoDrawContainer"];
  if (pictures > 0 && pictures_bare > 0) {
    std::printf("a page of 50 scaled pictures laid out and drawn through our container takes %.2fx the time of "
                "the layout with a container that draws nothing%s\n",
                pictures / pictures_bare,
                reporter.CpuRatio("BM_PicturesOurContainer", "BM_PicturesNoDrawContainer").c_str());
  }
  benchmark::Shutdown();
  return 0;
}
