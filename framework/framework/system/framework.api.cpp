/*
 * Exposes the framework to scripts as two classes: qmFramework controls the application, qmPerfMon
 * reads its measurements. Methods take plain words and C strings, forward to GetSystem() or the
 * global window, GL, resource and event managers, and hand results or errors back through the
 * qmAPIContext; false means failure. Window and GL come in order: makeWindow first, then
 * initOpenGL, then running frames. Both event methods release the API lock before touching the
 * event manager. framework_api_init registers the classes with their factories.
 */
#include "framework/framework/system/framework.api.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/core.h"
#include "framework/core/debug/log.h"
#include "framework/core/debug/platform.stubs.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/resource/load.ini.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "framework/framework/api.helpers.h"
#include "framework/framework/system/system.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/window.h"

unsigned qmFramework::classTag = 0;
unsigned qmPerfMon::classTag = 0;

namespace {

// Serves as window name and as a folder level in getAppDataFolder, so changing it also moves where
// scripts look for their saved data.
const char kProductName[] = "Quillmoor iPhone Basic";

// These two factories are handed to qmRegisterClass below; objects come from the memory pool.
qmClass* qmFramework_alloc() { return mem::pool_new<qmFramework>(); }
qmClass* qmPerfMon_alloc() { return mem::pool_new<qmPerfMon>(); }

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// On failure the error is already set on the context and the caller just returns false. On success
// the string has not been retained here: loadIni and unzip retain it before storing it in their
// container.
bool NewString(qmAPIContext* ctx, qmString** out, const qm::string& text) {
  *out = static_cast<qmString*>(qmAPIinstantiateClass(qmString::classTag));
  if (!*out) return ctx->setError("Out of memory");
  (*out)->text = text;
  return true;
}

// Null for an id out of range, which the callers turn into a script error. As the id is unsigned,
// a negative number from a script becomes a huge one and is refused too.
const perf::CpuMonitor::Tracker* Tracker(unsigned id) {
  return id < unsigned(perf::CpuMonitor::kTrackers) ? &perf::CpuMonitor::tracker[id] : nullptr;
}

}  // namespace

// Case does not matter: "HIGH" gives 3. Null is treated as an empty word, which matches no entry,
// so it is logged and becomes 1 like other unknown words.
int ParsePriorityWord(const char* word) {
  static const struct {
    const char* word;
    int priority;
  } kWords[] = {{"critical", 4}, {"high", 3}, {"abovenormal", 2}, {"idle", 0}, {"normal", 1}};
  const char* w = word ? word : "";
  for (const auto& entry : kWords)
    if (strcasecmp(w, entry.word) == 0) return entry.priority;
  debug::Log("%s is an unknown priority level. Defaulting to normal priority.\n", w);
  return 1;
}

// ---- qmFramework ----

bool qmFramework::initialize(qmAPIContext*) {
  GetSystem().Initialize();
  return true;
}

bool qmFramework::setRunMode(qmAPIContext*, unsigned mode) {
  System& sys = GetSystem();
  // Bit 0 turns continuous running on, while bit 1 turns message processing off. Mode 0 therefore
  // means not continuous with messages processed, and mode 3 means continuous without them.
  sys.m_continuous = (mode & 1) != 0;
  sys.m_process_messages = (mode & 2) == 0;
  debug::LogInfo("framework", "RUN MODE: continuous=%s, process_msgs=%s\n", TrueFalse(sys.m_continuous),
                 TrueFalse(sys.m_process_messages));
  return true;
}

bool qmFramework::makeWindow(qmAPIContext* ctx, unsigned handle, unsigned init_gl) {
  // MakeWindow comes first because initOpenGL needs the global GL object and binds it to the
  // global window.
  GetSystem().MakeWindow(handle, kProductName, kProductName);
  if (init_gl) initOpenGL(ctx);  // its result does not change this one
  return true;
}

bool qmFramework::run(qmAPIContext*) {
  GetSystem().Run();
  return true;
}

bool qmFramework::runInThread(qmAPIContext*, const char* priority) {
  // An unknown or missing priority word does not fail the call; the thread starts with normal
  // priority.
  GetSystem().RunInThread(ParsePriorityWord(priority));
  return true;
}

