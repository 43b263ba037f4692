// The label cache in steady state (20 distinct labels a frame, every
// GetLabel a hit) beside rasterising and uploading the same 20 texts every
// frame, and 40 distinct labels a frame (past the 32 entries: every label
// is rendered again). One run on the offscreen device; prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/font/font2d.h"
#include "framework/framework/opengl/opengl.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"

namespace {

// Set in main before the benchmarks run and used by both of them.
IFont2D* g_font = nullptr;

// The running number makes every text different, so each one needs a cache entry of its own.
std::vector<std::string> Texts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back("Label number " + std::to_string(i));
  return texts;
}

// The argument is the number of labels per frame, and one iteration stands for one frame.
void BM_CachedLabels(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
  // Fills the cache outside the timing, so with 20 labels the loop below starts with every label
  // present.
  for (const auto& t : texts) g_font->GetLabel(t);
  for (auto _ : state) {
    for (const auto& t : texts) {
      managed_object_accessor<TextureX> label = g_font->GetLabel(t);
      // Keeps the compiler from dropping a lookup whose result is otherwise unused.
      benchmark::DoNotOptimize(label.get());
    }
  }
}

// What a frame costs without the cache: each text rasterised and uploaded.
void BM_RenderEveryFrame(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
  std::vector<ITextureObject*> textures;
  // The texture objects are made once, before timing starts. Each frame then pays for rasterising,
  // Create2D and the upload, but not for creating the objects.
  for (size_t i = 0; i < texts.size(); ++i) textures.push_back(global::gl->m_texture_mgr->CreateTextureObject());
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const Vector2<int> size = g_font->BeginRenderText(texts[i]);
      image::Image bitmap;
      g_font->RenderText(size, texts[i], bitmap);
      textures[i]->Create2D(2, size.x, size.y, 0);
      // The same upload sequence as Font2D::GetLabel, so the two benchmarks compare like with
      // like. The alignment goes back to 4, the OpenGL default, after the load.
      global::gl->m_texture_mgr->SetPixelStoreUnpackAlignment(1);
      textures[i]->Load(bitmap, 0, 0);
      global::gl->m_texture_mgr->SetPixelStoreUnpackAlignment(4);
      // EndRenderText frees the pixel buffer that RenderText handed to the bitmap, so it has to
      // follow Load.
      g_font->EndRenderText();
    }
  }
  // The benchmark function runs more than once, and each run creates its own set of textures, so
  // each run releases them.
  for (ITextureObject* t : textures) t->Release();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The view comes first, as the OpenGL object and the uploads work on it.
  if (qmGLViewCreate(64, 64) != 1) {
    std::fprintf(stderr, "no GL view: %s\n", qmGLViewError());
    return 1;
  }
  opengl::OpenGL* gl = mem::make<opengl::OpenGL>();
  // Font2D::GetLabel finds the label cache through this global and returns an empty accessor while
  // it is null.
  global::gl = gl;
  // Static, so the address given to Bind stays valid until the process ends.
  static char window;
  gl->Bind(reinterpret_cast<IWindow*>(&window));
  // Registers the font component before the next line asks for a font by its address.
  font::FontMgr::Initialize();
  // The size 10 is parsed and stored, but all labels are drawn in the one label face at its fixed
  // pixel size, so it does not change the work measured.
  g_font = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10"));

  bench::TimeReporter reporter;
  std::map<std::string, double>& seconds = reporter.times;
  for (auto* b : {benchmark::RegisterBenchmark("BM_CachedLabels", BM_CachedLabels)->Arg(20)->Arg(40),
                  benchmark::RegisterBenchmark("BM_RenderEveryFrame", BM_RenderEveryFrame)->Arg(20)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  // Results are filed under the benchmark's name, a slash and its argument.
  const double hits = seconds["BM_CachedLabels/20"], thrash = seconds["BM_CachedLabels/40"],
               render = seconds["BM_RenderEveryFrame/20"];
  // The slower time is divided by the faster: 200 for rendering and 10 for the cache prints 20.0x.
  // The test skips a benchmark that did not run.
  if (hits > 0 && render > 0)
    std::printf("20 labels a frame: the cache runs at %.1fx the speed of rendering every frame%s\n", render / hits,
                reporter.CpuRatio("BM_RenderEveryFrame/20", "BM_CachedLabels/20").c_str());
  if (hits > 0 && thrash > 0)
    std::printf("40 labels a frame (past the 32 entries): %.1fx the time of 20 cached labels, %.2f ms a frame%s\n",
                thrash / hits, thrash / 1e3,  // times are in microseconds
                reporter.CpuRatio("BM_CachedLabels/40", "BM_CachedLabels/20").c_str());
  // This pair is given as a speed ratio and the next as a time ratio, matching the wording of the
  // two lines printed above.
  reporter.PrintSpeedRatio("20 labels a frame, cache / rendering every frame", "BM_CachedLabels/20",
                           "BM_RenderEveryFrame/20", bench::NoGoal());
  reporter.PrintTimeRatio("40 labels a frame / 20 cached", "BM_CachedLabels/40", "BM_CachedLabels/20",
                          bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
