// The scene graph's frame beside bare loops of the same work, in one run,
// printing the ratios: the walk over 10,000 nodes beside a walk that only
// computes world matrices and bounding spheres; the opaque pass of 200 mesh
// instances beside bare GLES 1.1 draws of the same buffers, matrices and
// texture (1,024 and 12 triangles); and a frame with an armed pick beside
// the same frame without, apart and in turn. Every drawing iteration ends
// with glFinish.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

// Scene lengths are in earth radii, so this is one metre as a share of a radius of 6,372,795 m;
// 20,000,000 * kMetre comes to about 3.14 radii.
const double kMetre = 1.0 / 6372795.0;

// `bytes` is a size in bytes, not a count of items: Grid passes 4 per float and 2 per index. The
// raw pointer goes to the caller, and Grid hands it on to the mesh.
IBufferObject* Buffer(const void* data, unsigned bytes) {
  IBufferObject* b = global::gl->CreateBufferObject();
  b->Setup(3, 1, nullptr);
  b->Load(bytes, data);
  return b;
}

// A flat grid of `quads` x 2 triangles in [-1, 1]^2 facing +z, textured white.
TriangleMesh Grid(int columns, int rows) {
  // Indices are 16 bits wide, so (columns + 1) * (rows + 1) must not pass 65,536. Grid(32, 16) has
  // 33 * 17 = 561 vertices and 32 * 16 * 2 = 1,024 triangles; Grid(3, 2) has 12 of each.
  std::vector<float> p, n, t;
  std::vector<uint16_t> idx;
  // Both bounds are inclusive because a row of n quads needs n + 1 vertices.
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= columns; ++x) {
      p.insert(p.end(), {2.0f * x / columns - 1, 2.0f * y / rows - 1, 0});
      n.insert(n.end(), {0, 0, 1});
      t.insert(t.end(), {float(x) / columns, float(y) / rows});
    }
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      // The corners of one quad, with c and d one row above a and b. For 32 columns the first quad
      // is a=0, b=1, c=33, d=34, giving triangles 0,1,34 and 0,34,33, both counter-clockwise seen
      // from +z, in line with the normals.
      const uint16_t a = uint16_t(y * (columns + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + columns + 1),
                     d = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  TriangleMesh mesh;
  mesh.TakeBuffers(Buffer(p.data(), unsigned(p.size() * 4)), Buffer(n.data(), unsigned(n.size() * 4)),
                   Buffer(t.data(), unsigned(t.size() * 4)), Buffer(idx.data(), unsigned(idx.size() * 2)));
  mesh.m_vertex_count = unsigned(p.size() / 3);
  mesh.m_index_count = unsigned(idx.size());
  // No texture: the renderer draws it with the built-in white one, and the
  // instance stays in the opaque pass.
  return mesh;
}

// A null graph marks a scene not yet built. The planet camera is kept beside the graph because
// every PreRender call takes it.
struct Scene {
  SceneGraph* graph = nullptr;
  base::Camera planet;
};

// 1,000 models spread over the globe, each with 9 relative mesh instances;
// the camera 20,000 km out, so about half lie behind the earth.
Scene* Walked() {
  // Built on the first call and kept for the whole run, so both walk benchmarks and all their
  // repetitions go over the same nodes and set-up is not repeated.
  static Scene scene;
  if (scene.graph) return scene.graph ? &scene : nullptr;
  scene.graph = new SceneGraph;
  SceneGraph& g = *scene.graph;
  g.SetCameraPose(Vector3<double>(0.2, 0.3, 1 + 20000000 * kMetre), Vector3<double>(0, -M_PI / 2, 0));
  TriangleMesh mesh;
  mesh.m_local.scale(50000 * kMetre);
  // A fixed seed keeps the layout the same from run to run, so times can be compared.
  std::mt19937 random(7);
  // The sine of the latitude is drawn evenly, not the latitude itself: equal steps in z cover
  // equal areas of a sphere, while even latitudes would crowd models at the poles.
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), z(-1, 1);
  for (int m = 0; m < 1000; ++m) {
    // One holder and nine instances per model make 1,000 + 9,000 = 10,000 nodes.
    const uint32_t model = g.AddNode(0, false);
    base::Orientation& o = g.GetSceneNode(model)->m_orientation;
    o.m_lla = Vector3<double>(lon(random), std::asin(z(random)), 1.0);
    o.SetEarth();
    for (int i = 0; i < 9; ++i) {
      const uint32_t id = g.AddTriangleMesh(mesh, model, true);
      // Instances stand 100 km apart along the model's x axis, from 0 to 800 km.
      static_cast<SceneNode*>(g.GetSceneNode(id))->m_local =
          Matrix44<double>::create_translate(Vector3<double>(i * 100000 * kMetre, 0, 0));
    }
  }
  g.UpdateCamera(0.0);
  return &scene;
}

