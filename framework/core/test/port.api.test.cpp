// The scriptable port classes driven through the exported C interface, as the
// shell drives them: errors, filters, reads, and callbacks that call back in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/port/port.api.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/read.filters.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"

namespace {

enum {
  kSetOnRead = 1, kDestroy, kOpen, kClose, kWrite, kRead, kGetDataSize, kSetLogFile,
  kGetIsConnected, kGetTimestamp, kSetFilter, kSetSyncBytes, kUpdate,
  kSetEmuFreq, kSeek, kPeek, kGetFileSize, kSetPause, kOpenRamDisk,
};
const unsigned kStringGet = 1;

std::string Error(qmHandle ctx) {
  auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
  return c->hasError() ? std::string(c->errorMessage().c_str()) : std::string();
}

std::string StringResult(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '\0');
  if (n) qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

std::string Sentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
  return "$" + body + tail;
}

// What the script callback saw: the text read back through the C interface.
// The callback runs with the API lock released (it calls back in), so what it
// records is guarded by a lock of its own for tests that read it meanwhile.
std::mutex g_seen_lock;
std::vector<std::string> g_seen;
std::vector<unsigned> g_users;
unsigned g_action = 0;  // 1: destroy the port, 2: drop the filter, from inside
qmHandle g_port = 0;

bool OnRead(unsigned ctx, unsigned user, unsigned text) {
  qmSend(ctx, text, kStringGet, "");
  std::string seen = StringResult(ctx);
  {
    std::lock_guard<std::mutex> hold(g_seen_lock);
    g_seen.push_back(std::move(seen));
    g_users.push_back(user);
  }
  if (g_action == 1) qmSend(ctx, g_port, kDestroy, "");
  if (g_action == 2) qmSend(ctx, g_port, kSetFilter, "*", "none");
  return true;
}

struct PortApi : testing::Test {
  void SetUp() override {
    qmInitCore();
    ctx = qmCreateContext();
    g_seen.clear();
    g_users.clear();
    g_action = 0;
  }
  void TearDown() override { core::Clock::UseSystem(); }
  qmHandle Make(unsigned classId) {
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", classId);
    return qmGeti(ctx, ctx, QM_ATTR_RESULT);
  }
  port::Port* PortOf(qmHandle h) { return static_cast<qmPort*>(APIManager::objectForHandle(h))->GetPort(); }
  // One frame's port update, under the API lock as the frame loop holds it.
  void Frame(double seconds) {
    core::Clock::Advance(static_cast<uint64_t>(seconds * 1e6 + 0.5));
    LockAPI();
    port::g_PortMgr.Update();
    UnlockAPI();
  }
  qmHandle ctx = 0;
};

TEST_F(PortApi, WithoutAPortEveryMethodFails) {
  std::vector<std::function<void(qmHandle)>> calls = {
      [&](qmHandle p) { qmSend(ctx, p, kSetOnRead, "uu", 0u, 0u); },
      [&](qmHandle p) { qmSend(ctx, p, kDestroy, ""); },
      [&](qmHandle p) { qmSend(ctx, p, kOpen, "u**", 1u, "127.0.0.1", "rw"); },
      [&](qmHandle p) { qmSend(ctx, p, kClose, ""); },
      [&](qmHandle p) { qmSend(ctx, p, kWrite, "*u", "ab", 2u); },
      [&](qmHandle p) { qmSend(ctx, p, kRead, "u", 10u); },
      [&](qmHandle p) { qmSend(ctx, p, kGetDataSize, ""); },
      [&](qmHandle p) { qmSend(ctx, p, kSetLogFile, "*u", "/tmp/never.log", 0u); },
      [&](qmHandle p) { qmSend(ctx, p, kGetIsConnected, ""); },
      [&](qmHandle p) { qmSend(ctx, p, kGetTimestamp, ""); },
      [&](qmHandle p) { qmSend(ctx, p, kSetFilter, "*", "nmea"); },
      [&](qmHandle p) { qmSend(ctx, p, kSetSyncBytes, "u*u", 1u, "\xAA\x55", 2u); },
      [&](qmHandle p) { qmSend(ctx, p, kUpdate, ""); },
  };
  qmHandle plain = Make(qmPort::classTag);
  qmHandle tcp = Make(qmTcpPort::classTag);
  port::Port* behind = PortOf(tcp);
  ASSERT_TRUE(port::g_PortMgr.HasPort(behind));
  qmSend(ctx, tcp, kDestroy, "");
  ASSERT_EQ(Error(ctx), "");
  EXPECT_FALSE(port::g_PortMgr.HasPort(behind));
  // A port the manager's shutdown destroyed under a living object.
  qmHandle file = Make(qmFilePort::classTag);
  port::g_PortMgr.Shutdown();
  for (qmHandle p : {plain, tcp, file}) {
    for (size_t i = 0; i < calls.size(); ++i) {
      calls[i](p);
      EXPECT_EQ(Error(ctx), "Invalid port!") << "handle " << p << " method " << i + 1;
    }
  }
  for (unsigned id : {kSetEmuFreq, kSeek, kPeek, kGetFileSize, kSetPause}) {
    qmSend(ctx, file, id, id == kPeek || id == kGetFileSize ? "" : "u", 1u);
    EXPECT_EQ(Error(ctx), "Invalid port!") << id;
  }
  // Releasing the objects leaves the manager alone.
  size_t slots = port::g_PortMgr.GetSlotCount();
  for (qmHandle p : {plain, tcp, file}) qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", p);
  EXPECT_EQ(port::g_PortMgr.GetSlotCount(), slots);
}

