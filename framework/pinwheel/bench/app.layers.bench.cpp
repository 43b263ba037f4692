// The application's three layers ("borders", "ppl", "layer_550.points") on
// the program's frame loop, each beside its bare counterpart in one run:
// - settled frames with the layers beside the bare globe's frames at the
//   whole-earth and Europe views (goal: at most 1.5 times), with each
//   frame's draw calls, triangles and line vertices;
// - point-label collection (both label groups, four labels each) beside a
//   bare loop over the same 555 places that projects each one, tests its
//   visibility and keeps each layer's best four with std::partial_sort
//   (goal: at most 2 times);
// - a whole-earth frame whose labels all come from the label-texture cache
//   beside the same frame after the cache was emptied, so every label's
//   text is rendered again (reported: what the cache saves).
// Prints the ratios after the run.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/shape/shapefile.h"
#include "framework/framework/font/font2d.h"
#include "framework/framework/opengl/opengl.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/math/polar.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/layer/layer.mgr.h"
#include "tools/worldbuilder/zone.table.h"

namespace {

const qmGlobeView kViews[2] = {{{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}},
                               {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}}};
const char* const kNames[2] = {"whole earth 20000 km", "Europe 2000 km"};
const char* const kCities =
    "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_cities/naturalearth_cities.shp";

qmObject g_framework;
std::vector<VectorLayer::Layer*> g_lines, g_points;
int g_view = -1, g_layers = -1;
// The anchors of each point layer's places, in file order.
std::vector<std::vector<Vector3<double>>> g_places;

// The rasteriser works behind the calls: each frame ends with glFinish.
void OurFrame() {
  qmCall(g_framework, "update", "");
  qmCall(g_framework, "runOnce", "");
  glFinish();
}

const opengl::OpenGL::DrawCounts& Counts() {
  return static_cast<const opengl::OpenGL*>(global::gl)->LastFrameCounts();
}

// Settles at the view with the layers on or off.
void Use(int view, bool layers) {
  if (g_view == view && g_layers == int(layers)) return;
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  for (VectorLayer::Layer* l : g_lines) layers ? mgr.lines.enable(l) : mgr.lines.disable(l);
  for (VectorLayer::Layer* l : g_points) layers ? mgr.points.enable(l) : mgr.points.disable(l);
  g_view = view;
  g_layers = int(layers);
  qmGlobeView v = kViews[view];
  v.camera[0] += layers ? 0 : 1e-7;  // a new view, so the globe settles again
  qmGlobeSetView(&v);
  qmGlobeSettle(100000, 120.0);
  // The first frames at a view still prepare the layers' tiles (the
  // borders split at the drawn tiles) and the device's first draws of each
  // kind: they are not the settled frame's cost.
  for (int i = 0; i < 30; ++i) OurFrame();
}

void BM_Frame(benchmark::State& state) {
  Use(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) OurFrame();
  state.counters["draw_calls"] = Counts().draw_calls;
  state.counters["triangles"] = Counts().triangles;
  state.counters["line_vertices"] = Counts().line_vertices;
}
BENCHMARK(BM_Frame)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

void BM_Collect(benchmark::State& state) {
  Use(int(state.range(0)), true);
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  // The settled frame's tiles traversed again, as a frame has them when it
  // collects.
  Planet* planet = global::active_planet;
  planet->Subdivide();
  const base::Camera camera = planet->m_render_camera;
  const unsigned leaves = planet->m_leaf_count;
  // A labeler of its own takes the offers, so the frame's labels stay as
  // they are; from the second round on it refuses them as offered already.
  IPointLabeler* labeler = mgr.m_point_labeler;
  client::PointLabeler sink;
  mgr.m_point_labeler = &sink;
  mgr.m_camera = &camera;
  for (auto _ : state) mgr.CollectPointLabels(leaves);
  mgr.m_point_labeler = labeler;
  planet->m_draw_list.clear();
}