// Empties the draw queues without drawing them, so that one walk's entries do not pile onto the
// next. Its cost is part of the time BM_SceneWalk reports.
void ClearQueues(SceneGraph& g) {
  g.m_opaque.clear();
  g.m_drawn.clear();
  while (!g.m_translucent.empty()) g.m_translucent.pop();
  while (!g.m_ortho.empty()) g.m_ortho.pop();
}

void BM_SceneWalk(benchmark::State& state) {
  SceneGraph& g = *Walked()->graph;
  for (auto _ : state) {
    g.Update();
    ClearQueues(g);
  }
}

// What any walk must do: each node's world matrix and bounding sphere.
void BM_BareWalk(benchmark::State& state) {
  SceneGraph& g = *Walked()->graph;
  double sum = 0;
  for (auto _ : state) {
    for (size_t i = 1; i < g.m_nodes.size(); ++i) {
      ISceneNode* n = g.m_nodes[i];
      n->CalcWorldTransform();
      // The sphere is centred on the transformed box centre, and its radius is the distance from
      // there to the transformed min corner. Both points have w = 1, so the translation cancels in
      // the difference.
      const Vector4<double> c = n->World() * Vector4<double>(n->m_box.Center(), 1);
      sum += (c - n->World() * Vector4<double>(n->m_box.min, 1)).length3();
    }
  }
  // Using the sum keeps the compiler from dropping the whole loop as work without a result.
  benchmark::DoNotOptimize(sum);
}

// 200 instances of one mesh in a 20 x 10 grid filling the view.
Scene* Drawn(int triangles) {
  static Scene scenes[2];
  // One scene per mesh size: 12 triangles or fewer use slot 0, anything more slot 1. Every count
  // above 12 gets the same 1,024-triangle grid.
  Scene& scene = scenes[triangles > 12];
  if (scene.graph) return &scene;
  scene.graph = new SceneGraph;
  SceneGraph& g = *scene.graph;
  g.SetCameraPose(Vector3<double>(0, 0, 1 + 3000 * kMetre), Vector3<double>(0, -M_PI / 2, 0));
  // The placement below reads m_view_camera, so the camera has to be brought up to date first.
  g.UpdateCamera(0.0);
  TriangleMesh mesh = triangles > 12 ? Grid(32, 16) : Grid(3, 2);
  // The mesh spans -1 to 1, so it becomes 120 km wide, less than the 150 km and 250 km spacing
  // below; neighbours do not overlap.
  mesh.m_local.scale(60 * kMetre);
  const base::Camera& c = g.m_view_camera;
  for (int i = 0; i < 200; ++i) {
    const uint32_t holder = g.AddNode(0, false);
    Vector3<double> at = c.m_position.xyz() + c.m_direction.xyz().normalized() * (2000 * kMetre);
    // Centres the grid on the view axis, 2,000 km ahead of the camera. `i / 20` is an integer
    // division: i = 45 is column 5 of row 2, so it lands at -4.5 * 150 = -675 km and -2.5 * 250 =
    // -625 km along the camera's first two axes.
    at = at + c.m_frame.get_col(0).xyz() * ((i % 20 - 9.5) * 150 * kMetre) +
         c.m_frame.get_col(1).xyz() * ((i / 20 - 4.5) * 250 * kMetre);
    // Each holder takes the camera's axes, so the flat meshes stand square to the view. The
    // position is set afterwards because this assignment overwrites the whole matrix, column 3
    // included.
    g.GetSceneNode(holder)->m_orientation.m_matrix = c.m_frame;
    g.GetSceneNode(holder)->m_orientation.m_matrix.set_col(3, Vector4<double>(at, 1));
    g.AddTriangleMesh(mesh, holder, true);
  }
  // Fills m_opaque once. The two opaque benchmarks draw from that queue and do not call PreRender
  // themselves.
  g.PreRender(scene.planet, Vector2<double>(0, 0), nullptr, nullptr);
  return &scene;
}