bool qmFramework::runOnce(qmAPIContext*) {
  GetSystem().RunOneFrame();
  return true;
}

bool qmFramework::initOpenGL(qmAPIContext* ctx) {
  if (!global::gl) return ctx->setError("No OpenGL object to initialize! Please call makeWindow().");
  // Bind goes before the rest: the vsync interval is set on the bound object, and the viewport and
  // device caps are checked afterwards to decide whether a device is really there.
  global::gl->Bind(global::window);
  // Vsync is on when the setting is missing. Other text than "true", such as "1", turns it off.
  global::gl->SetVSyncInterval(global::rscmgr->GetGlobal("start_with_vsync", "true") == "true" ? 1 : 0);
  // This method still returns true when the viewport or caps are missing; the system learns of it
  // through this flag.
  GetSystem().SetDeviceBound(global::gl->m_viewport != nullptr && global::gl->GetDeviceCaps() != nullptr);
  return true;
}

bool qmFramework::isThreadRunning(qmAPIContext* ctx) {
  return ctx->setIntegerResult(GetSystem().m_thread_running ? 1 : 0);
}

bool qmFramework::waitForEvent(qmAPIContext*, double seconds) {
  // Does not wait here; the time is just left for the system to use.
  GetSystem().m_wait_time = seconds;
  return true;
}

bool qmFramework::update(qmAPIContext*) {
  // Draws nothing itself; it leaves a request flag on the system.
  GetSystem().m_update_requested = true;
  return true;
}

bool qmFramework::processMessages(qmAPIContext* ctx) {
  if (!global::window) return ctx->setError("No window to process messages for!");
  // The script gets 1 or 0 from the window's own answer, so a 0 is a result and not an error.
  return ctx->setIntegerResult(global::window->ProcessMessages(true) ? 1 : 0);
}

bool qmFramework::exit(qmAPIContext*) {
  System& sys = GetSystem();
  sys.Shutdown(0);
  // Shutdown(0) is called in either case. The overload without arguments follows here just when no
  // loop is running; with a loop running, this method returns to it first.
  if (!sys.m_loop_running) sys.Shutdown();
  return true;
}

bool qmFramework::setCurrentThreadName(qmAPIContext*, const char* name) {
  core::Thread::SetCurrentThreadName(name ? name : "");
  return true;
}

bool qmFramework::loadIni(qmAPIContext* ctx, const char* path) {
  qm::map<qm::string, qm::string> settings;
  // A null path is passed on as an empty one. The settings are read into a plain map first, and
  // script objects are created from it afterwards.
  core::LoadIni(settings, path ? path : "");
  qmDictionary* dict = static_cast<qmDictionary*>(qmAPIinstantiateClass(qmDictionary::classTag));
  if (!dict) return ctx->setError("Out of memory");
  for (const auto& entry : settings) {
    qmString* value = nullptr;
    if (!NewString(ctx, &value, entry.second)) {
      // Giving up the dictionary here drops the half-filled result; the error was set by
      // NewString.
      dict->release();
      return false;
    }
    // The reference taken here is the dictionary's own. emplace keeps an entry that already has
    // the key, so for a refused value the reference is given back below.
    value->retain();
    auto placed = dict->items.emplace(entry.first, value);
    if (!placed.second) value->release();
  }
  return ctx->setObjectResult(dict, true);
}

bool qmFramework::subscribeToEvent(qmAPIContext* ctx, const char* event, unsigned function, unsigned user_value) {
  // The function word is a pointer token. The callback lives to the process
  // end (nothing unsubscribes it), so its token is never dropped.
  qmCallback* callback = mem::pool_new<qmCallback>();
  // The context and the user value are stored with the function, so the context has to outlive the
  // subscription.
  callback->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(function)), ctx, user_value);
  // This reference is never released, which keeps the raw pointer inside the event handle valid
  // for later events.
  callback->retain();
  // Copied while the API lock is still held, as the caller's text is not covered by it afterwards.
  std::string name = event ? event : "";
  // Another thread may be publishing this event, holding its lock while its
  // handlers wait for the API lock: never wait for an event while holding it.
  AutoApiUnlock unlock;
  // The event manager stores a fixed function plus a handle; CallScriptCallback gets the handle of
  // the script callback each time. The API lock is taken back when unlock goes out of scope at the
  // return.
  global::event_mgr->Subscribe(name, Callback(&framework::CallScriptCallback, handle::Handle::FromPointer(callback)), 0);
  return true;
}

