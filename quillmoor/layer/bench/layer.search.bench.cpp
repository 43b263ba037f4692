// The layer searches beside brute-force scans of the same data, and one
// layer method through the exported C interface beside the direct call.
// Data shaped like the world's: 243 points for "findNearest" (k = 1 and 5),
// 177 polygons of 60 vertices for "findInside". Prints the ratios of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/math/geometry.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/layer.find.h"
#include "quillmoor/layer/vector.layer.h"

using namespace VectorLayer;
typedef Vector2<double> P;

namespace {

constexpr unsigned kPoints = 243, kPolygons = 177, kRing = 60;

// An in-memory layer with one span per feature holding `geometries`.
Layer* MakeLayer(const std::vector<std::vector<P>>& geometries) {
  Layer* layer = new Layer();
  layer->Bind("*");
  layer->Init();
  for (size_t i = 0; i < geometries.size(); ++i) {
    QMID id{};
    // The id is the index in two bytes, low byte first: 242 gives 242, 0. FeatureMgr keeps one
    // feature per id, so the ids must differ.
    id.bytes[0] = uint8_t(i);
    id.bytes[1] = uint8_t(i >> 8);
    const unsigned span = layer->root->add_feature_ref(layer->AddFeature(id));
    layer->root->insert_vertices(span, 0, geometries[i].data(), geometries[i].size());
  }
  return layer;
}

struct Data {
  std::vector<P> points;
  std::vector<std::vector<P>> rings;
  std::vector<P> locations;
  Layer* point_layer = nullptr;
  Layer* area_layer = nullptr;

  Data() {
    // The library must be set up before MakeLayer adds features: FeatureMgr::create returns null
    // while the feature class has no tag.
    qmInit();
    VectorLayer::Initialize();
    std::mt19937 random(9);
    std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.2, 1.2);
    std::vector<std::vector<P>> singles;
    for (unsigned i = 0; i < kPoints; ++i) {
      points.push_back(P(lon(random), lat(random)));
      singles.push_back({points.back()});
    }
    // Rings on a 15 x 12 grid of cells, each a wobbly circle in its cell.
    for (unsigned i = 0; i < kPolygons; ++i) {
      // i % 15 is the column and the integer i / 15 the row: i = 16 gives column 1, row 1, centre
      // about (-2.51, -0.9). 177 rings fill eleven rows and twelve cells of the last.
      const double cx = -M_PI + (i % 15 + 0.5) * 2 * M_PI / 15, cy = -1.2 + (i / 15 + 0.5) * 2.4 / 12;
      std::vector<P> ring;
      for (unsigned k = 0; k < kRing; ++k) {
        // sin(5a) makes five lobes, with r between 0.12 and 0.18. At k = 15 a ring reaches 0.126
        // above its centre, while the ring one row up starts 0.116 above it, so a point can be
        // inside both.
        const double a = 2 * M_PI * k / kRing, r = 0.15 * (1 + 0.2 * std::sin(5 * a));
        ring.push_back(P(cx + r * std::cos(a), cy + 0.7 * r * std::sin(a)));
      }
      // The first vertex is repeated to close the ring, so a stored ring holds 61 points.
      ring.push_back(ring.front());
      rings.push_back(ring);
    }
    // 37 shares no factor with 243, so the 64 picks are distinct points (i = 7 gives 259 % 243 =
    // 16). Each location is a stored point, so a nearest search has a match at distance 0.
    for (unsigned i = 0; i < 64; ++i) locations.push_back(points[(i * 37) % kPoints]);
    point_layer = MakeLayer(singles);
    area_layer = MakeLayer(rings);
  }
};

Data& D() {
  static Data data;
  return data;
}

void BM_FindNearest(benchmark::State& state) {
  const unsigned k = unsigned(state.range(0));
  DataSearch search;
  search.setsize(k);
  search.flags |= DataSearch::kRoot;
  size_t i = 0;
  for (auto _ : state) {
    search.clear();
    search.max_distance = 0.5;
    search.location = D().locations[i++ % D().locations.size()];
    FindNearestPoints(*D().point_layer, search, false);
    benchmark::DoNotOptimize(search.count());
  }
}

// The k nearest by a scan of the same points and a partial sort.
void BM_BruteNearest(benchmark::State& state) {
  const unsigned k = unsigned(state.range(0));
  // Sized for every point up front, so the loop never allocates; only the first n entries belong
  // to the current query.
  std::vector<std::pair<double, unsigned>> d(kPoints);
  size_t i = 0;
  for (auto _ : state) {
    const P at = D().locations[i++ % D().locations.size()];
    size_t n = 0;
    for (unsigned j = 0; j < kPoints; ++j) {
      // Distances stay squared, as the order is the same without a root; the 0.5 cutoff is then a
      // radius of about 0.71. x is not wrapped, so points on either side of the +-pi seam count as
      // far apart.
      const double dx = D().points[j].x - at.x, dy = D().points[j].y - at.y, dd = dx * dx + dy * dy;
      if (dd < 0.5) d[n++] = {dd, j};
    }
    // Fewer than k points may pass the cutoff; without this limit partial_sort's middle would lie
    // past its end. Equal distances sort by index, the pair's second member.
    const size_t keep = std::min<size_t>(k, n);
    std::partial_sort(d.begin(), d.begin() + long(keep), d.begin() + long(n));
    benchmark::DoNotOptimize(d.data());
  }
}

