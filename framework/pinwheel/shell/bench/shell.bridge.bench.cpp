// One frame update's calls at rest (the camera's position, orientation and
// field of view read; position, sun and orientation written) through the
// bridge, beside the same sends through bare qmSend with method ids looked
// up once; the ratio is printed after the run. On the sample world's globe.
// Then a moving frame update of the globe controller (a finger dragging)
// beside a settled whole-earth frame ("update" + "runOnce"), printed as a
// share of that frame.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/global.h"
#include "framework/core/system/clock.h"
#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/shell/globe.controller.h"
#include "framework/pinwheel/shell/input.proxies.h"
#include "framework/pinwheel/shell/proxy.calls.h"
#include "framework/pinwheel/shell/qm.avatar.h"
#include "quillmoor/client/planet/planet.h"

namespace {

// Set by main before the benchmarks run and borrowed from its locals, so they are valid only until
// main returns.
QmApi* g_api = nullptr;
QmAvatar* g_avatar = nullptr;
QmComplexObject* g_planet = nullptr;
QmComplexObject* g_framework = nullptr;

// Finds a method's id by asking for the names one by one from id 1, so 0 is free to mean not
// found. It costs a send or more per name and is therefore called before the timed loop.
unsigned MethodId(qmHandle ctx, unsigned cls, const char* name) {
  qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", cls);
  const unsigned n = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  for (unsigned m = 1; m < n; ++m) {
    qmSend(ctx, ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", cls, m);
    char text[128] = {};
    qmGetb(ctx, ctx, QM_ATTR_RESULT, sizeof text - 1, text);
    if (name == std::string(text)) return m;
  }
  return 0;
}

void Flush(qmHandle ctx) { qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, ""); }

// The values read are written straight back, so the camera stays where it is and each round does
// the same work.
void BM_BridgeFrameAtRest(benchmark::State& state) {
  const qmHandle ctx = g_api->Context();
  for (auto _ : state) {
    _tag_QmPos p;
    _tag_QmOrientation o;
    double fov = 0;
    g_avatar->GetPosition(p);
    g_avatar->GetOrientation(o);
    g_avatar->GetFov(fov);
    g_avatar->SetPosition(p);
    g_avatar->SetSunPosition(p);
    g_avatar->SetOrientation(o);
    Flush(ctx);
    benchmark::DoNotOptimize(fov);
  }
}

void BM_BareSendsAtRest(benchmark::State& state) {
  // The library may enter this function several times while it picks an iteration count, hence the
  // static context.
  static const qmHandle ctx = qmCreateContext();  // one for every run
  const qmHandle camera = g_avatar->Camera()->GetObjectID(), graph = g_avatar->Scenegraph()->GetObjectID();
  const qmHandle planet = g_planet->GetObjectID();
  const unsigned cameraClass = qmGetObjectClass(ctx, camera), graphClass = qmGetObjectClass(ctx, graph);
  const unsigned planetClass = qmGetObjectClass(ctx, planet);
  const unsigned getPos = MethodId(ctx, cameraClass, "getWorldPosition");
  const unsigned getOrt = MethodId(ctx, cameraClass, "getWorldOrientation");
  const unsigned setPos = MethodId(ctx, cameraClass, "setWorldPosition");
  const unsigned setOrt = MethodId(ctx, cameraClass, "setWorldOrientation");
  const unsigned getFov = MethodId(ctx, cameraClass, "getFieldOfView");
  const unsigned current = MethodId(ctx, graphClass, "getCurrentCamera");
  const unsigned setSun = MethodId(ctx, planetClass, "setSunPosition");
  for (auto _ : state) {
    // v[0] to v[2] hold the position and v[3] to v[5] the orientation; the fields of a result
    // object are numbered from 1, hence k + 1.
    double v[6];
    qmSend(ctx, camera, getPos, "");
    qmHandle r = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    // The narrowing to float repeats what the bridge's GetFloatResult does, so both loops pass on
    // values of the same precision.
    for (unsigned k = 0; k < 3; ++k) v[k] = static_cast<float>(qmGetf(ctx, r, k + 1));
    qmSend(ctx, camera, getOrt, "");
    r = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    for (unsigned k = 0; k < 3; ++k) v[3 + k] = static_cast<float>(qmGetf(ctx, r, k + 1));
    // The field of view comes from whichever camera the scene graph names as current, so this
    // takes one send more than reading it off camera.
    qmSend(ctx, graph, current, "");
    r = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    qmSend(ctx, r, getFov, "");
    const double fov = static_cast<float>(qmGetf(ctx, ctx, QM_ATTR_RESULT));
    qmSend(ctx, camera, setPos, "fff", v[0], v[1], v[2]);
    qmSend(ctx, planet, setSun, "ff", v[0], v[1]);
    qmSend(ctx, camera, setOrt, "fff", v[3], v[4], v[5]);
    Flush(ctx);
    benchmark::DoNotOptimize(fov);
  }
}

// The frame benchmark's whole-earth view, settled once.
void BM_SettledWholeEarthFrame(benchmark::State& state) {
  // The view is set and settled before timing starts, so loading tiles is not counted and the
  // rounds draw a steady picture.
  const qmGlobeView whole = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
  qmGlobeSetView(&whole);
  qmGlobeSettle(100000, 120.0);
  for (auto _ : state) {
    g_framework->Send("update");
    g_framework->Send("runOnce");
    // glFinish blocks until the queued drawing is done; without it the time could cover little
    // more than handing over the commands.
    glFinish();
  }
}

// A finger drags the globe: every update moves the camera.
void BM_MovingFrameUpdate(benchmark::State& state) {
  if (!core::Clock::IsSet()) core::Clock::Set(core::Clock::NowMicroseconds());
  QmInputManager input(g_api);
  QuillmoorWidget widget(g_api, &input, AABR<int>(0, 0, 320, 460));
  widget.SetAvatar(g_avatar);
  widget.SetLabeler(global::active_planet->m_pointlabeler);
  _tag_QmMouseData touch;
  touch.x = 160;
  touch.y = 230;
  widget.TouchesBegan(1, touch);
  int step = 0;
  for (auto _ : state) {
    // 40000 microseconds is the shell's 0.04 s tick.
    core::Clock::Advance(40000);
    // Steps 1 to 63 have bit 64 clear and move by -3, steps 64 to 127 by +3, so the sum runs down
    // to -189, back up to +3 and then repeats, staying within that range.
    touch.dx = (++step & 64) ? 3 : -3;  // back and forth, never off the globe
    widget.TouchesMoved(1, touch);
    widget.OnUpdate(0);
    Flush(g_api->Context());
  }
  widget.TouchesEnded(1, touch);
}

// The library runs these in the order registered, so the drag, which moves the camera, comes after
// the frames that need it still.
BENCHMARK(BM_BridgeFrameAtRest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSendsAtRest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettledWholeEarthFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qmInit();
  const qmHandle ctx = qmCreateContext();
  const qmGlobeView view = {{-105.275, 40.005, 15000000.0, 0.0, -90.0}, {-105.275, 40.005}};
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), nullptr, &view) || qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  QmApi api;
  std::unique_ptr<QmComplexObject> client(api.NewObject("qmQuillmoor"));
  std::unique_ptr<QmComplexObject> planet = shell::CallForObject(*client, "getPlanet");
  std::unique_ptr<QmComplexObject> qmview(api.NewObject("qmView"));
  QmAvatar avatar(&api, planet.get(), qmview.get());
  g_api = &api;
  g_avatar = &avatar;
  g_planet = planet.get();
  std::unique_ptr<QmComplexObject> framework(api.NewObject("qmFramework"));
  g_framework = framework.get();
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintCpuNoteForDrawing();
  const double ours = reporter.times["BM_BridgeFrameAtRest"], bare = reporter.times["BM_BareSendsAtRest"];
  // Both times must be above zero, which avoids a division by zero when one of the pair did not
  // run. A bridge at 30 us beside bare sends at 25 us prints 1.20.
  if (ours > 0 && bare > 0)
    std::printf("frame update at rest: bridge / bare qmSend = %.2f%s\n", ours / bare,
                reporter.CpuRatio("BM_BridgeFrameAtRest", "BM_BareSendsAtRest").c_str());
  const double moving = reporter.times["BM_MovingFrameUpdate"], frame = reporter.times["BM_SettledWholeEarthFrame"];
  if (moving > 0 && frame > 0)
    std::printf("moving frame update / settled whole-earth frame = %.4f%s\n", moving / frame,
                reporter.CpuRatio("BM_MovingFrameUpdate", "BM_SettledWholeEarthFrame").c_str());
  // The bound of 1.5 allows the bridge half as much time again as the bare sends; the next one
  // allows a moving update a twentieth of a frame.
  reporter.PrintTimeRatio("frame update at rest, bridge / bare qmSend", "BM_BridgeFrameAtRest", "BM_BareSendsAtRest",
                          bench::AtMost(1.5));
  reporter.PrintTimeRatio("moving frame update / settled whole-earth frame", "BM_MovingFrameUpdate",
                          "BM_SettledWholeEarthFrame", bench::AtMost(0.05));
  qmGlobeStop();
  return 0;
}
