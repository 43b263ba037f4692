/*
 * Declares the calls scripts can make to control the frame loop and read its counters. Each
 * scripting method takes the calling context first and returns only a bool, getters included, so a
 * value asked for travels through the context: the test driver sends a method and then reads
 * QM_ATTR_RESULT from that same context. The loop's flags and counters live in the System object,
 * reached through GetSystem().
 */
#pragma once
// Scripting classes over the system object (qmFramework: start-up, the frame
// loop, configuration, events, folders, window settings) and over the
// performance counters (qmPerfMon). Neither keeps state of its own.
#include "framework/core/api/qmclass.h"

class qmAPIContext;

class qmFramework : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmFramework() : qmClass(classTag) {}

  bool initialize(qmAPIContext* ctx);
  bool setRunMode(qmAPIContext* ctx, unsigned mode);
  // System::MakeWindow returns without effect once the window has a nonzero handle, so settings
  // read there, such as width and fullscreen, count only for the first window.
  bool makeWindow(qmAPIContext* ctx, unsigned handle, unsigned init_gl);
  bool run(qmAPIContext* ctx);
  // System::RunInThread keeps its thread pointer for good, so a second request starts nothing,
  // even after the first loop has ended.
  bool runInThread(qmAPIContext* ctx, const char* priority);
  // System::RunOneFrame gives up the caller's API lock during the frame, so other threads may
  // change objects before it returns.
  bool runOnce(qmAPIContext* ctx);
  // Until the device is marked as bound, System::Render returns early: updates and events still
  // run, but nothing is drawn or swapped.
  bool initOpenGL(qmAPIContext* ctx);
  bool isThreadRunning(qmAPIContext* ctx);
  bool waitForEvent(qmAPIContext* ctx, double seconds);
  bool update(qmAPIContext* ctx);
  bool processMessages(qmAPIContext* ctx);
  bool exit(qmAPIContext* ctx);
  bool setCurrentThreadName(qmAPIContext* ctx, const char* name);
  bool loadIni(qmAPIContext* ctx, const char* path);
  bool subscribeToEvent(qmAPIContext* ctx, const char* event, unsigned function, unsigned user_value);
  bool publishEvent(qmAPIContext* ctx, const char* event, qmClass* payload);
  bool setParameter(qmAPIContext* ctx, const char* name, const char* value);
  bool setValue(qmAPIContext* ctx, const char* name, const char* value);
  bool saveScreenshot(qmAPIContext* ctx);
  bool setDisplayResolution(qmAPIContext* ctx, unsigned width, unsigned height, unsigned bits, unsigned frequency);
  bool resetDisplayResolution(qmAPIContext* ctx);
  bool addSearchPath(qmAPIContext* ctx, const char* path, unsigned mode);
  bool removeSearchPath(qmAPIContext* ctx, const char* path);
  bool showCursor(qmAPIContext* ctx, unsigned show);
  bool setVsync(qmAPIContext* ctx, unsigned on);
  bool setFullscreen(qmAPIContext* ctx, unsigned on);
  bool isWindowActive(qmAPIContext* ctx);
  bool isWindowFocused(qmAPIContext* ctx);
  bool getCursorPosition(qmAPIContext* ctx);
  bool getScreenSize(qmAPIContext* ctx);
  bool getPath(qmAPIContext* ctx, const char* path);
  bool getValue(qmAPIContext* ctx, const char* name);
  bool getUserName(qmAPIContext* ctx);
  bool getComputerName(qmAPIContext* ctx);
  bool getTime(qmAPIContext* ctx);
  bool getTempFolder(qmAPIContext* ctx);
  bool getAppDataFolder(qmAPIContext* ctx);
  bool getVsync(qmAPIContext* ctx);
  bool getDoubleClickTime(qmAPIContext* ctx);
  bool getVersion(qmAPIContext* ctx);
  bool getDisplayDevice(qmAPIContext* ctx);
  bool unzip(qmAPIContext* ctx, const char* archive, const char* folder);
  bool sendMessageToWindow(qmAPIContext* ctx, const char* window, const char* message, unsigned flag);
  bool intFrom24bit(qmAPIContext* ctx, const char* bytes, unsigned length);
  bool execLua(qmAPIContext* ctx, const char* code);
};

class qmPerfMon : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmPerfMon() : qmClass(classTag) {}

  bool getTrackerCount(qmAPIContext* ctx);
  bool getTrackerName(qmAPIContext* ctx, unsigned tracker_id);
  bool getTrackerID(qmAPIContext* ctx, const char* tracker_name);
  bool getTrackerCycles(qmAPIContext* ctx, unsigned tracker_id);
  bool getTrackerIsChild(qmAPIContext* ctx, unsigned tracker_id);
  bool getTotalCycles(qmAPIContext* ctx);
  bool getUnaccountedCycles(qmAPIContext* ctx);
  // System::m_fps comes from the length of a single frame at a sampling tick and is no average; it
  // keeps its value between ticks.
  bool getFramesPerSecond(qmAPIContext* ctx);
  bool getVerticesPerFrame(qmAPIContext* ctx);
  bool getCurrentMemory(qmAPIContext* ctx);
  bool getPeakMemory(qmAPIContext* ctx);
  bool reportMemory(qmAPIContext* ctx);
};

// "runInThread"'s priority word, without regard to case; unknown words log
// and give normal (1).
int ParsePriorityWord(const char* word);

// Registers qmFramework, then qmPerfMon.
void framework_api_init();