// Copies the payload into a CallbackMap and then publishes it. Numbers, strings and vectors are
// accepted; one value of another type, or a null value, fails the call before a handler has seen
// anything.
bool qmFramework::publishEvent(qmAPIContext* ctx, const char* event, qmClass* payload) {
  if (!payload || payload->classId() != qmDictionary::classTag)
    return ctx->setError("Parameter is not a qmDictionary!");
  // Filled under the API lock, so that no script object has to be read from the dictionary once
  // the lock is released.
  CallbackMap data;
  for (const auto& entry : static_cast<qmDictionary*>(payload)->items) {
    qmClass* value = entry.second;
    // A null value gets an id of all ones; the tests below also check the pointer, so it ends in
    // the error branch.
    unsigned id = value ? value->classId() : ~0u;
    if (value && id == qmNumber::classTag) {
      data[entry.first.c_str()] = CallbackData(static_cast<qmNumber*>(value)->value);
    } else if (value && id == qmString::classTag) {
      data[entry.first.c_str()] = CallbackData(static_cast<qmString*>(value)->text.c_str());
    } else if (value && id == qmVector::classTag) {
      qmVector* v = static_cast<qmVector*>(value);
      // A vector travels as its four components, w included.
      data[entry.first.c_str()] = CallbackData(v->x, v->y, v->z, v->w);
    } else {
      return ctx->setError(core::FormattedString::Build("Bad value type for key: %s", entry.first.c_str()).c_str());
    }
  }
  std::string name = event ? event : "";
  AutoApiUnlock unlock;  // handlers take the API lock themselves (see subscribeToEvent)
  global::event_mgr->Publish(name, data);
  return true;
}

bool qmFramework::setParameter(qmAPIContext* ctx, const char*, const char*) {
  // Fails on each call without looking at its arguments; the message directs scripts to the
  // replacement.
  return ctx->setError("setParameter() has been replaced by setValue().");
}

bool qmFramework::setValue(qmAPIContext*, const char* name, const char* value) {
  // Some settings are read at one moment only: start_with_vsync when initOpenGL runs,
  // aspect_ratio_multiplier at the first aspect ratio query. Set them before that.
  global::rscmgr->AddGlobal(name ? name : "", value ? value : "");
  return true;
}

bool qmFramework::saveScreenshot(qmAPIContext* ctx) {
  if (!global::gl) return ctx->setError("No OpenGL object to initialize! Please call makeWindow().");
  return ctx->setStringResult(global::gl->SaveScreenshot().c_str());
}

bool qmFramework::setDisplayResolution(qmAPIContext*, unsigned width, unsigned height, unsigned bits,
                                       unsigned frequency) {
  // Without a window the request is dropped and the call still succeeds; resetDisplayResolution
  // and setFullscreen behave the same way.
  if (global::window) global::window->SetDisplayResolution(width, height, bits, frequency);
  return true;
}

bool qmFramework::resetDisplayResolution(qmAPIContext*) {
  if (global::window) global::window->ResetDefaultDisplayResolution();
  return true;
}

bool qmFramework::addSearchPath(qmAPIContext*, const char* path, unsigned mode) {
  // Exactly 1 passes true; other modes, 2 for instance, count as 0.
  core::FileMgr::AddSearchPath(path ? path : "", mode == 1);
  return true;
}

bool qmFramework::removeSearchPath(qmAPIContext*, const char* path) {
  core::FileMgr::RemoveSearchPath(path ? path : "");
  return true;
}

bool qmFramework::showCursor(qmAPIContext*, unsigned show) {
  GetSystem().ShowCursor(show != 0);
  return true;
}

bool qmFramework::setVsync(qmAPIContext*, unsigned on) {
  // Any nonzero value becomes interval 1. Without a GL object nothing is remembered, and
  // initOpenGL later sets the interval from start_with_vsync.
  if (global::gl) global::gl->SetVSyncInterval(on ? 1 : 0);
  return true;
}