void BM_BarePartialSort(benchmark::State& state) {
  Use(int(state.range(0)), true);
  const base::Camera camera = global::active_planet->m_render_camera;
  std::vector<std::pair<float, unsigned>> visible;  // (depth, index): nearer is better
  visible.reserve(1000);
  unsigned kept = 0;
  for (auto _ : state) {
    for (const std::vector<Vector3<double>>& layer : g_places) {
      visible.clear();
      for (unsigned i = 0; i < layer.size(); ++i) {
        const Vector4<double> p(layer[i], 1);
        if (!camera.IsVisible(p)) continue;
        visible.emplace_back(float(camera.Project(p).z), i);
      }
      const size_t best = std::min<size_t>(4, visible.size());
      std::partial_sort(visible.begin(), visible.begin() + best, visible.end());
      kept += unsigned(best);
      benchmark::DoNotOptimize(visible.data());
    }
  }
  state.counters["kept"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Collect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePartialSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void TextsPerFrame(benchmark::State& state, uint64_t before) {
  state.counters["texts"] =
      benchmark::Counter(double(font::Font2D::TextRenders() - before), benchmark::Counter::kAvgIterations);
}

void BM_CachedLabels(benchmark::State& state) {
  Use(0, true);
  const uint64_t texts = font::Font2D::TextRenders();
  for (auto _ : state) OurFrame();
  TextsPerFrame(state, texts);
}

// The label cache emptied before each frame: 32 new keys take its 32
// entries, so each label's texture is gone and its text rendered again.
void BM_RenderedLabels(benchmark::State& state) {
  Use(0, true);
  LabelTextures* cache = global::gl->m_label_textures;
  unsigned round = 0;
  const uint64_t texts = font::Font2D::TextRenders();
  for (auto _ : state) {
    state.PauseTiming();
    for (unsigned i = 0; i < cache->capacity(); ++i) cache->create("bench:" + std::to_string(round++));
    state.ResumeTiming();
    OurFrame();
  }
  TextsPerFrame(state, texts);
  OurFrame();  // the labels' textures back in the cache
}
BENCHMARK(BM_CachedLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderedLabels)->Unit(benchmark::kMillisecond);

bool ReadPlaces() {
  core::ShapeFile cities;
  if (!cities.Open(kCities, true)) return false;
  const core::Shape shape = cities.Read(0, cities.Count());
  const double k = 0.017453292519943295;
  polar_to_carthesian<double> ground;
  g_places.resize(2);
  for (const auto& group : shape.groups) {
    const Vector2<double>& p = shape.points[shape.rings[group.first].first];
    g_places[0].push_back(ground(p.x * k, p.y * k, 1.0));
  }
  std::vector<world::ZonePlace> zones;
  std::string error;
  if (!world::ReadZoneTableFile(QM_ZONE_TABLE, zones, error)) return false;
  for (const world::ZonePlace& z : zones) g_places[1].push_back(ground(z.longitude * k, z.latitude * k, 1.0));
  return g_places[0].size() == 243 && g_places[1].size() == 312;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!ReadPlaces()) {
    std::fprintf(stderr, "the places were not read (%s, %s)\n", kCities, QM_ZONE_TABLE);
    return 1;
  }
  qmInit();
  const char* const settings[] = {"app_layers=borders,ppl,layer_550.points", nullptr};
  if (!qmGlobeStart(qmCreateContext(), qmGlobeDefaultWorld(), settings, &kViews[0]) ||
      qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  g_lines.assign(mgr.lines.enabled().begin(), mgr.lines.enabled().end());
  g_points.assign(mgr.points.enabled().begin(), mgr.points.enabled().end());
  if (g_lines.size() + g_points.size() != 3 || !dynamic_cast<const opengl::OpenGL*>(global::gl)) {
    std::fprintf(stderr, "the three layers are not up on the real device\n");
    return 1;
  }
  qmGLViewSetCapture(nullptr, nullptr);  // frames are not read back while measured
  g_framework = qmMakeObject(qmClassId("qmFramework"));
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  auto ratio = [&](const char* what, const std::string& ours, const std::string& bare) {
    const double a = reporter.times[ours], b = reporter.times[bare];
    if (a > 0 && b > 0) std::printf("%s = %.2f%s\n", what, a / b, reporter.CpuRatio(ours, bare).c_str());
  };
  for (int v = 0; v < 2; ++v) {
    const std::string arg = "/" + std::to_string(v);
    ratio((std::string(kNames[v]) + ": frame with the three layers / bare globe").c_str(), "BM_Frame" + arg + "/1",
          "BM_Frame" + arg + "/0");
    ratio((std::string(kNames[v]) + ": point-label collection / bare loop with partial_sort").c_str(),
          "BM_Collect" + arg, "BM_BarePartialSort" + arg);
  }
  ratio("whole earth: frame rendering its labels' text / frame from the label cache", "BM_RenderedLabels",
        "BM_CachedLabels");
  for (int v = 0; v < 2; ++v) {
    const std::string arg = "/" + std::to_string(v);
    reporter.PrintTimeRatio(std::string(kNames[v]) + ", frame with the three layers / bare globe",
                            "BM_Frame" + arg + "/1", "BM_Frame" + arg + "/0", bench::AtMost(1.5));
    reporter.PrintTimeRatio(std::string(kNames[v]) + ", point-label collection / bare partial_sort loop",
                            "BM_Collect" + arg, "BM_BarePartialSort" + arg, bench::AtMost(2));
  }
  reporter.PrintTimeRatio("whole earth, labels rendered / from the label cache", "BM_RenderedLabels",
                          "BM_CachedLabels", bench::NoGoal());
  qmGlobeStop();
  return 0;
}