void BM_FindInside(benchmark::State& state) {
  DataSearch search;
  search.setsize(5);
  size_t i = 0;
  for (auto _ : state) {
    search.clear();
    search.location = D().locations[i++ % D().locations.size()];
    FindInside(*D().area_layer, search);
    benchmark::DoNotOptimize(search.count());
  }
}

// Crossing-number test of the point against every ring.
void BM_BruteInside(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const P at = D().locations[i++ % D().locations.size()];
    unsigned found = 0;
    for (const std::vector<P>& ring : D().rings) {
      bool in = false;
      // b trails a by one vertex and starts at the last one. As the rings are closed, that first
      // edge has no length and never flips the result.
      for (size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++) {
        // Both ends are tested with the same strict >, so where a ring passes upward through a
        // vertex at exactly at.y, only one of its two edges counts. Horizontal edges fail the
        // test, so the divisor is never zero.
        if ((ring[a].y > at.y) != (ring[b].y > at.y) &&
            at.x < (ring[b].x - ring[a].x) * (at.y - ring[a].y) / (ring[b].y - ring[a].y) + ring[a].x)
          in = !in;
      }
      found += in;
    }
    benchmark::DoNotOptimize(found);
  }
}

struct Call {
  qmHandle ctx = 0, object = 0;
  unsigned method = 0;
  qmDataLayer* layer = nullptr;
  Call() {
    // Runs the library setup in Data before the first qm call below.
    D();
    global::layer_mgr = &LayerMgr::Get();
    ctx = qmCreateContext();
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmPointLayer::classTag);
    object = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", object);
    layer = static_cast<qmDataLayer*>(APIManager::objectForHandle(object));
    layer->m_layer = D().point_layer;
    // The id is looked up by name once, so the timed sends pass just the number; it stays 0 if no
    // entry matches.
    const qm::vector<qmMethodInfo>* table = APIManager::methodTable(qmPointLayer::classTag);
    for (const qmMethodInfo& m : *table)
      if (m.name == "getGID") method = m.methodId;
  }
};

Call& C() {
  static Call call;
  return call;
}

// Times the send together with fetching the result from the context; the direct benchmark has no
// such fetch, so the ratio includes it.
void BM_SendGetGID(benchmark::State& state) {
  for (auto _ : state) {
    qmSend(C().ctx, C().object, C().method, "");
    benchmark::DoNotOptimize(qmGeti(C().ctx, C().ctx, QM_ATTR_RESULT));
  }
}

void BM_DirectGetGID(benchmark::State& state) {
  qmAPIContext* ctx = static_cast<qmAPIContext*>(APIManager::objectForHandle(C().ctx));
  for (auto _ : state) {
    C().layer->getGID(ctx);
    benchmark::DoNotOptimize(ctx);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  // The names are the keys of reporter.times. Arg adds its value to them, as in
  // "BM_FindNearest/1", so the lookups below have to match.
  for (auto* b : {benchmark::RegisterBenchmark("BM_FindNearest", BM_FindNearest)->Arg(1)->Arg(5),
                  benchmark::RegisterBenchmark("BM_BruteNearest", BM_BruteNearest)->Arg(1)->Arg(5),
                  benchmark::RegisterBenchmark("BM_FindInside", BM_FindInside),
                  benchmark::RegisterBenchmark("BM_BruteInside", BM_BruteInside),
                  benchmark::RegisterBenchmark("BM_SendGetGID", BM_SendGetGID),
                  benchmark::RegisterBenchmark("BM_DirectGetGID", BM_DirectGetGID)})
    b->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&reporter](const char* what, const std::string& ours, const std::string& bare) {
    const double a = reporter.times[ours], b = reporter.times[bare];
    if (a > 0 && b > 0)
      std::printf("%s: %.0f ns beside %.0f ns; ratio %.2f%s\n", what, a, b, a / b,
                  reporter.CpuRatio(ours, bare).c_str());
  };
  ratio("findNearest k=1 over 243 points", "BM_FindNearest/1", "BM_BruteNearest/1");
  ratio("findNearest k=5 over 243 points", "BM_FindNearest/5", "BM_BruteNearest/5");
  ratio("findInside over 177 polygons", "BM_FindInside", "BM_BruteInside");
  ratio("getGID through qmSend", "BM_SendGetGID", "BM_DirectGetGID");
  reporter.PrintTimeRatio("findNearest k=1 / brute force", "BM_FindNearest/1", "BM_BruteNearest/1", bench::AtMost(1.5));
  reporter.PrintTimeRatio("findNearest k=5 / brute force", "BM_FindNearest/5", "BM_BruteNearest/5", bench::AtMost(1.5));
  reporter.PrintTimeRatio("findInside / brute force", "BM_FindInside", "BM_BruteInside", bench::AtMost(1.5));
  reporter.PrintTimeRatio("getGID through qmSend / direct", "BM_SendGetGID", "BM_DirectGetGID", bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
