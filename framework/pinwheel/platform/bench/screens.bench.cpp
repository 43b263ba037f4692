// The settings screen's frame beside the settled globe's frame, on the same
// GL view in one run: the screen's frame as the program draws it while the
// settings are shown (its widgets laid out from the model, the clear, the
// widget tree's quads and labels, the swap), the globe's as the program
// renders a frame of it at rest ("update" + "runOnce", the application's
// layers on). Both end with glFinish (a pbuffer's swap presents nothing).
// Prints screen / globe; the goal is at most 0.5. Beside them, a zoom frame
// and a scroll frame of the web view on zlib's usage example (zlib1g-dev),
// laid out at the desktop width as the view lays out a page that declares
// no viewport: the page worker draws the page a pinch's step larger or
// smaller (between the fit and 3x, about the view's centre), or a finger's
// step further down at the reading scale (1x), the pixels are read from the
// shared memory, uploaded and drawn as the web screen draws them; the goal
// for each is at most the globe's frame, so a pinch or a drag keeps the
// 25 Hz tick.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <poll.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/shared/page.zoom.h"
#include "framework/pinwheel/platform/screen.canvas.h"
#include "framework/pinwheel/platform/screen.frames.h"
#include "framework/pinwheel/platform/screen.texture.h"
#include "framework/pinwheel/platform/settings.screen.h"

namespace {

using namespace platform;

const qmGlobeView kView = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};

// The three layers on, as the settings first show them.
struct AllOn : LayerControl, ViewChangeListener {
  bool LayersEnabled(int) override { return true; }
  void EnableLayers(bool, int) override {}
  bool LayerEnabled(int, int) override { return true; }
  void EnableLayer(int, bool, int) override {}
  int NumLayers(int) override { return 3; }
  std::string LayerName(int, int) override { return ""; }
  void ChangeToView(int, int) override {}
};

qmObject g_framework;

void BM_SettledGlobeFrame(benchmark::State& state) {
  for (auto _ : state) {
    qmCall(g_framework, "update", "");
    qmCall(g_framework, "runOnce", "");
    glFinish();
  }
}