// Times the pass alone. Only m_drawn is emptied between iterations; m_opaque is left as the set to
// draw again.
void BM_SceneOpaque(benchmark::State& state) {
  SceneGraph& g = *Drawn(int(state.range(0)))->graph;
  for (auto _ : state) {
    g.RenderOpaque();
    g.m_drawn.clear();
    glFinish();
  }
}

void BM_BareOpaque(benchmark::State& state) {
  SceneGraph& g = *Drawn(int(state.range(0)))->graph;
  struct Draw {
    Matrix44<float> projection, model_view;
    TriangleMesh* mesh;
  };
  // Matrices and meshes are gathered before the clock starts, so the loop times little more than
  // GL calls. View and model are multiplied in double and only then narrowed: near one earth
  // radius a float steps by about 0.76 m, and the large translations should cancel before that.
  std::vector<Draw> draws;
  for (const SceneGraph::tInstanceInfo& e : g.m_opaque) {
    Matrix44<double> model, view, projection;
    g.GetModelViewProj(e.node, model, view, projection, false);
    draws.push_back({Matrix44<float>(projection), Matrix44<float>(view * model), g.TriangleMeshOf(g.GetSceneNodeID(e.node))});
  }
  const GLuint white = global::gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite)->GetName();
  glDepthRangef(0.2f, 1.0f);
  for (auto _ : state) {
    for (const Draw& d : draws) {
      // glLoadMatrixf reads its 16 floats column by column, hence the transpose. It works on
      // copies, since transposing the stored matrices would flip them back on every second
      // iteration.
      Matrix44<float> p = d.projection, mv = d.model_view;
      p.transpose();
      mv.transpose();
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(&p(0, 0));
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(&mv(0, 0));
      glBindTexture(GL_TEXTURE_2D, white);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      global::gl->BindVertexCoord(d.mesh->m_buffers->positions, 3, IOpenGL::kFloat, 0, 0);
      global::gl->BindTexCoord(0, d.mesh->m_buffers->texcoords, 2, IOpenGL::kFloat, 0, 0);
      global::gl->BindIndexArray(d.mesh->m_buffers->indices);
      // With an index buffer bound, the null pointer means byte offset 0 in that buffer.
      glDrawElements(GL_TRIANGLES, GLsizei(d.mesh->m_index_count), GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  }
}

// One whole frame in the order the graph needs: queue, draw the three passes, finish. All frame
// benchmarks share it, so the armed pick is their only difference.
void Frame(SceneGraph& g, base::Camera& planet) {
  g.PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
  g.RenderOpaque();
  g.RenderTranslucent();
  g.RenderOrthographic();
  g.PostRender();
  glFinish();
}

// The pick wants a callback; an empty one adds no work of its own to the timing.
void Ignore(uint64_t, int32_t) {}


void BM_FrameWithoutPick(benchmark::State& state) {
  Scene& s = *Drawn(12);
  for (auto _ : state) Frame(*s.graph, s.planet);
}

void BM_FrameWithPick(benchmark::State& state) {
  Scene& s = *Drawn(12);
  for (auto _ : state) {
    // Armed again before every frame and inside the timed loop, so the cost of arming counts too.
    s.graph->Pick(Vector2<int>(160, 230), Ignore, 0);
    Frame(*s.graph, s.planet);
  }
}

// The two frames in turn, each timed alone: a busy machine slows both
// alike, so the ratio of their sums holds steadier than one of two runs.
struct InTurn {
  // Seconds summed over every iteration of every repetition. Each iteration adds one frame to both
  // sums, so their ratio needs no count.
  double plain = 0, picked = 0;
} g_in_turn;

void BM_FramesInTurn(benchmark::State& state) {
  Scene& s = *Drawn(12);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point a = Clock::now();
    Frame(*s.graph, s.planet);
    // One reading ends the plain frame and starts the picked one. Frame ends in glFinish, so the
    // first frame's drawing is not charged to the second.
    const Clock::time_point b = Clock::now();
    s.graph->Pick(Vector2<int>(160, 230), Ignore, 0);
    Frame(*s.graph, s.planet);
    const Clock::time_point c = Clock::now();
    g_in_turn.plain += std::chrono::duration<double>(b - a).count();
    g_in_turn.picked += std::chrono::duration<double>(c - b).count();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qmGLViewCreate(0, 0)) {
    std::fprintf(stderr, "no OpenGL ES 1.1 view: %s\n", qmGLViewError());
    return 1;
  }
  // The scenes create their buffers through global::gl, so the view and the device must be in
  // place before any benchmark runs.
  gltest::BindDeviceToView();
  global::gl->m_viewport->SetWindow(AABR<int>(0, 0, QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT));
  bench::TimeReporter reporter;
  // The names are looked up again below, and Arg adds its value to them, as in
  // "BM_SceneOpaque/1024"; a renamed benchmark must be renamed there as well.
  for (auto* b : {benchmark::RegisterBenchmark("BM_BareWalk", BM_BareWalk),
                  benchmark::RegisterBenchmark("BM_SceneWalk", BM_SceneWalk),
                  benchmark::RegisterBenchmark("BM_BareOpaque", BM_BareOpaque)->Arg(1024)->Arg(12),
                  benchmark::RegisterBenchmark("BM_SceneOpaque", BM_SceneOpaque)->Arg(1024)->Arg(12),
                  benchmark::RegisterBenchmark("BM_FrameWithoutPick", BM_FrameWithoutPick),
                  benchmark::RegisterBenchmark("BM_FrameWithPick", BM_FrameWithPick),
                  benchmark::RegisterBenchmark("BM_FramesInTurn", BM_FramesInTurn)}) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  // Prints only when both times are above 0, which also guards the division. Times of 150 and 100
  // print as 1.50x.
  auto ratio = [&](const char* what, const char* ours, const char* bare, const char* goal) {
    const double a = reporter.times[ours], b = reporter.times[bare];
    if (a > 0 && b > 0) std::printf("%s: %.2fx (%s)%s\n", what, a / b, goal, reporter.CpuRatio(ours, bare).c_str());
  };
  ratio("walk of 10,000 nodes beside a bare walk", "BM_SceneWalk", "BM_BareWalk", "goal <= 2.0x");
  ratio("opaque pass, 200 x 1,024 triangles, beside bare draws", "BM_SceneOpaque/1024", "BM_BareOpaque/1024",
        "goal <= 1.3x");
  ratio("opaque pass, 200 x 12 triangles, beside bare draws", "BM_SceneOpaque/12", "BM_BareOpaque/12", "no goal");
  ratio("frame with an armed pick beside one without", "BM_FrameWithPick", "BM_FrameWithoutPick", "goal <= 1.1x");
  // The sum stays 0 when the in-turn benchmark did not run, for example under a filter.
  if (g_in_turn.plain > 0)
    std::printf("the same, the two frames in turn: %.2fx (goal <= 1.1x)\n", g_in_turn.picked / g_in_turn.plain);
  reporter.PrintTimeRatio("walk of 10,000 nodes / bare walk", "BM_SceneWalk", "BM_BareWalk", bench::AtMost(2));
  reporter.PrintTimeRatio("opaque pass, 200 x 1,024 triangles / bare draws", "BM_SceneOpaque/1024",
                          "BM_BareOpaque/1024", bench::AtMost(1.3));
  reporter.PrintTimeRatio("opaque pass, 200 x 12 triangles / bare draws", "BM_SceneOpaque/12", "BM_BareOpaque/12",
                          bench::NoGoal());
  reporter.PrintTimeRatio("frame with an armed pick / without", "BM_FrameWithPick", "BM_FrameWithoutPick",
                          bench::AtMost(1.1));
  bench::PrintRatio("frame with an armed pick / without, in turn", g_in_turn.picked, g_in_turn.plain,
                    bench::AtMost(1.1));
  benchmark::Shutdown();
  return 0;
}
