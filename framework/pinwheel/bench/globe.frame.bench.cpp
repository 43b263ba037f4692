// Settled frames of the globe at the render tests' three views, as the
// program runs them ("update" + "runOnce": the client's update, the
// planet's refinement and passes, the swap), beside a bare OpenGL ES 1.1
// draw of the same triangles and textures: the frame's drawn nodes, each
// with its vertex buffer, its imagery texture and texture matrix, over the
// shared grid strip, after a clear. Both end each frame with glFinish (a
// pbuffer's swap presents nothing). Prints ours / bare per view, with the
// triangles and draw calls of a frame. The world's own configuration: the
// halo on ("atmo_scattering" true), fog on; the bare draw has neither, so
// the halo's glow (most of the 60 km view) is part of the frame's excess.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/active.resources.h"
#include "quillmoor/client/planet/planet.h"

namespace {

// The globe without the application's layers.
const char* const kBareGlobe[] = {"app_layers=none", nullptr};


const qmGlobeView kViews[3] = {{{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}},
                               {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}},
                               {{86.0, 25.0, 60000.0, 0.0, -12.0}, {86.0, 20.0}}};
const char* const kNames[3] = {"whole earth 20000 km", "continent 2000 km", "Himalaya 60 km"};
// Ours / bare at most: the whole earth's frame adds little to the bare draw.
const double kGoals[3] = {1.1, 1.2, 1.2};

struct Draw {
  GLuint buffer = 0, texture = 0;
  GLfloat modelview[16], texture_matrix[16];
};

struct Scene {
  int view = -1;
  std::vector<Draw> draws;
  GLfloat projection[16];
  GLuint points = 0, indices = 0;
  unsigned index_count = 0;
  unsigned draw_calls = 0;
} g_scene;

qmObject g_framework;

void ColumnMajor(const Matrix44<double>& m, GLfloat* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = GLfloat(m(r, c));
}

GLuint NameOf(IBufferObject* b) {
  auto* gl_buffer = dynamic_cast<opengl::BufferObject*>(b);
  return gl_buffer ? gl_buffer->GetName() : 0;
}

void OurFrame() {
  qmCall(g_framework, "update", "");
  qmCall(g_framework, "runOnce", "");
  glFinish();
}

// Settles at the view and records what its frame draws.
void Use(int view) {
  if (g_scene.view == view) return;
  g_scene.view = view;
  qmGlobeSetView(&kViews[view]);
  qmGlobeSettle(100000, 120.0);
  OurFrame();
  Planet* planet = global::active_planet;
  g_scene.draw_calls = planet->m_drawing.m_draw_calls;
  g_scene.index_count = planet->m_drawing.m_grid.index_count;
  g_scene.points = NameOf(planet->m_drawing.m_grid.points);
  g_scene.indices = NameOf(planet->m_drawing.m_grid.indices);
  ColumnMajor(planet->m_projection, g_scene.projection);
  g_scene.draws.clear();
  planet->Subdivide();  // the settled frame's draw list again
  for (base::ENode* node : planet->m_draw_list) {
    Draw d;
    d.buffer = NameOf(get_active_vb(node));
    const base::ENode* source = node->m_nearest[0];
    ITextureObject* texture = source ? get_active_tx(source, 0) : nullptr;
    d.texture = texture ? texture->GetName() : 0;
    const Vector4<float> t = source ? RegionInSource(node->m_region, source->m_region) : Vector4<float>(0, 0, 1, 1);
    Matrix44<double> tm;
    tm(0, 0) = t.z;
    tm(1, 1) = t.w;
    tm(0, 3) = t.x;
    tm(1, 3) = t.y;
    ColumnMajor(tm, d.texture_matrix);
    ColumnMajor(planet->m_view * node->m_frame, d.modelview);
    g_scene.draws.push_back(d);
  }
  planet->m_draw_list.clear();
}

void BareFrame() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(g_scene.projection);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, g_scene.points);
  glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_scene.indices);
  for (const Draw& d : g_scene.draws) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(d.modelview);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(d.texture_matrix);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    glBindBuffer(GL_ARRAY_BUFFER, d.buffer);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glDrawElements(GL_TRIANGLE_STRIP, GLsizei(g_scene.index_count), GL_UNSIGNED_SHORT, nullptr);
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The grid's indices stay bound: the device layer keeps them bound for
  // the planet's frames and does not bind them again.
  iphoneSwapBuffers();
  glFinish();
}

void Counters(benchmark::State& state) {
  state.counters["draw_calls"] = double(g_scene.draws.size());
  state.counters["triangles"] = double(g_scene.draws.size()) * double(g_scene.index_count - 2);
}

void BM_GlobeFrame(benchmark::State& state) {
  Use(int(state.range(0)));
  for (auto _ : state) OurFrame();
  Counters(state);
  state.counters["planet_draw_calls"] = g_scene.draw_calls;
}

void BM_BareGles11(benchmark::State& state) {
  Use(int(state.range(0)));
  for (auto _ : state) BareFrame();
  Counters(state);
}

BENCHMARK(BM_GlobeFrame)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGles11)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobeFrame)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGles11)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobeFrame)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGles11)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qmInit();
  const qmHandle ctx = qmCreateContext();
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), kBareGlobe, &kViews[0]) || qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  // Frames are not read back while measured.
  qmGLViewSetCapture(nullptr, nullptr);
  g_framework = qmMakeObject(qmClassId("qmFramework"));
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  for (int v = 0; v < 3; ++v) {
    const std::string arg = "/" + std::to_string(v);
    const double ours = reporter.times["BM_GlobeFrame" + arg], bare = reporter.times["BM_BareGles11" + arg];
    if (ours > 0 && bare > 0)
      std::printf("%s: globe frame / bare GLES 1.1 draw = %.2f%s\n", kNames[v], ours / bare,
                  reporter.CpuRatio("BM_GlobeFrame" + arg, "BM_BareGles11" + arg).c_str());
  }
  for (int v = 0; v < 3; ++v) {
    const std::string arg = "/" + std::to_string(v);
    bench::PrintRatio(std::string("settled frame / bare GLES 1.1, ") + kNames[v], reporter.times["BM_GlobeFrame" + arg],
                      reporter.times["BM_BareGles11" + arg], bench::AtMost(kGoals[v]));
  }
  qmGlobeStop();
  return 0;
}