TEST_F(PortApi, SetFilterMatchesNamePrefixesAndSyncBytesNeedASyncFilter) {
  typedef port::SyncByteReadFilter<qmPort_onPortRead> Sync;
  typedef port::NMEAReadFilter<qmPort_onPortReadNMEA> Nmea;
  typedef port::ImmediateReadFilter<qmPort_onPortRead> Immediate;
  qmHandle h = Make(qmUdpPort::classTag);
  port::Port* p = PortOf(h);
  struct Case {
    const char* name;
    std::string error;
    std::function<bool(port::IPortReadFilter*)> is;
  } cases[] = {
      {"NMEA", "", [](port::IPortReadFilter* f) { return dynamic_cast<Nmea*>(f) != nullptr; }},
      {"nmeaXYZ", "", [](port::IPortReadFilter* f) { return dynamic_cast<Nmea*>(f) != nullptr; }},
      {"Immediate", "", [](port::IPortReadFilter* f) { return dynamic_cast<Immediate*>(f) != nullptr; }},
      {"immedi", "Unknown filter type!", [](port::IPortReadFilter* f) { return f == nullptr; }},
      {"sync", "", [](port::IPortReadFilter* f) { return dynamic_cast<Sync*>(f) != nullptr; }},
      {"none", "", [](port::IPortReadFilter* f) { return f == nullptr; }},
      {"bogus", "Unknown filter type!", [](port::IPortReadFilter* f) { return f == nullptr; }},
  };
  for (const Case& c : cases) {
    qmSend(ctx, h, kSetFilter, "*", "nmea");  // something to replace
    qmSend(ctx, h, kSetFilter, "*", c.name);
    EXPECT_EQ(Error(ctx), c.error) << c.name;
    EXPECT_TRUE(c.is(p->GetFilter())) << c.name;
  }
  qmSend(ctx, h, kSetFilter, "*", "nmea");
  qmSend(ctx, h, kSetSyncBytes, "u*u", 1u, "\xAA\x55", 2u);
  EXPECT_EQ(Error(ctx), "Port does not have a sync-byte filter.");
  qmSend(ctx, h, kSetFilter, "*", "sync");
  qmSend(ctx, h, kSetSyncBytes, "u*u", 1u, "\xAA\x55", 2u);
  ASSERT_EQ(Error(ctx), "");
  Sync* sync = dynamic_cast<Sync*>(p->GetFilter());
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(std::string(sync->sync_bytes.begin(), sync->sync_bytes.end()), "\xAA\x55");
  EXPECT_TRUE(sync->sync_at_start);
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", h);
}

TEST_F(PortApi, ReadReturnsAtMost64KiBWithTheirZeros) {
  core::Timer::Initialize();
  core::Clock::Set(1700000000ull * 1000000ull);
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26);
  qmHandle h = Make(qmFilePort::classTag);
  qmSend(ctx, h, kOpenRamDisk, "*u", data.data(), static_cast<unsigned>(data.size()));
  qmSend(ctx, h, kGetFileSize, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 70000u);
  qmSend(ctx, h, kSetEmuFreq, "u", 1u);
  Frame(1.0);  // no filter: one read fills the buffer to its cap
  qmSend(ctx, h, kGetDataSize, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 65536u);
  qmSend(ctx, h, kRead, "u", 100000u);
  EXPECT_EQ(StringResult(ctx), data.substr(0, 65536));
  qmSend(ctx, h, kRead, "u", 100000u);
  EXPECT_EQ(StringResult(ctx), "");
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", h);
}

