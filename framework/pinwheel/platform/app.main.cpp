#include "framework/pinwheel/platform/app.main.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/global.h"
#include "framework/core/string/escaped.line.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/platform.h"
#include "framework/pinwheel/platform/about.screen.h"
#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/app.loop.h"
#include "framework/pinwheel/platform/app.options.h"
#include "framework/pinwheel/platform/app.start.h"
#include "framework/pinwheel/platform/browser.open.h"
#include "framework/pinwheel/platform/page.fetch.h"
#include "framework/pinwheel/platform/program.output.h"
#include "framework/pinwheel/platform/screen.frames.h"
#include "framework/pinwheel/platform/settings.screen.h"
#include "framework/pinwheel/platform/shell.engine.h"
#include "framework/pinwheel/platform/web.screen.h"
#include "framework/pinwheel/platform/x.input.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "interfaces/resource.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

// The engine lives until the process ends, never deleted: kept here it
// stays reachable, so leak checkers do not count what it holds.
QuillmoorEngine* g_engine = nullptr;

using namespace platform;

void Usage(std::ostream& out) { out << "usage: quillmoor\n" << AppOptionsUsage() << std::flush; }

std::string DefaultHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0]) return std::string(data) + "/quillmoor";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/quillmoor";
}

double CpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The program around the loop and the script: camera, pictures, the window.
class Host : public LoopHost, public ScriptHost {
 public:
  Host(ShellEngine* shell, ScreenHost* screens, const std::function<void(const TickSample&)>& after_tick)
      : m_shell(shell), m_screens(screens), m_after_tick(after_tick) {}

  // A shown screen hides the globe: its own wishes count (a page loading).
  bool FrameWanted() override { return m_screens->Showing() ? m_screens->Wanted() : m_shell->FrameWanted(); }
  bool Shot(const std::string& path) override {
    // A shown screen's frame, else the globe's.
    if (m_screens->Showing()) {
      m_screens->DrawNow();
      if (!qmGlobeWritePng(path.c_str())) return false;
    } else if (!m_shell->Shot(path)) {
      return false;
    }
    std::cout << "shot: " << path << std::endl;
    return true;
  }
  void PrintCamera() override {
    _tag_QmPos pos;
    _tag_QmOrientation ort;
    if (!m_shell->Engine()->GetAvatar()->GetPosition(pos) || !m_shell->Engine()->GetAvatar()->GetOrientation(ort)) {
      std::cout << "camera: unreadable" << std::endl;
      return;
    }
    double fov = 0;
    m_shell->Widget()->GetCurrentFov(fov);
    char line[160];
    std::snprintf(line, sizeof line, "camera: %.6f,%.6f,%.1f,%.4f,%.4f,%.4f fov %.2f", pos.longitude, pos.latitude,
                  pos.altitude, ort.heading, ort.pitch, ort.roll, fov);
    std::cout << line << std::endl;
  }
  void PrintTarget(double x, double y) override {
    const Vector2<int> p = m_shell->Widget()->MapTouchCoords(Vector2<int>(int(x), int(y)));
    _tag_QmPos target;
    char line[160];
    if (!m_shell->Engine()->GetAvatar()->GetGroundTarget(Vector2<double>(p.x, p.y), 150, 0.001, target)) {
      std::snprintf(line, sizeof line, "target: %g %g unreadable", x, y);
    } else {
      std::snprintf(line, sizeof line, "target: %g %g %.6f,%.6f,%.1f", x, y, target.longitude, target.latitude,
                    target.altitude);
    }
    std::cout << line << std::endl;
  }