bool qmFramework::setFullscreen(qmAPIContext*, unsigned on) {
  if (global::window) global::window->SetFullScreen(on != 0, false);
  return true;
}

bool qmFramework::isWindowActive(qmAPIContext* ctx) {
  // No window counts as not active, so scripts may ask before makeWindow.
  return ctx->setIntegerResult(global::window && global::window->IsActive() ? 1 : 0);
}

bool qmFramework::isWindowFocused(qmAPIContext* ctx) {
  return ctx->setIntegerResult(global::window && global::window->IsFocused() ? 1 : 0);
}

bool qmFramework::getCursorPosition(qmAPIContext* ctx) { return framework::VectorResult(ctx, 0, 0, 0, 0); }

bool qmFramework::getScreenSize(qmAPIContext* ctx) {
  Vector3<unsigned> d = global::window ? global::window->GetDisplayResolution() : Vector3<unsigned>();
  // Just the first two components reach the script; the third one of the display resolution is
  // left out.
  return framework::VectorResult(ctx, d.x, d.y, 0, 0);
}

bool qmFramework::getPath(qmAPIContext* ctx, const char* path) {
  // A name found inside a zip search path comes back as the name, which opens
  // the entry again; the archive's path joined with it names no file.
  core::File file;
  file.SetPath(path ? path : "");
  return ctx->setStringResult(file.GetAbsolutePath().c_str());
}

bool qmFramework::getValue(qmAPIContext* ctx, const char* name) {
  return ctx->setStringResult(global::rscmgr->GetGlobal(name ? name : "").c_str());
}

bool qmFramework::getUserName(qmAPIContext* ctx) {
  // When the variable is not set, the script gets the variable's name as text instead of an error.
  // getComputerName does the same with HOSTNAME.
  const char* name = std::getenv("USERNAME");
  return ctx->setStringResult(name ? name : "USERNAME");
}

bool qmFramework::getComputerName(qmAPIContext* ctx) {
  const char* name = std::getenv("HOSTNAME");
  return ctx->setStringResult(name ? name : "HOSTNAME");
}

bool qmFramework::getTime(qmAPIContext* ctx) { return ctx->setFloatingResult(core::Timer::Time()); }

bool qmFramework::getTempFolder(qmAPIContext* ctx) {
  // No separator is inserted after the first part, so GetTempFolder has to end with one. The
  // result ends with a slash, ready for a file name.
  return ctx->setStringResult((core::FileMgr::GetTempFolder() + "quillmoor_temp" + "/").c_str());
}

bool qmFramework::getAppDataFolder(qmAPIContext* ctx) {
  return ctx->setStringResult(
      core::FormattedString::Build("%s%s/%s/", core::FileMgr::GetAppDataFolder().c_str(), "Kestrova", kProductName)
          .c_str());
}

bool qmFramework::getVsync(qmAPIContext* ctx) {
  // Reduces the interval to on or off: an interval of 2 reads as 1, a missing GL object as 0.
  return ctx->setIntegerResult(global::gl && global::gl->GetVSyncInterval() != 0 ? 1 : 0);
}

bool qmFramework::getDoubleClickTime(qmAPIContext*) { return true; }

bool qmFramework::getVersion(qmAPIContext* ctx) { return ctx->setStringResult(core::kVersion); }

bool qmFramework::getDisplayDevice(qmAPIContext* ctx) { return ctx->setStringResult(debug::GetDisplayDevice()); }

bool qmFramework::unzip(qmAPIContext* ctx, const char* archive, const char* folder) {
  qm::string path = archive ? archive : "";
  qm::vector<qm::string> extracted;
  // An archive that yields no files is an error as well, so a script that gets a list can rely on
  // at least one path in it.
  if (!core::FileMgr::UnzipAll(extracted, path, folder ? folder : "") || extracted.empty())
    return ctx->setError(("Failed to unzip " + path + "!").c_str());
  qmArray* list = static_cast<qmArray*>(qmAPIinstantiateClass(qmArray::classTag));
  if (!list) return ctx->setError("Out of memory");
  for (const qm::string& p : extracted) {
    qmString* item = nullptr;
    if (!NewString(ctx, &item, p)) {
      // The strings added so far go with the list, but files already extracted stay on disk.
      list->release();
      return false;
    }
    item->retain();
    list->items.push_back(item);
  }
  return ctx->setObjectResult(list, true);
}

