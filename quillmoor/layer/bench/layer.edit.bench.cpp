// A script building a route of 1,000 vertices one "insertVertex" at a time
// on an in-memory line layer, then the one frame that places the vertices
// on the globe again, beside the same insertions made directly, and beside
// placing the vertices again after every insertion (what each edit would
// cost if it rebuilt the node's 3D vertices itself). Prints the ratios of
// one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/vector.layer.h"

using namespace VectorLayer;

namespace {

constexpr unsigned kInsertions = 1000;

// An in-memory line layer on the root tile with one empty span, reached
// through the C interface as a script reaches it.
struct Route {
  base::Node tile;  // the root tile the vertices are placed in
  Layer layer;
  LayerNode* root = nullptr;
  qmHandle ctx = 0, object = 0;
  unsigned insert = 0;  // the method id of "insertVertex"

  Route() {
    qmInit();
    VectorLayer::Initialize();
    global::layer_mgr = &LayerMgr::Get();
    tile.setup_root();
    CurrentLoadQueue().root_tile = &tile;
    layer.Bind("*");
    layer.Init();
    root = layer.root;
    root->add_feature_ref(nullptr);
    ctx = qmCreateContext();
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmLineLayer::classTag);
    object = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", object);
    static_cast<qmDataLayer*>(APIManager::objectForHandle(object))->m_layer = &layer;
    for (const qmMethodInfo& m : *APIManager::methodTable(qmLineLayer::classTag))
      if (m.name == "insertVertex") insert = m.methodId;
  }
  // Paris eastward, a vertex per degree of longitude as far as it goes,
  // then back west a little north of it.
  static double Longitude(unsigned i) { return i < 500 ? -178.0 + 0.7 * i : 172.0 - 0.7 * (i - 500); }
  static double Latitude(unsigned i) { return i < 500 ? 48.0 : 49.0; }
  // The frame after the script: the 3D vertices placed once.
  void Frame() {
    root->prepare3d(nullptr, false);
    benchmark::DoNotOptimize(root->m_vertices_3d.data());
  }
};

Route& R() {
  static Route route;
  return route;
}

void BM_ScriptInsertionsThenFrame(benchmark::State& state) {
  Route& r = R();
  for (auto _ : state) {
    r.root->clear_vertices(0);
    for (unsigned i = 0; i < kInsertions; ++i)
      qmSend(r.ctx, r.object, r.insert, "uuff", 0u, unsigned(-1), Route::Longitude(i), Route::Latitude(i));
    r.Frame();
  }
  if (r.root->get_vertex_count(0) != int(kInsertions)) state.SkipWithError("an insertion was refused");
}

void BM_DirectInsertionsThenFrame(benchmark::State& state) {
  Route& r = R();
  const double radians = M_PI / 180;
  for (auto _ : state) {
    r.root->clear_vertices(0);
    for (unsigned i = 0; i < kInsertions; ++i)
      r.root->insert_vertex(0, -1, Vector2<double>(Route::Longitude(i) * radians, Route::Latitude(i) * radians));
    r.Frame();
  }
}

void BM_PlacedAgainAfterEachInsertion(benchmark::State& state) {
  Route& r = R();
  const double radians = M_PI / 180;
  for (auto _ : state) {
    r.root->clear_vertices(0);
    for (unsigned i = 0; i < kInsertions; ++i) {
      r.root->insert_vertex(0, -1, Vector2<double>(Route::Longitude(i) * radians, Route::Latitude(i) * radians));
      r.Frame();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_ScriptInsertionsThenFrame", BM_ScriptInsertionsThenFrame),
                  benchmark::RegisterBenchmark("BM_DirectInsertionsThenFrame", BM_DirectInsertionsThenFrame),
                  benchmark::RegisterBenchmark("BM_PlacedAgainAfterEachInsertion", BM_PlacedAgainAfterEachInsertion)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&reporter](const char* what, const std::string& ours, const std::string& other) {
    const double a = reporter.times[ours], b = reporter.times[other];
    if (a > 0 && b > 0)
      std::printf("%s: %.0f us beside %.0f us; ratio %.2f%s\n", what, a, b, a / b,
                  reporter.CpuRatio(ours, other).c_str());
  };
  ratio("1,000 insertions by name and one frame, beside direct", "BM_ScriptInsertionsThenFrame",
        "BM_DirectInsertionsThenFrame");
  ratio("placed again after each insertion, beside once in the frame", "BM_PlacedAgainAfterEachInsertion",
        "BM_DirectInsertionsThenFrame");
  reporter.PrintTimeRatio("1,000 insertions by name and a frame / direct", "BM_ScriptInsertionsThenFrame",
                          "BM_DirectInsertionsThenFrame", bench::NoGoal());
  reporter.PrintTimeRatio("placed again after each insertion / once in the frame", "BM_PlacedAgainAfterEachInsertion",
                          "BM_DirectInsertionsThenFrame", bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