  void AfterTick() override {
    if (!m_after_tick) return;
    QmApi& api = *m_shell->Engine()->GetApi();
    api.Caller()->Call(api.Context(), QM_CONTEXT_GET_HANDLE_COUNT, {});
    TickSample sample = {++m_ticks, 0, unsigned(api.Caller()->GetIntegerResult()), core::PointerRegistry::Count(), 0};
    {
      AutoApiLock lock;  // the pools are read under the API lock
      if (auto* ctx = dynamic_cast<qmAPIContext*>(APIManager::objectForHandle(api.Context()))) {
        sample.pooled = APIManager::poolSize(ctx->creatingThread());
      }
    }
    unsigned requests = 0;
    qmGlobeFrameCounts(&sample.frames, &requests);
    m_after_tick(sample);
  }
  bool ProcessWindowEvents() override { return qmGLViewProcessEvents() != 0; }
  int WindowFd() override { return qmGLViewConnectionFd(); }
  bool Settled() override { return shell::Settled(*m_shell->Engine()); }

 private:
  ShellEngine* m_shell;
  ScreenHost* m_screens;
  const std::function<void(const TickSample&)>& m_after_tick;
  long m_ticks = 0;
};

}  // namespace

extern "C" int qmRunApplication(int argc, char** argv) { return platform::RunApplication(argc, argv, nullptr); }