bool qmFramework::sendMessageToWindow(qmAPIContext* ctx, const char* window, const char* message, unsigned flag) {
  const char* m = message ? message : "";
  // The terminating zero is counted and sent along, so the receiver gets a complete C string: "go"
  // has length 3.
  unsigned length = static_cast<unsigned>(std::strlen(m)) + 1;
  return ctx->setIntegerResult(core::SendWindowMessage(window ? window : "", m, length, flag != 0) ? 1 : 0);
}

bool qmFramework::intFrom24bit(qmAPIContext* ctx, const char* bytes, unsigned length) {
  // Fewer than three bytes would read past the caller's string.
  if (!bytes || length < 3) return ctx->setError("intFrom24bit needs three bytes");
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  // The first byte is the lowest. Bytes 01 02 00 give 1 + 512 = 513.
  long v = long(b[0]) + 256L * b[1] + 65536L * b[2];
  // Bit 23 is the sign, so 2 to the power 24 is taken off when it is set: FF FF FF is 16777215 and
  // becomes -1, 00 00 80 is 8388608 and becomes -8388608. A double holds the whole range exactly.
  if (v & 0x800000L) v -= 16777216L;
  return ctx->setFloatingResult(static_cast<double>(v));
}

bool qmFramework::execLua(qmAPIContext*, const char*) { return true; }

// ---- qmPerfMon ----

bool qmPerfMon::getTrackerCount(qmAPIContext* ctx) { return ctx->setIntegerResult(perf::CpuMonitor::kTrackers); }

bool qmPerfMon::getTrackerName(qmAPIContext* ctx, unsigned id) {
  const perf::CpuMonitor::Tracker* t = Tracker(id);
  if (!t) return ctx->setError("Invalid performance tracker id!");
  // A tracker without a name is still a valid id; it reads as an empty string.
  return ctx->setStringResult(t->name ? t->name : "");
}

bool qmPerfMon::getTrackerID(qmAPIContext* ctx, const char* name) {
  const char* wanted = name ? name : "";
  for (unsigned i = 0; i < unsigned(perf::CpuMonitor::kTrackers); ++i) {
    const char* n = perf::CpuMonitor::tracker[i].name;
    // The first match wins, so of several trackers with the same name the lowest index is
    // returned. Unnamed trackers compare as empty, and a null argument finds the first of them.
    if (std::strcmp(n ? n : "", wanted) == 0) return ctx->setIntegerResult(i);
  }
  return ctx->setError("Performance tracker not found!");
}

bool qmPerfMon::getTrackerCycles(qmAPIContext* ctx, unsigned id) {
  const perf::CpuMonitor::Tracker* t = Tracker(id);
  if (!t) return ctx->setError("Invalid performance tracker id!");
  // Passed as a double, which is exact for counts up to 2 to the power 53, far beyond a 32-bit
  // integer result.
  return ctx->setFloatingResult(static_cast<double>(t->cycles));
}

bool qmPerfMon::getTrackerIsChild(qmAPIContext* ctx, unsigned id) {
  const perf::CpuMonitor::Tracker* t = Tracker(id);
  if (!t) return ctx->setError("Invalid performance tracker id!");
  // A child's cycles are contained in another tracker's, so a script that adds up trackers should
  // leave those with 1 out or count them twice.
  return ctx->setIntegerResult(t->is_child ? 1 : 0);
}

bool qmPerfMon::getTotalCycles(qmAPIContext* ctx) {
  return ctx->setFloatingResult(static_cast<double>(perf::CpuMonitor::best_sample_total));
}

bool qmPerfMon::getUnaccountedCycles(qmAPIContext* ctx) {
  return ctx->setFloatingResult(static_cast<double>(perf::CpuMonitor::best_lost_cycles));
}

bool qmPerfMon::getFramesPerSecond(qmAPIContext* ctx) { return ctx->setFloatingResult(GetSystem().m_fps); }

