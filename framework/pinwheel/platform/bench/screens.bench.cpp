// The settings screen's frame beside the settled globe's frame, on the same
// GL view in one run: the screen's frame as the program draws it while the
// settings are shown (its widgets laid out from the model, the clear, the
// widget tree's quads and labels, the swap), the globe's as the program
// renders a frame of it at rest ("update" + "runOnce", the application's
// layers on). Both end with glFinish (a pbuffer's swap presents nothing).
// Prints screen / globe; the goal is at most 0.5.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "framework/core/api/qmapi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/platform/screen.frames.h"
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

BENCHMARK(BM_SettledGlobeFrame)->Unit(benchmark::kMillisecond);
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
  qmGlobeStop();
  return 0;
}
