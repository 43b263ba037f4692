// The world's "countries" draped over the globe: settled frames at the
// whole earth and Europe with the layer enabled beside the same frames
// without it (goal: at most 1.3 times, drapes repainted only when a tile or
// its colours change), and one drape repainted and uploaded (a 128 x 128
// tile half covered by a polygon) beside a bare upload of a 128 x 128 RGBA
// image into a texture. Prints each ratio from one run.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/layer/area/cpoly.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

// The globe without the application's layers.
const char* const kBareGlobe[] = {"app_layers=none", nullptr};


const qmGlobeView kViews[2] = {{{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}},
                               {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}}};
const char* const kNames[2] = {"whole earth 20000 km", "Europe 2000 km"};

qmObject g_framework;
VectorLayer::Layer* g_countries = nullptr;
int g_view = -1;
int g_enabled = -1;

void OurFrame() {
  qmCall(g_framework, "update", "");
  qmCall(g_framework, "runOnce", "");
  glFinish();
}

// Settles at the view with the layer on or off; the drapes are painted.
void Use(int view, bool areas) {
  if (g_view == view && g_enabled == int(areas)) return;
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  if (areas)
    mgr.areas.enable(g_countries);
  else
    mgr.areas.disable(g_countries);
  g_view = view;
  g_enabled = int(areas);
  qmGlobeSetView(&kViews[view]);
  qmGlobeSettle(100000, 120.0);
  for (int i = 0; i < 3; ++i) OurFrame();
}

void BM_Frame(benchmark::State& state) {
  Use(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) OurFrame();
}
BENCHMARK(BM_Frame)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

// The west half of a tile.
VectorLayer::cpoly HalfTile() {
  VectorLayer::cpoly c;
  c.count = 2 * 128;
  c.allocate_buffer();
  c.add_edge(0, 0, 0, 128);
  c.add_edge(64, 0, 64, 128);
  c.scan_convert();
  return c;
}

void BM_DrapeRepaintAndUpload(benchmark::State& state) {
  static const VectorLayer::cpoly half = HalfTile();
  VectorLayer::LayerTexture texture;
  for (auto _ : state) {
    texture.AppendPoly(&half, 0xff0000ffu);
    texture.Invalidate();
    benchmark::DoNotOptimize(texture.Prepare(1));
    texture.ClearFrameBits();
  }
  glFinish();
}
BENCHMARK(BM_DrapeRepaintAndUpload)->Unit(benchmark::kMicrosecond);

void BM_BareUpload(benchmark::State& state) {
  std::vector<unsigned char> pixels(128 * 128 * 4, 200);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (auto _ : state) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glFinish();
  glDeleteTextures(1, &name);
}
BENCHMARK(BM_BareUpload)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qmInit();
  const qmHandle ctx = qmCreateContext();
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), kBareGlobe, &kViews[0]) || !qmGlobeAddAreaLayer("countries") ||
      qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  g_countries = VectorLayer::LayerMgr::Get().areas.enabled().back();
  qmGLViewSetCapture(nullptr, nullptr);  // frames are not read back while measured
  g_framework = qmMakeObject(qmClassId("qmFramework"));
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  for (int v = 0; v < 2; ++v) {
    const std::string view = "/" + std::to_string(v);
    const double with = reporter.times["BM_Frame" + view + "/1"], without = reporter.times["BM_Frame" + view + "/0"];
    if (with > 0 && without > 0)
      std::printf("%s: frame with countries draped / without = %.2f%s\n", kNames[v], with / without,
                  reporter.CpuRatio("BM_Frame" + view + "/1", "BM_Frame" + view + "/0").c_str());
  }
  const double repaint = reporter.times["BM_DrapeRepaintAndUpload"], bare = reporter.times["BM_BareUpload"];
  if (repaint > 0 && bare > 0)
    std::printf("drape repaint + upload / bare 128 x 128 upload = %.2f%s\n", repaint / bare,
                reporter.CpuRatio("BM_DrapeRepaintAndUpload", "BM_BareUpload").c_str());
  for (int v = 0; v < 2; ++v) {
    const std::string view = "/" + std::to_string(v);
    reporter.PrintTimeRatio(std::string(kNames[v]) + ", frame with countries draped / without",
                            "BM_Frame" + view + "/1", "BM_Frame" + view + "/0", bench::AtMost(1.3));
  }
  reporter.PrintTimeRatio("drape repaint + upload / bare 128 x 128 upload", "BM_DrapeRepaintAndUpload",
                          "BM_BareUpload", bench::NoGoal());
  qmGlobeStop();
  return 0;
}