bool qmPerfMon::getVerticesPerFrame(qmAPIContext* ctx) { return ctx->setIntegerResult(GetSystem().m_vertex_count); }

bool qmPerfMon::getCurrentMemory(qmAPIContext* ctx) {
  return ctx->setIntegerResult(static_cast<unsigned>(mem::get_current_memory()));
}

bool qmPerfMon::getPeakMemory(qmAPIContext* ctx) {
  return ctx->setIntegerResult(static_cast<unsigned>(mem::get_max_memory()));
}

bool qmPerfMon::reportMemory(qmAPIContext*) {
  mem::report_memory();
  return true;
}

// ---- registration ----

void qmFramework::InitializeClass() {
  // Each line ties a method to its script entry, with return kind, argument names and help text. A
  // new method needs its line here as well as its definition; these entries carry no argument
  // names or help.
  QM_METHOD(qmFramework, initialize, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setRunMode, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, makeWindow, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, run, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, runInThread, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, runOnce, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, initOpenGL, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, isThreadRunning, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, waitForEvent, qmReturnFloat, nullptr, "");
  QM_METHOD(qmFramework, update, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, processMessages, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, exit, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setCurrentThreadName, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, loadIni, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, subscribeToEvent, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, publishEvent, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setParameter, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setValue, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, saveScreenshot, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setDisplayResolution, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, resetDisplayResolution, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, addSearchPath, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, removeSearchPath, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, showCursor, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setVsync, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, setFullscreen, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, isWindowActive, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, isWindowFocused, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getCursorPosition, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getScreenSize, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getPath, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getValue, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getUserName, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getComputerName, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getTime, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getTempFolder, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getAppDataFolder, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getVsync, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getDoubleClickTime, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getVersion, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, getDisplayDevice, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, unzip, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, sendMessageToWindow, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, intFrom24bit, qmReturnNone, nullptr, "");
  QM_METHOD(qmFramework, execLua, qmReturnNone, nullptr, "");
}

void qmPerfMon::InitializeClass() {
  // Here the argument names and help texts are filled in, so they have to be kept in step with the
  // methods above.
  QM_METHOD(qmPerfMon, getTrackerCount, qmReturnInteger, nullptr, "Get the number of trackers available.");
  QM_METHOD(qmPerfMon, getTrackerName, qmReturnString, qmARGS("tracker_id"), "Get the name of a tracker.");
  QM_METHOD(qmPerfMon, getTrackerID, qmReturnInteger, qmARGS("tracker_name"),
            "Get the index of a tracker using its name.");
  QM_METHOD(qmPerfMon, getTrackerCycles, qmReturnFloat, qmARGS("tracker_id"),
            "Get the the cycle count of a tracker for the current sample");
  QM_METHOD(qmPerfMon, getTrackerIsChild, qmReturnInteger, qmARGS("tracker_id"),
            "Determine if a tracker's cycles are contained in another's.");
  QM_METHOD(qmPerfMon, getTotalCycles, qmReturnFloat, nullptr, "Get the total tracked cycles for the current sample.");
  QM_METHOD(qmPerfMon, getUnaccountedCycles, qmReturnFloat, nullptr,
            "Get the number of cycles which were not tracked by any tracker for the current sample.");
  QM_METHOD(qmPerfMon, getFramesPerSecond, qmReturnInteger, nullptr, "Get the current frames per second.");
  QM_METHOD(qmPerfMon, getVerticesPerFrame, qmReturnInteger, nullptr,
            "Get the current number of vertices rendered per frame.");
  QM_METHOD(qmPerfMon, getCurrentMemory, qmReturnInteger, nullptr,
            "Get the current amount of allocated memory, in bytes.");
  QM_METHOD(qmPerfMon, getPeakMemory, qmReturnInteger, nullptr,
            "Get the maximum amount of allocated memory, in bytes.");
  QM_METHOD(qmPerfMon, reportMemory, qmReturnNone, nullptr, "Dump out all current memory usage to debug.");
}

// Connects the script names with the factories above. It has to run before a script can create
// either class by name.
void framework_api_init() {
  qmRegisterClass<qmFramework>("qmFramework", &qmFramework_alloc);
  qmRegisterClass<qmPerfMon>("qmPerfMon", &qmPerfMon_alloc);
}