int platform::RunApplication(int argc, char** argv, const std::function<void(const TickSample&)>& after_tick) {
  // From here to the end the program's lines never wait on a descriptor
  // that takes none (a terminal nobody reads, or stopped before the
  // start): they queue, and its end waits a bounded time for a reader.
  // Made first, so the start's lines (the core's version line among them)
  // queue too, and it ends after everything that writes lines (the page
  // worker's last lines among them).
  ProgramOutput program_output;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      Usage(std::cout);
      return 0;
    }
  }
  AppOptions o;
  std::string error;
  if (!ParseAppOptions(argc, argv, 0, &o, &error)) {
    std::cerr << "quillmoor: " << error << std::endl;
    Usage(std::cerr);
    return 2;
  }
  const bool window =
      o.surface == AppOptions::kWindow || (o.surface == AppOptions::kChoose && qmGLViewDisplayReachable());
  const std::string world = o.world.empty() ? qmGlobeDefaultWorld() : o.world;
  std::vector<ScriptCommand> script;
  if (const int status = CheckBeforeStart(&o, world + "/" + kWorldReceiverLog, !window || qmGLViewDisplayReachable(),
                                          &script, &error)) {
    std::cerr << "quillmoor: " << error << std::endl;
    return status;
  }
  if (o.browser.size() && !window) {
    std::cerr << "quillmoor: --browser needs the window" << std::endl;
    return 2;
  }
  // The platform's values: the world is the bundle, the application's own
  // home is HOME (never the user's Documents).
  char resolved[PATH_MAX];
  if (!realpath(world.c_str(), resolved)) {
    std::cerr << "quillmoor: no sample world at " << world << std::endl;
    return 1;
  }
  if (const char* problem = qmGlobeWorldProblem(resolved)) {
    std::cerr << "quillmoor: " << problem << std::endl;
    return 1;
  }
  const std::string home = o.home.empty() ? DefaultHome() : o.home;
  if (iphoneMakeDirectory(home.c_str()) != 0 || !realpath(home.c_str(), resolved + 0)) {
    std::cerr << "quillmoor: cannot make the home folder " << home << std::endl;
    return 1;
  }
  const std::string home_path = resolved;
  realpath(world.c_str(), resolved);
  qmSetMainBundlePath(resolved);
  setenv("HOME", home_path.c_str(), 1);
  if (!o.device_id.empty()) {
    qmSetDeviceID(o.device_id.c_str());
  } else if (!qmLoadDeviceID(home_path.c_str())) {
    std::cerr << "quillmoor: cannot keep a device id in " << home_path << std::endl;
    return 1;
  }

  // The view before the engine: the framework's window reads the drawable's
  // size from it. Without one nothing starts.
  const int made = window ? qmGLViewCreateWindow(QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT, "Quillmoor")
                          : qmGLViewCreate(QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT);
  if (!made || !qmGlobeCaptureFrames()) {
    std::cerr << "quillmoor: no OpenGL ES 1.1 view: " << qmGLViewError() << std::endl;
    return 1;
  }

  qmInit();
  if (o.force_unzip) global::rscmgr->AddGlobal("iphone.force_unzip", "true");
  auto engine = std::make_unique<QuillmoorEngine>();
  if (!engine->StartError().empty()) {
    std::cerr << "quillmoor: " << engine->StartError() << std::endl;
    return 1;
  }
  for (const auto& [key, value] : o.settings) engine->SetGlobalParam(key, value);
  engine->Init();
  engine->m_window_rect = AABR<int>(0, 0, QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT);
  engine->m_view_rect = AABR<int>(0, 0, QM_GL_VIEW_WIDTH, 420);
  engine->SetGlobalParam("window_width", std::to_string(QM_GL_VIEW_WIDTH));
  engine->SetGlobalParam("window_height", std::to_string(QM_GL_VIEW_HEIGHT));
  engine->MakeWindow();
  engine->InitOpenGL();
  engine->LoadWidgetController();
  engine->InitRootWidget();
  engine->InitAvatar();
  // Frames update and render only when asked to.
  engine->Framework()->Send("setRunMode", {QmSimpleObject(0u)});

  const bool wall_clock = window || o.realtime;
  ShellEngine shell(engine.get(), !wall_clock);
  const std::string click_host = global::rscmgr->GetGlobal("click_host", "http://localhost").c_str();
  AppDelegate delegate(&std::cout, click_host, home_path + "/Documents/webview.log");
  if (o.web_fetch) {
    // The page goes to a file of the home's own: the fetch writes a
    // temporary file beside its output and renames it over the output, so
    // an output such as /dev/null would be replaced.
    const std::string page = home_path + "/Documents/webview.page";
    delegate.Web().SetLoader([page](const std::string& address) {
      const page::Fetched fetched = FetchPageToFile(address, page);
      std::cout << "webview: fetched " << fetched.status << " " << core::EscapedLine(address);
      if (!fetched.ok) std::cout << ": " << core::EscapedLine(fetched.error);
      std::cout << std::endl;
    });
  } else if (!o.browser.empty()) {
    const std::string browser = o.browser;
    delegate.Web().SetLoader([browser](const std::string& address) {
      std::string why;
      if (!OpenInBrowser(browser, address, &why)) std::cerr << "quillmoor: " << core::EscapedLine(why) << std::endl;
    });
  }
  LocationSource location([&delegate](const Fix& fix) {
    char line[80];
    std::snprintf(line, sizeof line, "location: %.6f,%.6f\n", fix.lon, fix.lat);
    std::cout << line << std::flush;
    delegate.OnLocation(fix);
  });
  if (o.has_location) location.SetStartFix(o.location);
  if (!o.nmea.empty()) {
    std::vector<Fix> track;
    if (!ReadNmeaTrack(engine->GetApi()->Context(), o.nmea, &track, &error)) {
      std::cerr << "quillmoor: " << error << std::endl;
      return 2;
    }
    if (track.empty()) std::cerr << "quillmoor: warning: " << o.nmea << " holds no usable fix" << std::endl;
    bool script_starts = false;
    for (const ScriptCommand& c : script) script_starts |= c.op == ScriptOp::kNmea;
    location.SetTrack(track, script_starts);
  }
  // The views' drawn face: the globe's toolbar in its frames, the screens
  // instead of the globe.
  BundleImages bundle_images(GetMainBundlePath());
  ScreenFrames screen_frames(&bundle_images);
  ScreenHost screens(&screen_frames);
  SettingsScreen settings_screen(&delegate.Settings(), &delegate, [&delegate](int row) { delegate.Toggle(row); });
  AboutScreen about_screen(&delegate.About());
  screens.Register(kSettingsView, &settings_screen);
  screens.Register(kAboutView, &about_screen);
  // The web view's page engine: the bundle's user-agent style sheet (pages
  // are laid out unstyled without it) and the DejaVu faces.
  // Read and closed at once: nothing of it is left open for a child.
  const std::string stylesheet = [] {
    std::ifstream file(std::string(GetMainBundlePath()) + "/media/page.css", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }();
  page::PageFonts page_fonts(QM_PAGE_FONT_DIR);
  WebScreen web_screen(&delegate.Web(), page::Stylesheet{stylesheet}, &page_fonts);
  screens.Register(kWebView, &web_screen);
  delegate.AttachScreens(&screens, [&screen_frames](Toolbar& toolbar) { screen_frames.DrawGlobeToolbar(toolbar); });
  delegate.Launched(&shell);
  if (window) {
    qmGLViewSetEventHandler([](const void* xevent, void* user) { HandleXEvent(xevent, static_cast<AppDelegate*>(user)); },
                            &delegate);
  }

  Host host(&shell, &screens, after_tick);
  std::unique_ptr<ScriptRunner> runner;
  if (!o.script.empty()) runner = std::make_unique<ScriptRunner>(script, &delegate, &location, &host, &std::cout);
  AppLoop loop(&delegate, &location, runner.get(), &host);
  LoopConfig config;
  config.window = window;
  config.realtime = o.realtime;
  config.max_ticks = o.frames;
  // Headless, and in the window before an idle measurement, a run without a
  // script ends once the start has settled.
  config.end_when_settled = (!window || o.idle_seconds > 0) && o.script.empty() && !o.frames;
  // A start that never settles is reported, not run for ever.
  const long kMaxSettleTicks = 20000;
  if (config.end_when_settled) config.max_ticks = kMaxSettleTicks;
  int status = loop.Run(config);
  if (status == 0 && config.end_when_settled && !host.Settled()) {
    std::cerr << "quillmoor: the globe did not settle in " << kMaxSettleTicks << " ticks" << std::endl;
    status = 1;
  }

  // Idle: the settled application in real time without input.
  if (status == 0 && o.idle_seconds > 0) {
    unsigned frames0 = 0, requests0 = 0, frames1 = 0, requests1 = 0;
    qmGlobeFrameCounts(&frames0, &requests0);
    const unsigned long screen_frames0 = screens.Frames();
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    AppLoop idle(&delegate, &location, nullptr, &host);
    LoopConfig idle_config;
    idle_config.window = window;
    idle_config.realtime = true;
    idle_config.max_seconds = o.idle_seconds;
    status = idle.Run(idle_config);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    qmGlobeFrameCounts(&frames1, &requests1);
    const double cpu = CpuSeconds() - cpu0;
    char line[256];
    std::snprintf(
        line, sizeof line,
        "idle: %.1f s, %ld ticks, %u frames rendered, %u tile requests, cpu %.3f s (%.2f %% of one core), %lu screen "
        "frames\n",
        seconds, idle.Ticks(), frames1 - frames0, requests1 - requests0, cpu, 100.0 * cpu / seconds,
        screens.Frames() - screen_frames0);
    std::cout << line << std::flush;
  }
  host.PrintCamera();
  unsigned frames = 0, requests = 0;
  qmGlobeFrameCounts(&frames, &requests);
  std::cout << "ticks: " << loop.Ticks() << "\ntimer ticks: " << delegate.TimerTicks()
            << "\nframes rendered: " << frames << "\nscreen frames: " << screens.Frames()
            << "\ntile requests: " << requests << std::endl;
  // The framework's exit stops the tile server's threads (its log lines come
  // before the picture's, which is the last); the engine is not deleted.
  engine->Framework()->Send("exit");
  if (status == 0 && !o.png.empty()) {
    if (!qmGlobeWritePng(o.png.c_str())) {
      status = 1;
    } else {
      std::cout << "png: " << o.png << std::endl;
    }
  }
  g_engine = engine.release();
  return status;
}