void BM_SettingsScreenFrame(benchmark::State& state) {
  AllOn layers;
  SettingsView model(&layers, &layers);
  SettingsScreen screen(&model, &layers, [](int) {});
  BundleImages images(qmGlobeDefaultWorld());
  ScreenFrames frames(&images);
  for (auto _ : state) {
    frames.DrawFrame(kSettingsView, screen);
    glFinish();
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The web screen's picture as it draws it: the page's pixels over the view.
class PageScreen : public Screen {
 public:
  static constexpr int kWidth = 320, kHeight = 416;
  PageScreen() : m_worker(ReadFile(QM_PAGE_STYLESHEET), QM_PAGE_FONT_DIR), m_zoom(kWidth, kHeight) {}
  // Lays the page out as the view does (its viewport's width, a window of
  // the view's shape at the fit); false when the worker failed.
  bool Open() {
    const std::string html =
        page::PageSource(ReadFile("/usr/share/doc/zlib1g-dev/examples/zlib_how.html"), "text/html");
    m_worker.Load(kWidth, kHeight, "http://127.0.0.1/zlib_how.html", html);
    page::Reply reply;
    if (!Await(&reply)) return false;
    m_zoom.Reset(reply.layout_width, reply.height);
    return true;
  }
  // The next pinch step, in until 3x and then out until the fit.
  bool Zoom() {
    if (!m_zoom.PinchAt(kWidth / 2.0, kHeight / 2.0, m_zoom_in ? 1.06 : 1 / 1.06)) {
      m_zoom_in = !m_zoom_in;
      m_zoom.PinchAt(kWidth / 2.0, kHeight / 2.0, m_zoom_in ? 1.06 : 1 / 1.06);
    }
    return Show();
  }
  // The next finger's step down at the reading scale, back to the top at
  // the page's end.
  bool Scroll() {
    if (m_zoom.Scale() != 1) m_zoom.SetPlace(page::ZoomPlace{1, 0, 0});
    if (!m_zoom.PanBy(0, -7)) m_zoom.SetPlace(page::ZoomPlace{1, 0, 0});
    return Show();
  }
  void Draw(ScreenCanvas& canvas) override {
    m_texture.Upload(m_pixels.data(), kWidth, kHeight);
    canvas.Fill(ScreenRect{0, 0, double(kWidth), double(kHeight)}, ScreenColour(1, 1, 1, 1));
    canvas.Image(ScreenRect{0, 0, double(kWidth), double(kHeight)}, m_texture);
  }

 private:
  // The place drawn by the worker (by whole page pixels, as the view asks)
  // and taken in.
  bool Show() {
    const page::ZoomPlace& place = m_zoom.Place();
    m_worker.Draw(int(std::lround(place.x)), int(std::lround(place.y)), place.scale, kWidth, kHeight);
    page::Reply reply;
    if (!Await(&reply)) return false;
    m_pixels.assign(m_worker.Pixels(), m_worker.Pixels() + size_t(kWidth) * kHeight * 4);
    return true;
  }
  bool Await(page::Reply* reply) {
    for (;;) {
      std::string failure;
      const page::PageWorker::Event event = m_worker.Step(reply, &failure);
      if (event != page::PageWorker::Event::kNone) return event == page::PageWorker::Event::kReply;
      std::vector<pollfd> fds;
      uint64_t due = UINT64_MAX;
      m_worker.WakeSources(&fds, &due);
      poll(fds.data(), fds.size(), 10);
    }
  }
  page::PageWorker m_worker;
  page::PageZoom m_zoom;
  bool m_zoom_in = true;
  std::vector<uint8_t> m_pixels;
  ScreenTexture m_texture;
};

// One frame of the web screen after `step` moved the page.
template <bool (PageScreen::*step)()>
void WebFrame(benchmark::State& state) {
  PageScreen screen;
  BundleImages images(qmGlobeDefaultWorld());
  ScreenFrames frames(&images);
  if (!screen.Open()) return state.SkipWithError("the page worker failed");
  for (auto _ : state) {
    if (!(screen.*step)()) return state.SkipWithError("the page worker failed");
    frames.DrawFrame(kWebView, screen);
    glFinish();
  }
}

void BM_WebZoomFrame(benchmark::State& state) { WebFrame<&PageScreen::Zoom>(state); }
void BM_WebScrollFrame(benchmark::State& state) { WebFrame<&PageScreen::Scroll>(state); }

BENCHMARK(BM_SettledGlobeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebZoomFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsScreenFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qmInit();
  const qmHandle ctx = qmCreateContext();
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), nullptr, &kView) || qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  // Frames are not read back while measured.
  qmGLViewSetCapture(nullptr, nullptr);
  g_framework = qmMakeObject(qmClassId("qmFramework"));
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  const double screen = reporter.times["BM_SettingsScreenFrame"], globe = reporter.times["BM_SettledGlobeFrame"];
  if (screen > 0 && globe > 0)
    std::printf("settings screen frame / settled globe frame = %.2f (goal at most 0.5)%s\n", screen / globe,
                reporter.CpuRatio("BM_SettingsScreenFrame", "BM_SettledGlobeFrame").c_str());
  for (const auto& [name, what] : {std::pair<const char*, const char*>{"BM_WebZoomFrame", "zoom"},
                                   std::pair<const char*, const char*>{"BM_WebScrollFrame", "scroll"}}) {
    const double web = reporter.times[name];
    if (web > 0 && globe > 0)
      std::printf("web view %s frame through the page worker / settled globe frame = %.2f (goal at most 1)%s\n",
                  what, web / globe, reporter.CpuRatio(name, "BM_SettledGlobeFrame").c_str());
  }
  reporter.PrintTimeRatio("settings screen frame / settled globe frame", "BM_SettingsScreenFrame",
                          "BM_SettledGlobeFrame", bench::AtMost(0.5));
  reporter.PrintTimeRatio("web view zoom frame through the page worker / settled globe frame", "BM_WebZoomFrame",
                          "BM_SettledGlobeFrame", bench::AtMost(1));
  reporter.PrintTimeRatio("web view scroll frame through the page worker / settled globe frame", "BM_WebScrollFrame",
                          "BM_SettledGlobeFrame", bench::AtMost(1));
  qmGlobeStop();
  return 0;
}
