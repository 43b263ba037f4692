// Point-label placement beside a bare greedy loop, in one run: the labeler's
// frame (offers, ComputeNewLabels, UpdateCurrentLabels) over N features of a
// real layer, against a loop over the same anchors that projects each one,
// tests its rectangle against those placed so far and appends it (no sets,
// features or slots). The ratio is what the labeler's bookkeeping costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/font.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/vector.layer.h"

namespace {

// Builds one scene, a camera over a thousand places with a layer feature each, and leaves it in
// g_scene for both benchmarks. BM_Labeler offers the first n places to the labeler and runs its
// frame; BM_BareGreedy handles the same places with nothing but projection and rectangle tests.
// The reporter's times, looked up by benchmark name and count, then give the ratio for each count
// and the growth between them. A goal is set for 1,000 candidates alone.
const Vector2<int> kSize(1024, 768);
// In pixels round the anchor. Both benchmarks place this same rectangle, so they face the same
// overlaps.
const AABR<float> kRect(-30, -8, 30, 8);

// Every feature's one part: the same texture, a 60 x 16 rectangle in the
// overlap test. Its cost is nil, so the labeler's own work is measured.
class OneTexture : public VectorLayer::ILabelFilter {
 public:
  explicit OneTexture(managed_object_accessor<TextureX> texture) : ILabelFilter(0), m_texture(texture) {}
  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature*, VectorLayer::LabelStyle* style) override {
    style->rect = kRect;
    style->flags |= VectorLayer::LabelStyle::kOverlap;
    return m_texture;
  }

 private:
  managed_object_accessor<TextureX> m_texture;
};

// features[i] and anchors[i] belong to the same place, so the two lists must grow together.
struct Scene {
  base::Camera camera;
  VectorLayer::Layer* layer = nullptr;
  std::vector<VectorLayer::Feature*> features;
  std::vector<Vector3<double>> anchors;
};
Scene* g_scene = nullptr;

void BM_Labeler(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  // One labeler serves all frames of a run, so after the first it works with what earlier frames
  // left, as in a running view.
  client::PointLabeler labeler;
  labeler.SetCamera(g_scene->camera);
  labeler.SetWidgetSize(kSize);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      BasePointLabel l;
      l.key1 = static_cast<uint32_t>(i);
      l.feature = g_scene->features[i];
      l.position = g_scene->anchors[i];
      labeler.AddLabel(l, true);
    }
    labeler.ComputeNewLabels();
    labeler.UpdateCurrentLabels(1.0 / 30);
  }
}

