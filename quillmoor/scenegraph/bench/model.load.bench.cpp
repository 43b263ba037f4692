// Built with -DQM_BUILD_BENCHMARKS=ON, run by hand: the bunny (34,835
// vertices, 69,666 triangles) loaded from its OBJ file (parse, shared
// corners, normalisation, the cache written) beside the same model loaded
// from that cache, beside assimp importing the OBJ file with identical
// vertices joined; and the model made drawable from its cache (read, then
// its buffer objects set up and loaded on the offscreen device) beside the
// bare cache read plus bare GL uploads of the same bytes. All in one run;
// the ratios are printed, no time is a pass mark.
#include <GLES/gl.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/scenegraph/model.object.h"
#include "quillmoor/scenegraph/model.source.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

namespace {

std::string g_folder;

std::string Name() { return g_folder + "/bunny"; }

void BM_ObjLoad(benchmark::State& state) {
  ModelData model;
  std::string folder;
  for (auto _ : state) {
    unlink((Name() + ".model").c_str());
    if (!LoadModelFiles(Name(), model, folder)) state.SkipWithError("the bunny did not load");
  }
}

void BM_CacheLoad(benchmark::State& state) {
  ModelData model;
  std::string folder;
  LoadModelFiles(Name(), model, folder);  // makes the cache
  for (auto _ : state)
    if (!LoadModelFiles(Name(), model, folder)) state.SkipWithError("the cache did not load");
}

// Object3D::Setup from the cache: the read, then four buffer objects per
// mesh through the device and the built-in white texture.
void BM_CacheIntoGl(benchmark::State& state) {
  ModelData model;
  std::string folder;
  LoadModelFiles(Name(), model, folder);  // makes the cache
  for (auto _ : state) {
    Object3D* object = mem::make<Object3D>();
    object->Setup(Name());
    if (!object->IsLoaded()) state.SkipWithError("the bunny did not become drawable");
    object->Release();
  }
  glFinish();
}

// What any drawable load must do: read the cache and hand each array to GL
// in a buffer of its own.
void BM_BareCacheIntoGl(benchmark::State& state) {
  ModelData model;
  std::string folder;
  LoadModelFiles(Name(), model, folder);
  for (auto _ : state) {
    if (!LoadModelFiles(Name(), model, folder)) state.SkipWithError("the cache did not load");
    for (const ModelMeshRecord& r : model.meshes) {
      const struct {
        GLenum target;
        uint32_t offset;
        size_t bytes;
      } arrays[4] = {{GL_ARRAY_BUFFER, r.positions, size_t(r.vertex_count) * 12},
                     {GL_ARRAY_BUFFER, r.normals, size_t(r.vertex_count) * 12},
                     {GL_ARRAY_BUFFER, r.texcoords, size_t(r.vertex_count) * 8},
                     {GL_ELEMENT_ARRAY_BUFFER, r.indices, size_t(r.index_count) * 2}};
      GLuint names[4];
      glGenBuffers(4, names);
      for (int i = 0; i < 4; ++i) {
        glBindBuffer(arrays[i].target, names[i]);
        glBufferData(arrays[i].target, GLsizeiptr(arrays[i].bytes), model.blob(arrays[i].offset), GL_STATIC_DRAW);
      }
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      glDeleteBuffers(4, names);
    }
  }
  glFinish();
}

void BM_AssimpImport(benchmark::State& state) {
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(Name() + ".obj", aiProcess_JoinIdenticalVertices);
    if (!scene) state.SkipWithError("assimp did not import the bunny");
    benchmark::DoNotOptimize(scene);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string source = QM_SOURCE_CACHE_DIR "/glmark2-data/bunny.obj";
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s is missing: run bash scripts/fetch-sources.sh --test\n", source.c_str());
    return 1;
  }
  char pattern[] = "/tmp/qm_model_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_folder = pattern;
  std::ofstream(Name() + ".obj", std::ios::binary) << in.rdbuf();
  if (!qmGLViewCreate(0, 0)) {
    std::fprintf(stderr, "no OpenGL ES 1.1 view: %s\n", qmGLViewError());
    return 1;
  }
  gltest::BindDeviceToView();
  qmInit();
  qmInitScenegraph();  // the texture and buffer resources the models use

  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_ObjLoad", BM_ObjLoad),
                  benchmark::RegisterBenchmark("BM_CacheLoad", BM_CacheLoad),
                  benchmark::RegisterBenchmark("BM_AssimpImport", BM_AssimpImport),
                  benchmark::RegisterBenchmark("BM_CacheIntoGl", BM_CacheIntoGl),
                  benchmark::RegisterBenchmark("BM_BareCacheIntoGl", BM_BareCacheIntoGl)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  auto ratio = [&](const char* what, const char* ours, const char* other, const char* goal) {
    const double a = reporter.times[ours], b = reporter.times[other];
    if (a > 0 && b > 0) std::printf("%s: %.3gx (%s)%s\n", what, a / b, goal, reporter.CpuRatio(ours, other).c_str());
  };
  ratio("bunny from its cache beside from its OBJ file", "BM_CacheLoad", "BM_ObjLoad", "goal <= 0.2x");
  ratio("bunny from its OBJ file beside assimp's import", "BM_ObjLoad", "BM_AssimpImport", "goal <= 2.0x");
  ratio("bunny drawable from its cache beside from its OBJ file", "BM_CacheIntoGl", "BM_ObjLoad", "goal <= 0.2x");
  ratio("bunny drawable from its cache beside a bare read and bare GL uploads", "BM_CacheIntoGl",
        "BM_BareCacheIntoGl", "no goal set");
  reporter.PrintTimeRatio("bunny from its cache / from its OBJ file", "BM_CacheLoad", "BM_ObjLoad", bench::AtMost(0.2));
  reporter.PrintTimeRatio("bunny from its OBJ file / assimp's import", "BM_ObjLoad", "BM_AssimpImport",
                          bench::AtMost(2));
  reporter.PrintTimeRatio("bunny drawable from its cache / from its OBJ file", "BM_CacheIntoGl", "BM_ObjLoad",
                          bench::AtMost(0.2));
  reporter.PrintTimeRatio("bunny drawable from its cache / bare read and GL uploads", "BM_CacheIntoGl",
                          "BM_BareCacheIntoGl", bench::NoGoal());
  unlink((Name() + ".obj").c_str());
  unlink((Name() + ".model").c_str());
  rmdir(g_folder.c_str());
  benchmark::Shutdown();
  return 0;
}
