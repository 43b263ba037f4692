// Built with -DQM_BUILD_BENCHMARKS=ON, run by hand: the bunny (34,835
// vertices, 69,666 triangles) loaded from its OBJ file (parse, shared
// corners, normalisation, the cache written) beside the same model loaded
// from that cache, beside assimp importing the OBJ file with identical
// vertices joined, all in one run; the ratios are printed, no time is a
// pass mark.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/scenegraph/model.source.h"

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

  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_ObjLoad", BM_ObjLoad),
                  benchmark::RegisterBenchmark("BM_CacheLoad", BM_CacheLoad),
                  benchmark::RegisterBenchmark("BM_AssimpImport", BM_AssimpImport)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* ours, const char* other, const char* goal) {
    const double a = reporter.times[ours], b = reporter.times[other];
    if (a > 0 && b > 0) std::printf("%s: %.2fx (%s)\n", what, a / b, goal);
  };
  ratio("bunny from its cache beside from its OBJ file", "BM_CacheLoad", "BM_ObjLoad", "goal <= 0.2x");
  ratio("bunny from its OBJ file beside assimp's import", "BM_ObjLoad", "BM_AssimpImport", "goal <= 2.0x");
  unlink((Name() + ".obj").c_str());
  unlink((Name() + ".model").c_str());
  rmdir(g_folder.c_str());
  benchmark::Shutdown();
  return 0;
}
