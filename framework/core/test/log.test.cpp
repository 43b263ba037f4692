// The diagnostic log: every message is published as "Debug.Log".
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/debug/log.h"
#include "framework/core/debug/socket.source.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"

namespace {

// Checks the diagnostic log from the receiving end: a test subscribes a recorder to the
// "Debug.Log" event, calls the logging functions, then compares the recorded payloads. Each event
// is copied into plain strings and numbers, so the checks can run after the callback has returned.
// Subscribing has to come before the logging under test, because a message sent with no subscriber
// is not kept for later. The tests cover severities, long texts, socket and system error texts, a
// handler that itself logs, and several threads logging at once.
struct Message {
  std::string msg, src, thread;
  double sev;
  size_t keys;
};

struct Journal {
  std::vector<Message> lines;  // handlers of one event never run at once
  void OnLog(handle::Handle, CallbackMap& p) {
    // Braced initialisers run left to right, so the size is taken after the four lookups; a count
    // of 4 means the payload held nothing beyond these keys.
    lines.push_back(Message{p["msg"].text(), p["src"].text(), p["thread"].text(), p["sev"].number(), p.size()});
  }
  void Subscribe() { global::event_mgr->Subscribe("Debug.Log", Callback(this, &Journal::OnLog, handle::Handle()), 0); }
};

TEST(Log, PayloadCarriesMessageSourceSeverityAndThreadName) {
  Journal j;
  j.Subscribe();
  core::Thread::SetCurrentThreadName("main");
  debug::LogInfo("core", "Running version: %s\n", "1.0.0000 Beta");
  ASSERT_EQ(j.lines.size(), 1u);
  EXPECT_EQ(j.lines[0].msg, "Running version: 1.0.0000 Beta\n");
  EXPECT_EQ(j.lines[0].src, "core");
  EXPECT_EQ(j.lines[0].sev, 1.0);
  EXPECT_EQ(j.lines[0].thread, "main");
  EXPECT_EQ(j.lines[0].keys, 4u);
}

// Each text is the number of its expected severity, so one loop checks both: entry 0 is "1" with
// severity 1. The debug message leaves no entry, which keeps index i in step with severity i + 1.
// The last call, Log, takes no source and arrives with an empty one at severity 8.
TEST(Log, EachFunctionHasItsSeverityAndDebugIsDropped) {
  Journal j;
  j.Subscribe();
  debug::LogDebug("x", "dropped");
  debug::LogInfo("x", "1");
  debug::LogNotice("x", "2");
  debug::LogWarning("x", "3");
  debug::LogError("x", "4");
  debug::LogCritical("x", "5");
  debug::LogAlert("x", "6");
  debug::LogEmergency("x", "7");
  debug::Log("%d", 8);
  ASSERT_EQ(j.lines.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(j.lines[i].sev, static_cast<double>(i + 1));
    EXPECT_EQ(j.lines[i].msg, std::to_string(i + 1));
    EXPECT_EQ(j.lines[i].src, i == 7 ? "" : "x");
  }
  EXPECT_STREQ(debug::severity_string[0], "DEBUG");
  EXPECT_STREQ(debug::severity_string[8], "RAW");
}

TEST(Log, LongMessagesArriveWhole) {
  Journal j;
  j.Subscribe();
  std::string big(10000, 'q');
  debug::LogWarning("core", "<%s>", big.c_str());
  ASSERT_EQ(j.lines.size(), 1u);
  EXPECT_EQ(j.lines[0].msg, "<" + big + ">");
}

TEST(Log, SocketErrorsByName) {
  struct Case {
    int error;
    const char* name;
  } cases[] = {
      {ECONNREFUSED, "Connection Refused"},
      {EAGAIN, "Would block (not an error)"},
      {EWOULDBLOCK, "Would block (not an error)"},
      {EDESTADDRREQ, "Destination Address Rerquired"},
      {EMFILE, "Out of Socket Descriptors!"},
      {ENOTSUP, "Operation Not Supported"},
      {ESOCKTNOSUPPORT, "Socket Not Supported By Family Type"},
      {EHOSTUNREACH, "Host Unreachable"},
      {9999, "Unspecified Error"},
      {0, "Unspecified Error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(debug::SocketErrorName(c.error), c.name) << c.error;

  Journal j;
  j.Subscribe();
  debug::LogSocketError(ECONNREFUSED, "x");
  ASSERT_EQ(j.lines.size(), 1u);
  EXPECT_EQ(j.lines[0].msg, "Sock Error #111: \"x\", \"Connection Refused\"\n");
  EXPECT_EQ(j.lines[0].sev, 8.0);
  EXPECT_EQ(j.lines[0].src, debug::kSocketSource);
}

TEST(Log, CheckForErrorsLogsTheSystemTextAndKeepsErrno) {
  Journal j;
  j.Subscribe();
  // The check reads errno, so a value left by an earlier call would be logged as an error here.
  errno = 0;
  EXPECT_EQ(debug::CheckForErrors("file"), 0);
  EXPECT_TRUE(j.lines.empty());

  errno = ENOENT;
  // With no argument the source is "debug", as the first recorded line shows.
  EXPECT_EQ(debug::CheckForErrors(), ENOENT);
  EXPECT_EQ(errno, ENOENT);
  errno = EACCES;
  EXPECT_EQ(debug::CheckForErrors("file"), EACCES);
  ASSERT_EQ(j.lines.size(), 2u);
  EXPECT_EQ(j.lines[0].msg, "No such file or directory\n");
  EXPECT_EQ(j.lines[0].src, "debug");
  EXPECT_EQ(j.lines[0].sev, 4.0);
  EXPECT_EQ(j.lines[1].msg, "Permission denied\n");
  EXPECT_EQ(j.lines[1].src, "file");
  errno = 0;
}

// A subscriber that itself logs (as a journal whose write fails would).
struct ChattyJournal : Journal {
  // This hides the base handler and does not override it, so the inherited Subscribe would still
  // bind Journal::OnLog; the test therefore subscribes this one itself.
  void OnLog(handle::Handle h, CallbackMap& p) {
    Journal::OnLog(h, p);
    debug::LogError("journal", "write failed\n");
    errno = EIO;
    debug::CheckForErrors("journal");
    // CheckForErrors leaves errno as it found it, so it is cleared before control returns to the
    // code that logged.
    errno = 0;
  }
};

TEST(Log, HandlerThatLogsDoesNotDeadlockAndItsMessagesAreDropped) {
  ChattyJournal j;
  global::event_mgr->Subscribe("Debug.Log", Callback(&j, &ChattyJournal::OnLog, handle::Handle()), 0);
  debug::LogInfo("core", "one\n");
  debug::LogInfo("core", "two\n");
  // Two entries show that the nested messages were dropped, and that the dropping ended with the
  // first handler call, since "two" still came through.
  ASSERT_EQ(j.lines.size(), 2u);
  EXPECT_EQ(j.lines[1].msg, "two\n");
}

TEST(Log, WithoutSubscribersMessagesAreLost) {
  debug::LogError("core", "nobody listens\n");  // must simply return
  Journal j;
  j.Subscribe();
  debug::LogError("core", "now\n");
  ASSERT_EQ(j.lines.size(), 1u);
  EXPECT_EQ(j.lines[0].msg, "now\n");
}

TEST(LogThreaded, EveryMessageFromEveryThreadArrivesOnce) {
  Journal j;
  j.Subscribe();
  const int kThreads = 4, kEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string name = "worker" + std::to_string(t);
      core::Thread::SetCurrentThreadName(name.c_str());
      for (int i = 0; i < kEach; ++i) debug::LogInfo("test", "%d/%d", t, i);
    });
  }
  // The recorded lines are read without a lock, so every writer must have finished first.
  for (auto& th : threads) th.join();
  ASSERT_EQ(j.lines.size(), static_cast<size_t>(kThreads * kEach));
  std::set<std::string> unique;
  for (const Message& m : j.lines) {
    unique.insert(m.msg);
    // The text "2/17" must carry the thread name "worker2": the name belongs to the thread that
    // logged.
    EXPECT_EQ(m.thread, "worker" + m.msg.substr(0, m.msg.find('/')));
  }
  // The total alone could hide one lost message behind one duplicate; 1200 lines with 1200
  // distinct texts leave room for neither.
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
