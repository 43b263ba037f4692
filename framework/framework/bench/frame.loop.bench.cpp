// Frames through "runOnce" on the shell's 320 x 460 offscreen view, beside a
// bare loop of glClear + eglSwapBuffers on the same view, in one run: an
// empty frame (the root widget only), then a frame of 50 widgets, each with
// a background and a text line from 16 distinct texts. Prints both ratios.
// A pbuffer's swap presents nothing, so every frame of both loops ends with
// glFinish: the time includes the rasterising the driver would defer.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/time.reporter.h"

namespace {

// The one context that every helper below sends through. Each call's result is read back from its
// QM_ATTR_RESULT, so a result must be fetched before the next qmSend.
qmHandle g_ctx = 0;

// Asks for the size first, then copies that many bytes into a string already grown to hold them.
std::string StringResult() {
  unsigned n = qmGetbsize(g_ctx, g_ctx, QM_ATTR_RESULT);
  std::string s(n, '\0');
  if (n) qmGetb(g_ctx, g_ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

// Finds a class by comparing names one at a time. Ids are tried from 1 up, which leaves 0 free to
// mean not found.
unsigned ClassId(const char* name) {
  qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  unsigned n = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  for (unsigned c = 1; c < n; ++c) {
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_CLASS_NAME, "u", c);
    if (StringResult() == name) return c;
  }
  return 0;
}

// The same search within one class, again with 0 for no match. It costs up to one send per method,
// so it does not belong in a timed loop.
unsigned MethodId(unsigned cls, const char* name) {
  qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", cls);
  unsigned n = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  for (unsigned m = 1; m < n; ++m) {
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", cls, m);
    if (StringResult() == name) return m;
  }
  return 0;
}

// A handle together with its class id, because Call needs the class to look a method up by name.
struct Object {
  qmHandle handle;
  unsigned cls;
};

Object Make(unsigned cls) {
  qmSend(g_ctx, g_ctx, QM_CONTEXT_ALLOC, "u", cls);
  return Object{qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT), cls};
}

// Looks the method up by name on every call, which is fine for preparation. The timed frames use
// Setup::run_once instead.
void Call(const Object& o, const char* method, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  qmSendVa(g_ctx, o.handle, MethodId(o.cls, method), signature, args);
  va_end(args);
}

// Brings the framework up in a fixed order: the view, the library, the context, then the window
// and the root widget. ok stays false if there is no view or if the context reports an error at
// the end.
struct Setup {
  Object fw{}, root{};
  unsigned run_once = 0;
  bool ok = false;
  Setup() {
    if (!qmGLViewCreate(0, 0)) {
      std::fprintf(stderr, "no OpenGL ES view: %s\n", qmGLViewError());
      return;
    }
    qmInit();
    qmInitCore();
    qmInitFramework();
    g_ctx = qmCreateContext();
    fw = Make(ClassId("qmFramework"));
    Call(fw, "initialize", "");
    Call(fw, "makeWindow", "uu", 0u, 1u);
    root = Make(ClassId("qmWidget"));
    Call(root, "bindToRoot", "");
    // Resolved once here, so that the measured frames contain no name lookup.
    run_once = MethodId(fw.cls, "runOnce");
    ok = !qmGetError(g_ctx);
  }
};

// The static is built on the first call. The benchmarks make that call ahead of their timing
// loops, so start-up is not part of the measured time.
Setup& GetSetup() {
  static Setup setup;
  return setup;
}

void AddFiftyWidgets() {
  // The benchmark library calls a benchmark function several times, for its repetitions and to
  // settle the iteration count. The flag keeps the widget count at fifty.
  static bool added = false;
  if (added) return;
  added = true;
  Setup& s = GetSetup();
  for (unsigned i = 0; i < 50; ++i) {
    std::string name = "w" + std::to_string(i);
    Call(s.root, "createChild", "*f", name.c_str(), double(i));
    // The handle is the result of createChild. The child is addressed with the root's class id, so
    // its methods are looked up in qmWidget.
    Object child{qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT), s.root.cls};
    // Five columns and ten rows: widget 7 gets x = 128, y = 46 and ends at 188, 86. The last one,
    // 49, ends at 316, 454, still within the 320 x 460 view.
    unsigned x = (i % 5) * 64, y = (i / 5) * 46;
    Call(child, "setRectangle", "uuuuu", x, y, x + 60u, y + 40u, 1u);
    Call(child, "setBackgroundColor", "ffff", (i % 7) / 7.0, (i % 3) / 3.0, 0.5, 0.8);
    // The remainder gives 16 distinct texts, so widgets 0, 16, 32 and 48 all show "label 0".
    std::string text = "label " + std::to_string(i % 16);
    Call(child, "writeAt", "uu*", 2u, 2u, text.c_str());
  }
}

void RunFrames(benchmark::State& state) {
  Setup& s = GetSetup();
  if (!s.ok) {
    state.SkipWithError("no framework on an OpenGL ES view");
    return;
  }
  for (auto _ : state) {
    // Sent by the stored method id. The glFinish after it keeps the drawing of this frame from
    // spilling into a later one.
    qmSend(g_ctx, s.fw.handle, s.run_once, "");
    glFinish();
  }
}

void BM_EmptyFrame(benchmark::State& state) { RunFrames(state); }

// The widgets stay for the rest of the process, so any benchmark that needs an empty scene has to
// run before this one.
void BM_FiftyWidgets(benchmark::State& state) {
  AddFiftyWidgets();
  RunFrames(state);
}

// The least a frame can cost on this view.
void BM_BareClearSwap(benchmark::State& state) {
  if (!GetSetup().ok) {
    state.SkipWithError("no OpenGL ES view");
    return;
  }
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    iphoneSwapBuffers();
    glFinish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  // The empty frame runs before the widgets are added.
  for (auto* b : {benchmark::RegisterBenchmark("BM_BareClearSwap", BM_BareClearSwap),
                  benchmark::RegisterBenchmark("BM_EmptyFrame", BM_EmptyFrame),
                  benchmark::RegisterBenchmark("BM_FiftyWidgets", BM_FiftyWidgets)}) {
    // Five repetitions are run, and only their aggregates are reported.
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  double bare = reporter.times["BM_BareClearSwap"];
  double empty = reporter.times["BM_EmptyFrame"], fifty = reporter.times["BM_FiftyWidgets"];
  // A benchmark left out, for example by a filter flag, has no positive time, and its ratio is
  // then skipped rather than divided by zero.
  if (bare > 0 && empty > 0)
    std::printf("empty frame: %.2fx the time of a bare clear + swap%s\n", empty / bare,
                reporter.CpuRatio("BM_EmptyFrame", "BM_BareClearSwap").c_str());
  if (bare > 0 && fifty > 0)
    std::printf("50 widgets: %.2fx the time of a bare clear + swap%s\n", fifty / bare,
                reporter.CpuRatio("BM_FiftyWidgets", "BM_BareClearSwap").c_str());
  reporter.PrintTimeRatio("empty frame / bare clear + swap", "BM_EmptyFrame", "BM_BareClearSwap", bench::NoGoal());
  reporter.PrintTimeRatio("50 widgets / bare clear + swap", "BM_FiftyWidgets", "BM_BareClearSwap", bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
