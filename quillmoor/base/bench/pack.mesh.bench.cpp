// Pack lookups and terrain meshes beside plain loops, pair by pair in one
// run: tiles found and read through FindDataChunk + ReadDataChunk beside
// pread over the same byte ranges of the same pack, and meshes built by
// ENode::TransformVertices (into a NullGL buffer) beside a bare loop of
// polar_to_carthesian and the inverse-frame multiply over the same 35 x 35
// points. Prints tiles and meshes per second and the ratio of each pair.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/test/null.gl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/base/pack/pack.writer.h"

namespace {

// 1 + 4 + 16 + 64 + 256 = 341, so the ids run from 0 to 340.
const uint64_t kTiles = 341;  // levels 0 to 4 of the quadtree, every child
const unsigned kPayload = 4096;

// The lambda fills the static on the first call, so one pack serves the whole run and later calls
// just return its path. The process id in the name keeps two runs at once off the same file.
std::string PackPath() {
  static const std::string path = [] {
    const char* dir = getenv("TMPDIR");
    std::string p = std::string(dir ? dir : "/tmp") + "/pack_bench_" + std::to_string(getpid()) + ".qmp";
    pack::PackWriter w;
    w.AddFile("world", pack::kPackImagery, core::Date());
    std::vector<unsigned char> payload(kPayload);
    for (uint64_t id = 0; id < kTiles; ++id) {
      for (unsigned i = 0; i < kPayload; ++i) payload[i] = uint8_t(id + i);
      TileHeader h;
      h.SetVersion(uint32_t(id));
      w.AddChunk(0, id, h, payload.data(), kPayload);
    }
    if (!w.Write(p)) std::abort();
    return p;
  }();
  return path;
}

// One iteration is a pass over 341 tiles, hence the factor kTiles in the counter. The pack is
// built and opened before the timed loop. The ids asked for must be ones PackPath wrote, as info
// is used straight away.
void BM_PackLookupAndRead(benchmark::State& state) {
  pack::PackReader reader;
  if (!reader.Open(PackPath())) std::abort();
  std::vector<unsigned char> buffer(kPayload);
  TileHeader header;
  for (auto _ : state) {
    for (uint64_t id = 0; id < kTiles; ++id) {
      pack::PackReader::ChunkInfo c = reader.FindDataChunk(id, 0);
      const pack::PackDataHeader* info = reader.GetDataChunkInfo(c);
      reader.ReadDataChunk(&header, buffer.data(), c, 0, info->size);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * kTiles, benchmark::Counter::kIsRate);
}

void BM_BarePread(benchmark::State& state) {
  // The byte ranges the reader reads: header and payload of each tile.
  std::vector<std::pair<uint64_t, uint32_t>> ranges;
  {
    // The reader lives only in this block: it supplies offsets and sizes and is gone before timing
    // starts.
    pack::PackReader reader;
    if (!reader.Open(PackPath())) std::abort();
    for (uint64_t id = 0; id < kTiles; ++id) {
      pack::PackReader::ChunkInfo c = reader.FindDataChunk(id, 0);
      ranges.push_back({c.node->m_chunk_offsets[c.index], reader.GetDataChunkInfo(c)->size});
    }
  }
  // A failed open gives -1, which makes the first pread below fail and abort the run.
  int fd = open(PackPath().c_str(), O_RDONLY);
  // Header and payload lie side by side: one read of both is the floor.
  std::vector<unsigned char> buffer(6 + kPayload);
  for (auto _ : state) {
    for (const auto& r : ranges) {
      // Each read asks for 6 + 4096 = 4102 bytes. A short read counts as a failure, since it would
      // make the floor look faster than it is.
      if (pread(fd, buffer.data(), 6 + r.second, off_t(r.first)) != ssize_t(6 + r.second)) std::abort();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  close(fd);
  state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * kTiles, benchmark::Counter::kIsRate);
}

base::Node* MakeENode() { return mem::make<base::ENode>(); }

// A node at level 4 borrowing the grid of its level-3 parent.
struct MeshScene {
  test::NullGL gl;
  base::NodeMgr* mgr;
  base::ENode root;
  base::ENode* node;
  MeshScene() {
    // The GL object and the node manager are reached through globals, so they are set before any
    // node work. Two scenes must not be alive at once: the second would replace the pointers of
    // the first.
    global::gl = &gl;
    mgr = new base::NodeMgr(0, 0, 2, MakeENode);
    base::ENode::m_nodemgr = mgr;
    base::ENode::Initialize();
    root.setup_root();
    base::Node* n = &root;
    Vector2<double> point(-0.5, 0.3);
    // Each pass creates one generation of children and steps into the one holding the point; the
    // node reached at level 4 gets no children of its own.
    while (n->m_level < 4) {
      n->create_children();
      n = n->m_children[n->get_child_index(point)];
    }
    node = static_cast<base::ENode*>(n);
    base::ENode* src = node->parent();
    src->SetStacks();
    auto* p = mem::make<base::ENode::PostProcessor>(src, 2u, true);
    p->m_range = Range<double>(0, 3000);
    p->m_eif.Set(4, false, false);
    p->m_image.Create(base::TerrainImage);
    for (unsigned r = 0; r < 33; ++r)
      for (unsigned c = 0; c < 33; ++c) reinterpret_cast<float*>(p->m_image.Map(r))[c] = float(std::sin(r * 0.3 + c));
    p->Complete(3);
    mem::_do_free(p);
    // Walks the same path again from the root, as the point has not changed. A child copies its
    // branch state from its parent, so the parent must be updated first. The break comes before
    // the step down, as node has no children to index.
    for (base::ENode* a = &root;; a = static_cast<base::ENode*>(a->m_children[a->get_child_index(point)])) {
      a->SetStacks();
      if (a == &root)
        a->BranchReset();
      else
        a->BranchCopyFromParent();
      a->BranchUpdate(0.0);
      if (a == node) break;
    }
  }
  ~MeshScene() {
    // The nodes go before the manager, and the globals are cleared only after both.
    root.release_children(true);
    root.release_self(false);
    delete mgr;
    base::ENode::m_nodemgr = nullptr;
    global::gl = nullptr;
  }
};

// Building the scene is not timed, but releasing the old vertex buffer is, as part of each mesh.
void BM_TransformVertices(benchmark::State& state) {
  MeshScene scene;
  for (auto _ : state) {
    scene.node->elevation()->get_vertex_buffer().release();  // forces a rebuild
    scene.node->TransformVertices();
    benchmark::DoNotOptimize(base::ENode::transformed_vertices);
  }
  state.counters["meshes_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BarePolarLoop(benchmark::State& state) {
  MeshScene scene;
  scene.node->TransformVertices();  // the same coordinates and radii
  const unsigned n = global::terrain_mesh_size();
  std::vector<double> radii(n * n, 1.0 + 1000 / 6372795.0);
  // TransformVertices has to run before these copies. Columns take x and rows take y, so 35 + 35
  // values serve 1225 points.
  std::vector<double> xs(base::ENode::tmpx, base::ENode::tmpx + n), ys(base::ENode::tmpy, base::ENode::tmpy + n);
  Matrix44<double> inverse = scene.node->get_inverse_frame();
  std::vector<float> out(n * n * 4);
  polar_to_carthesian<double> polar;
  for (auto _ : state) {
    float* o = out.data();
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned c = 0; c < n; ++c) {
        Vector4<double> v = inverse * Vector4<double>(polar(xs[c], ys[r], radii[r * n + c]), 1.0);
        *o++ = float(v.x), *o++ = float(v.y), *o++ = float(v.z), *o++ = 1.0f;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["meshes_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;  // median real time per iteration, by benchmark name
  for (auto* b : {benchmark::RegisterBenchmark("BM_PackLookupAndRead", BM_PackLookupAndRead),
                  benchmark::RegisterBenchmark("BM_BarePread", BM_BarePread),
                  benchmark::RegisterBenchmark("BM_TransformVertices", BM_TransformVertices),
                  benchmark::RegisterBenchmark("BM_BarePolarLoop", BM_BarePolarLoop)}) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Pair {
    const char *ours, *bare, *what, *per;
    double count;
  };
  const Pair pairs[2] = {{"BM_PackLookupAndRead", "BM_BarePread", "pack tiles", "through the pack reader", double(kTiles)},
                         {"BM_TransformVertices", "BM_BarePolarLoop", "35 x 35 meshes", "through TransformVertices", 1}};
  for (const Pair& p : pairs) {
    double ours = reporter.times[p.ours], bare = reporter.times[p.bare];
    // Times are in microseconds: 341 tiles in 500 us are 341 * 1e6 / 500 = 682000 per second.
    // Against 400 us for the bare loop the ratio is 0.80, so a value below 1 means the bare loop
    // is faster. The test also avoids a division by zero.
    if (ours > 0 && bare > 0)
      std::printf("%s: %.0f/s %s, %.0f/s bare; ratio %.2f%s\n", p.what, p.count * 1e6 / ours, p.per,
                  p.count * 1e6 / bare, bare / ours, reporter.CpuRatio(p.bare, p.ours).c_str());
  }
  reporter.PrintSpeedRatio("pack tiles, pack reader / bare pread", "BM_PackLookupAndRead", "BM_BarePread",
                           bench::AtLeast(0.8));
  reporter.PrintSpeedRatio("35 x 35 meshes, TransformVertices / bare loop", "BM_TransformVertices", "BM_BarePolarLoop",
                           bench::NoGoal());
  // Comes after the benchmarks, which open the pack by name. If none of them ran, this call builds
  // the pack just to delete it.
  unlink(PackPath().c_str());
  benchmark::Shutdown();
  return 0;
}
