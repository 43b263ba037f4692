/*
 * Runs the globe once without a window, from the command line to a PNG and a printed summary. The
 * bundle path, HOME, the device id and the unzip setting are put in place first, because the
 * engine's constructor reads them. The engine is then started step by step, and the loop moves the
 * settable clock until the start-up flight has ended and neither the controller nor the client
 * wants a frame. Only then are the camera, the counts and the picture written out.
 */
#include "framework/pinwheel/shell/app.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/global.h"
#include "framework/core/system/clock.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/platform.h"
#include "framework/pinwheel/shell/quillmoor.engine.h"
#include "interfaces/resource.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

// One tick moves the clock by 0.04 * 1e6 = 40000 microseconds, so the 20000 ticks of kMaxTicks
// cover 800 seconds of clock time.
const double kTickSeconds = 0.04;
// A start that has not settled by then is reported as such.
const int kMaxTicks = 20000;

struct Options {
  bool headless = false, force_unzip = false;
  std::string world, home, device_id, png;
};

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: quillmoor app --headless [--world DIR] [--home DIR] [--device-id ID] [--force-unzip] "
               "[--png FILE]\n");
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. The value is not inspected: "--png --headless" names a file "--headless".
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--headless") o.headless = true;
    else if (a == "--force-unzip") o.force_unzip = true;
    else if (a == "--world") { if (!value(o.world)) return false; }
    else if (a == "--home") { if (!value(o.home)) return false; }
    else if (a == "--device-id") { if (!value(o.device_id)) return false; }
    else if (a == "--png") { if (!value(o.png)) return false; }
    else return false;
  }
  return true;
}

// A set but empty XDG_DATA_HOME counts as unset. With HOME=/h the result is
// /h/.local/share/quillmoor; without HOME the path starts in the current directory.
std::string DefaultHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0]) return std::string(data) + "/quillmoor";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/quillmoor";
}

void Flush(QmApi& api) { api.Caller()->Call(api.Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {}); }

}  // namespace

extern "C" int qmRunApplication(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o) || !o.headless) {
    Usage(stderr);
    return 2;
  }
  // The platform's values: the world is the bundle, the application's own
  // home is HOME (never the user's Documents).
  std::string world = o.world.empty() ? qmGlobeDefaultWorld() : o.world;
  char resolved[PATH_MAX];
  if (!realpath(world.c_str(), resolved)) {
    std::fprintf(stderr, "quillmoor: no sample world at %s\n", world.c_str());
    return 1;
  }
  if (const char* problem = qmGlobeWorldProblem(resolved)) {
    std::fprintf(stderr, "quillmoor: %s\n", problem);
    return 1;
  }
  const std::string home = o.home.empty() ? DefaultHome() : o.home;
  if (iphoneMakeDirectory(home.c_str()) != 0 || !realpath(home.c_str(), resolved + 0)) {
    std::fprintf(stderr, "quillmoor: cannot make the home folder %s\n", home.c_str());
    return 1;
  }
  // Copied out because resolved is one shared buffer: the next realpath overwrites the home folder
  // with the world's path.
  const std::string home_path = resolved;
  realpath(world.c_str(), resolved);
  qmSetMainBundlePath(resolved);
  // The absolute path replaces the inherited HOME (the final 1 means overwrite), so the engine
  // unpacks its data files into this folder.
  setenv("HOME", home_path.c_str(), 1);
  if (!o.device_id.empty()) qmSetDeviceID(o.device_id.c_str());
  else if (!qmLoadDeviceID(home_path.c_str())) {
    std::fprintf(stderr, "quillmoor: cannot keep a device id in %s\n", home_path.c_str());
    return 1;
  }
  if (o.force_unzip) global::rscmgr->AddGlobal("iphone.force_unzip", "true");

  qmInit();
  auto engine = std::make_unique<QuillmoorEngine>();
  // An early return in the constructor leaves the engine without its framework object, so nothing
  // else may be called on it when this text is set.
  if (!engine->StartError().empty()) {
    std::fprintf(stderr, "quillmoor: %s\n", engine->StartError().c_str());
    return 1;
  }
  engine->Init();
  engine->m_window_rect = AABR<int>(0, 0, 320, 460);
  engine->m_view_rect = AABR<int>(0, 0, 320, 420);
  if (!qmGLViewCreate(320, 460) || !qmGlobeCaptureFrames()) {
    std::fprintf(stderr, "quillmoor: no OpenGL ES 1.1 view: %s\n", qmGLViewError());
    return 1;
  }
  engine->SetGlobalParam("window_width", "320");
  engine->SetGlobalParam("window_height", "460");
  engine->MakeWindow();
  engine->InitOpenGL();
  engine->LoadWidgetController();
  engine->InitRootWidget();
  engine->InitAvatar();
  // Frames update and render only when asked to.
  engine->Framework()->Send("setRunMode", {QmSimpleObject(0u)});

  core::Clock::Set(core::Clock::NowMicroseconds());
  QuillmoorWidget* widget = engine->GetWidget();
  int ticks = 0;
  for (; ticks < kMaxTicks; ++ticks) {
    // Both wants are read before the wait below, so the same answers decide the end of the loop
    // and whether "update" is sent.
    const bool controller = widget->FrameWanted();
    const bool client = qmGlobeFrameWanted() != 0;
    // A non-finite from.x marks the flight as over; started is checked too, so that a flight not
    // yet begun does not pass for a finished one.
    if (!controller && !client && !std::isfinite(widget->GetIntro().from.x) && widget->GetIntro().started) break;
    // Waiting only for tiles: wait for one to arrive instead of drawing the
    // same picture again.
    if (!controller && qmGlobeFrameNeed() == 1) qmGlobeAwaitChange(1.0);
    core::Clock::Advance(static_cast<uint64_t>(kTickSeconds * 1e6));
    if (controller || client) engine->Framework()->Send("update");
    engine->RunOnce();
    Flush(*engine->GetApi());
  }
  if (ticks >= kMaxTicks) {
    std::fprintf(stderr, "quillmoor: the globe did not settle in %d ticks\n", kMaxTicks);
    return 1;
  }
  _tag_QmPos pos;
  _tag_QmOrientation ort;
  if (!engine->GetAvatar()->GetPosition(pos) || !engine->GetAvatar()->GetOrientation(ort)) {
    std::fprintf(stderr, "quillmoor: the camera could not be read\n");
    return 1;
  }
  unsigned frames = 0, requests = 0;
  qmGlobeFrameCounts(&frames, &requests);
  std::printf("camera: %.6f,%.6f,%.1f,%.4f,%.4f\n", pos.longitude, pos.latitude, pos.altitude, ort.heading, ort.pitch);
  std::printf("ticks: %d\nframes rendered: %u\ntile requests: %u\n", ticks, frames, requests);
  const std::string png = o.png.empty() ? "app.png" : o.png;
  if (!qmGlobeWritePng(png.c_str())) return 1;
  std::printf("png: %s\n", png.c_str());
  std::fflush(stdout);
  // The process ends here; the engine's objects go with it.
  engine.release();
  return 0;
}