struct Replay : PortApi {
  void Start(unsigned action) {
    core::Timer::Initialize();
    core::Clock::Set(1700000000ull * 1000000ull);
    g_action = action;
    log = Sentence("GPGGA,123519,4807.038,N") + Sentence("GPRMC,123520,A") + Sentence("GPVTG,054.7,T");
    g_port = Make(qmFilePort::classTag);
    qmSend(ctx, g_port, kOpenRamDisk, "*u", log.data(), static_cast<unsigned>(log.size()));
    qmSend(ctx, g_port, kSetFilter, "*", "nmea");
    qmSend(ctx, g_port, kSetEmuFreq, "u", 5u);
    qmSend(ctx, g_port, kSetOnRead, "uu", qmPointerToken(reinterpret_cast<const void*>(&OnRead)), 77u);
    ASSERT_EQ(Error(ctx), "");
  }
  std::string log;
};

TEST_F(Replay, CallbackGetsOneSentencePerReadAndCallsBackIn) {
  Start(0);
  for (int i = 0; i < 5; ++i) Frame(0.2);
  ASSERT_EQ(g_seen.size(), 5u);  // five per simulated second
  EXPECT_EQ(g_seen[0], "GPGGA,123519,4807.038,N");
  EXPECT_EQ(g_seen[1], "GPRMC,123520,A");
  EXPECT_EQ(g_seen[3], "GPGGA,123519,4807.038,N");
  EXPECT_EQ(g_users, std::vector<unsigned>(5, 77u));
  // The same through the exported update, which holds the lock itself.
  core::Clock::Advance(200000);
  qmSend(ctx, g_port, kUpdate, "");
  EXPECT_EQ(g_seen.size(), 6u);
  EXPECT_GT(qmGeti(ctx, ctx, QM_ATTR_RESULT), 0u);
  qmSend(ctx, g_port, kPeek, "");
  EXPECT_GT(qmGeti(ctx, ctx, QM_ATTR_RESULT), 0u);
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", g_port);
}

TEST_F(Replay, CallbackMayDestroyItsPortOrDropItsFilter) {
  for (unsigned action : {1u, 2u}) {
    Start(action);
    Frame(0.2);
    qmSend(ctx, g_port, kUpdate, "");  // a second delivery path, same safety
    Frame(0.2);
    EXPECT_EQ(g_seen.size(), 1u) << action;
    qmSend(ctx, g_port, kGetIsConnected, "");
    EXPECT_EQ(Error(ctx), action == 1 ? "Invalid port!" : "") << action;
    qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", g_port);
    g_seen.clear();
  }
}

// The frame loop updates the ports on its own thread, under the API lock,
// while the script's thread calls the same port: deliveries stay whole and
// in order, and nothing is touched without the lock (the callback itself
// runs with it released).
TEST_F(PortApi, FrameThreadDeliversWhileTheScriptThreadCalls) {
  core::Timer::Initialize();
  const char* bodies[] = {"GPGGA,123519,4807.038,N", "GPRMC,123520,A", "GPVTG,054.7,T"};
  const std::string log = Sentence(bodies[0]) + Sentence(bodies[1]) + Sentence(bodies[2]);
  g_port = Make(qmFilePort::classTag);
  qmSend(ctx, g_port, kOpenRamDisk, "*u", log.data(), static_cast<unsigned>(log.size()));
  qmSend(ctx, g_port, kSetFilter, "*", "nmea");
  qmSend(ctx, g_port, kSetEmuFreq, "u", 400u);
  qmSend(ctx, g_port, kSetOnRead, "uu", qmPointerToken(reinterpret_cast<const void*>(&OnRead)), 5u);
  ASSERT_EQ(Error(ctx), "");
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop.load()) {
      LockAPI();
      port::g_PortMgr.Update();
      UnlockAPI();
      usleep(300);
    }
  });
  // A context of its own: a context's result and error belong to one caller.
  const qmHandle script = qmCreateContext();
  for (int i = 0; i < 400; ++i) {
    qmSend(script, g_port, kGetDataSize, "");
    qmSend(script, g_port, kGetIsConnected, "");
    EXPECT_EQ(qmGetError(script), 0);  // through the interface, under its lock
    usleep(300);
  }
  // A busy machine may have kept the frame thread away all along: it gets
  // up to ten seconds more for its first three deliveries.
  auto delivered = [] {
    std::lock_guard<std::mutex> hold(g_seen_lock);
    return g_seen.size();
  };
  for (int i = 0; i < 10000 && delivered() < 3; ++i) usleep(1000);
  stop = true;
  frames.join();
  ASSERT_GE(g_seen.size(), 3u);
  for (size_t i = 0; i < g_seen.size(); ++i) EXPECT_EQ(g_seen[i], bodies[i % 3]) << i;
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "u", g_port);
}

}  // namespace