void BM_BareGreedy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<AABR<float>> placed;
  // Reserved outside the timed loop, so growing the list is not counted.
  placed.reserve(n);
  for (auto _ : state) {
    placed.clear();
    for (size_t i = 0; i < n; ++i) {
      const Vector3<double> s = g_scene->camera.Project(Vector4<double>(g_scene->anchors[i], 1));
      // Maps -1..1 to pixels: s.x = 0 lands at 1024 * 0.5 = 512.
      const float x = float(kSize.x * (0.5 * s.x + 0.5)), y = float(kSize.y * (0.5 * s.y + 0.5));
      const AABR<float> r(kRect.min.x + x, kRect.min.y + y, kRect.max.x + x, kRect.max.y + y);
      bool free = true;
      for (const AABR<float>& p : placed) {
        // Two rectangles are apart if one ends at or before the other's start. Touching is free:
        // anchors at x 512 and 572 meet at 542, and both are placed.
        if (!(r.min.x >= p.max.x || p.min.x >= r.max.x || r.min.y >= p.max.y || p.min.y >= r.max.y)) {
          free = false;
          break;
        }
      }
      if (free) placed.push_back(r);
    }
    benchmark::DoNotOptimize(placed.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The GL view comes first: the device is bound to it, and the fonts and the label texture come
  // after that.
  if (qmGLViewCreate(64, 64) != 1) {
    std::fprintf(stderr, "no GL view: %s\n", qmGLViewError());
    return 1;
  }
  gltest::BindDeviceToView();
  gltest::StartFonts();
  VectorLayer::Initialize();
  IFont2D* font = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial:12"));
  OneTexture filter(font->GetLabel("Town"));
  Scene scene;
  g_scene = &scene;
  // Above longitude 10, latitude 48, the middle of the area the places are spread over, looking
  // straight down.
  scene.camera.Setup(10, 48, 1.3, 0, -90, 0, 60, double(kSize.x) / kSize.y, 0, 0, 0.01,
                     std::numeric_limits<double>::infinity());
  scene.layer = new VectorLayer::Layer();
  scene.layer->AddLabelFilter(&filter);
  // 1,000 places spread over the view, in random key order.
  std::mt19937 random(1000);
  std::uniform_real_distribution<double> lon(0, 20), lat(40, 56);
  const double k = 0.017453292519943295;
  for (unsigned i = 0; i < 1000; ++i) {
    // The index copied into the first bytes of a zeroed id gives each of the thousand features an
    // id of its own.
    QMID id{};
    std::memcpy(id.bytes, &i, sizeof i);
    scene.features.push_back(scene.layer->AddFeature(id));
    scene.anchors.push_back(polar_to_carthesian<double>()(lon(random) * k, lat(random) * k, 1.0));
  }
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Labeler", BM_Labeler)->Arg(200)->Arg(1000),
                  benchmark::RegisterBenchmark("BM_BareGreedy", BM_BareGreedy)->Arg(200)->Arg(1000)}) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"200", "1000"}) {
    // The library appends the argument to the benchmark's name, hence keys such as BM_Labeler/200.
    const double ours = reporter.times[std::string("BM_Labeler/") + n];
    const double bare = reporter.times[std::string("BM_BareGreedy/") + n];
    // A benchmark left out by a command-line filter has no time, so its line is skipped.
    if (ours > 0 && bare > 0)
      std::printf("%s candidates: labeler %.0f us, bare loop %.0f us, ratio %.2f%s\n", n, ours, bare, ours / bare,
                  reporter.CpuRatio(std::string("BM_Labeler/") + n, std::string("BM_BareGreedy/") + n).c_str());
  }
  const double l200 = reporter.times["BM_Labeler/200"], l1000 = reporter.times["BM_Labeler/1000"];
  const double b200 = reporter.times["BM_BareGreedy/200"], b1000 = reporter.times["BM_BareGreedy/1000"];
  if (l200 > 0 && b200 > 0) {
    // For five times the candidates, a factor near 5 means linear growth and one near 25 means
    // work on every pair.
    std::printf("growth from 200 to 1,000: labeler %.1fx, bare loop %.1fx", l1000 / l200, b1000 / b200);
    const double cpu_l = bench::RatioOf(reporter.runs["BM_Labeler/1000"], reporter.runs["BM_Labeler/200"]).cpu;
    const double cpu_b = bench::RatioOf(reporter.runs["BM_BareGreedy/1000"], reporter.runs["BM_BareGreedy/200"]).cpu;
    if (cpu_l > 0 && cpu_b > 0) std::printf("; CPU time: labeler %.1fx, bare loop %.1fx", cpu_l, cpu_b);
    std::printf("\n");
  }
  reporter.PrintTimeRatio("point labels, 200 candidates, labeler / bare greedy loop", "BM_Labeler/200",
                          "BM_BareGreedy/200", bench::NoGoal());
  reporter.PrintTimeRatio("point labels, 1000 candidates, labeler / bare greedy loop", "BM_Labeler/1000",
                          "BM_BareGreedy/1000", bench::AtMost(2));
  // Comes after the last run, since BM_Labeler reaches this layer's features through g_scene.
  scene.layer->Release();
  delete scene.layer;
  benchmark::Shutdown();
  return 0;
}
