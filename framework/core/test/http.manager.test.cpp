// The HTTP manager driven step by step (no thread) against a scripted
// loopback server; time-outs and back-off run on the settable clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/file/file.h"
#include "framework/core/http/http.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/event.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/scripted.server.h"

namespace {

using http::HttpManager;
using http::Request;
using test::Reply;
using test::ScriptedServer;

std::vector<std::string> g_log;
void CollectLog(handle::Handle, CallbackMap& payload) { g_log.push_back(payload["msg"].text()); }

Reply Ok(const std::string& body, bool close = true) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, close};
}

struct Manager : testing::Test {
  void SetUp() override {
    core::Timer::Initialize();
    core::Clock::Set(1700000000ull * 1000000ull);
    g_log.clear();
    global::event_mgr->Subscribe("Debug.Log", Callback(&CollectLog, handle::Handle()), 0);
  }
  void TearDown() override {
    manager.Shutdown();
    core::Clock::UseSystem();
  }
  void Start(unsigned slots = 4, unsigned sockets = 4, unsigned limit = 0xFFFFFFFFu) {
    manager.Initialize(HttpManager::kNoThread, slots, sockets, limit);
  }
  int Get(Request*& r, const std::string& url, unsigned timeout = 0) {
    return manager.Get(r, url.c_str(), timeout, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid);
  }
  // Steps until the request reaches `state` (a final one by default); real
  // sleeps only let loopback bytes travel, the clock stays set.
  bool Pump(Request* r, unsigned state = 99) {
    for (int i = 0; i < 3000; ++i) {
      manager.Update();
      unsigned s = r->GetState();
      if (state == 99 ? http::IsFinal(s) : s == state) return true;
      core::Thread::Sleep(1);
    }
    return false;
  }
  std::string Body(Request* r) { return r->buffer ? std::string(r->buffer->begin(), r->buffer->end()) : ""; }
  bool Logged(const std::string& text) {
    for (const std::string& line : g_log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  HttpManager manager;
};

TEST_F(Manager, SlotsAreCountedAndShutdownRefuses) {
  ScriptedServer server([](const std::string&) { return Ok("x"); });
  Start(4);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  Request* r[5] = {};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Get(r[i], url + "/" + std::to_string(i)), 0);
  EXPECT_EQ(Get(r[4], url + "/4"), 1);
  ASSERT_TRUE(Pump(r[0]));
  EXPECT_EQ(r[0]->GetState(), http::kComplete);
  manager.Release(r[0]);
  EXPECT_EQ(Get(r[4], url + "/4"), 0);
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(Pump(r[i]));
    manager.Release(r[i]);
  }
  manager.Shutdown();
  Request* late = nullptr;
  EXPECT_EQ(Get(late, url + "/a"), 1);
  EXPECT_EQ(late, nullptr);
}

TEST_F(Manager, BodyDelimitingAndHostileResponses) {
  struct Case {
    const char* name;
    Reply reply;
    unsigned state;
    const char* body;
  } cases[] = {
      {"length", Ok("hello"), http::kComplete, "hello"},
      {"close-delimited", {"HTTP/1.0 200 OK\r\n\r\nuntil close", true}, http::kComplete, "until close"},
      {"no header", {"just some bytes, no header at all", true}, http::kComplete, "just some bytes, no header at all"},
      {"204 open", {"HTTP/1.1 204 No Content\r\n\r\n", false}, http::kComplete, ""},
      {"304", {"HTTP/1.1 304 Not Modified\r\n\r\n", false}, http::kComplete, ""},
      {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", true}, http::kFailed, ""},
      {"no reason phrase", {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false}, http::kComplete, "ok"},
      {"truncated", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true}, http::kFailed, ""},
      {"lying length", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdefgh", false}, http::kComplete, "abc"},
      {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", false}, http::kFailed, ""},
      {"huge length", {"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc", true}, http::kFailed, ""},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true}, http::kFailed, ""},
      {"reset mid-body", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", false, true}, http::kFailed, ""},
      {"HTTP/2", {"HTTP/1.9 200 OK\r\n\r\n", true}, http::kFailed, ""},
      {"closed silently", {"", true}, http::kFailed, ""},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&](const std::string&) { return c.reply; });
    HttpManager m;
    m.Initialize(HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
    Request* r = nullptr;
    std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/" + c.name;
    ASSERT_EQ(m.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid), 0);
    bool done = false;
    for (int i = 0; i < 3000 && !done; ++i) {
      m.Update();
      done = http::IsFinal(r->GetState());
      if (!done) core::Thread::Sleep(1);
    }
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(r->GetState(), c.state) << c.name;
    if (c.state == http::kComplete) {
      EXPECT_EQ(Body(r), c.body) << c.name;
      EXPECT_EQ(r->content_length, static_cast<int>(strlen(c.body))) << c.name;
    } else {
      EXPECT_EQ(r->buffer, nullptr) << c.name;  // a failed request gives its buffer back
    }
    m.Release(r);
    m.Shutdown();
  }
}

TEST_F(Manager, BackOffDoublesThenGivesUpAndSuccessClears) {
  bool fail = true;
  ScriptedServer server([&](const std::string&) {
    return fail ? Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true} : Ok("y");
  });
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/tile";
  Request* r = nullptr;
  bool cleared = false;
  for (int failure = 1; failure <= 8; ++failure) {
    ASSERT_EQ(Get(r, url), 0) << failure;
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kFailed);
    manager.Release(r);
    Request* refused = nullptr;
    int answer = Get(refused, url);
    if (failure == 8) {
      EXPECT_EQ(answer, 3);
      break;
    }
    double wait = double(1u << (failure - 1));
    EXPECT_EQ(answer, 2) << failure;
    EXPECT_NEAR(manager.back_off_wait, wait, 1e-3) << failure;
    core::Clock::Advance(static_cast<uint64_t>(wait * 1e6) + 1);
    if (failure == 3 && !cleared) {
      cleared = true;
      // A success in between clears the record.
      fail = false;
      ASSERT_EQ(Get(r, url), 0);
      ASSERT_TRUE(Pump(r));
      EXPECT_EQ(r->GetState(), http::kComplete);
      manager.Release(r);
      ASSERT_EQ(Get(r, url), 0);
      ASSERT_TRUE(Pump(r));
      manager.Release(r);
      fail = true;
      failure = 0;
    }
  }
}

TEST_F(Manager, KeepAliveMaxThreeReusesOneConnection) {
  ScriptedServer server([](const std::string&) { return Ok("k", false); });
  manager.keepalive_max = 3;
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  for (int i = 0; i < 4; ++i) {
    Request* r = nullptr;
    ASSERT_EQ(Get(r, url + "/" + std::to_string(i)), 0);
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kComplete);
    manager.Release(r);
  }
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const char* expected[] = {"close", "Keep-Alive", "Keep-Alive", "close"};
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(requests[i].find(std::string("Connection: ") + expected[i] + "\r\n"), std::string::npos) << i;
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(Manager, TimeOutsPerPhaseOnTheClock) {
  // Waiting for the header: the server reads and never answers.
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(2, 2);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(silent.Port()) + "/slow", 0), 0);
  ASSERT_TRUE(Pump(r, http::kWaitingForHeader));
  core::Clock::Advance(4900000);
  manager.Update();
  EXPECT_EQ(r->GetState(), http::kWaitingForHeader);  // time-out 0 means 5 s
  core::Clock::Advance(200000);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kTimedOut);
  EXPECT_TRUE(Logged("timed out while waiting for header (5.10 secs)...\n"));
  manager.Release(r);

  // Transferring: part of the body, then silence.
  ScriptedServer stall([](const std::string&) {
    return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", false};
  });
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(stall.Port()) + "/stall", 2), 0);
  for (int i = 0; i < 3000 && (r->GetState() != http::kTransferring || r->buffer->size() < 3); ++i) {
    manager.Update();
    core::Thread::Sleep(1);
  }
  core::Clock::Advance(2500000);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kTimedOut);
  EXPECT_TRUE(Logged("timed out while transferring (2.50 secs)...\n"));
  manager.Release(r);
}

TEST_F(Manager, RefusedConnectFailsAtOnce) {
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(test::UnusedPort()) + "/x"), 0);
  ASSERT_TRUE(Pump(r));  // the clock never moves: no time-out is involved
  EXPECT_EQ(r->GetState(), http::kFailed);
  manager.Release(r);
}

TEST_F(Manager, ProxyGetsFullTargetAndItsOwnHost) {
  ScriptedServer proxy([](const std::string&) { return Ok("p"); });
  Start(1, 1);
  manager.SetProxyServer("http://127.0.0.1:" + std::to_string(proxy.Port()));
  EXPECT_EQ(manager.proxy_port, proxy.Port());
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "H/a"), 0);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("GET http://H/a HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u) << proxy.Requests()[0];
}

TEST_F(Manager, ReleaseInFlightIsFinishedAndRecycledByTheManager) {
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(silent.Port()) + "/gone"), 0);
  ASSERT_TRUE(Pump(r, http::kWaitingForHeader));
  manager.Release(r);
  manager.Update();
  EXPECT_EQ(manager.GetConnection(0), nullptr);
  EXPECT_EQ(manager.InFlight(), 0u);
  // The slot and the connection are free again; the failure was counted.
  Request* next = nullptr;
  EXPECT_EQ(Get(next, "127.0.0.1:" + std::to_string(silent.Port()) + "/gone"), 2);
  EXPECT_EQ(Get(next, "127.0.0.1:" + std::to_string(silent.Port()) + "/other"), 0);
  manager.Release(next);
  manager.Update();
}

TEST_F(Manager, BodyStreamsIntoTheTargetFile) {
  std::string body(200000, '\0');  // several receive chunks
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  ScriptedServer server([&](const std::string&) { return Ok(body); });
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/file";
  char path[] = "/tmp/qm-http-target-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_NE(fd, -1);
  close(fd);

  core::File target;
  target.SetPath(path);
  ASSERT_TRUE(target.Open());
  Request* r = nullptr;
  ASSERT_EQ(manager.Get(r, url.c_str(), 0, nullptr, nullptr, &target, http::no_range, core::Date::invalid), 0);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  EXPECT_EQ(r->bytes_written, body.size());
  EXPECT_EQ(r->content_length, static_cast<int32_t>(body.size()));
  EXPECT_EQ(Body(r), "");  // the body went to the file, not the buffer
  manager.Release(r);
  ASSERT_EQ(target.GetFileSize(), body.size());
  std::string written(body.size(), '\0');
  target.SeekFromBegin(0);
  ASSERT_EQ(target.Read(written.size(), &written[0]), written.size());
  EXPECT_EQ(written, body);
  target.Close();

  // A target that refuses bytes fails the request instead of losing the body.
  core::File readOnly;
  readOnly.SetPath(path);
  ASSERT_TRUE(readOnly.OpenReadOnly());
  ASSERT_EQ(manager.Get(r, (url + "2").c_str(), 0, nullptr, nullptr, &readOnly, http::no_range, core::Date::invalid), 0);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  EXPECT_TRUE(Logged("Writing the body"));
  manager.Release(r);
  readOnly.Close();
  std::remove(path);
}

TEST_F(Manager, DnsFailureDoesNotBlockAnotherServer) {
  ScriptedServer server([](const std::string&) { return Ok("s"); });
  Start(1, 1, 1);  // one request per address
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  Request* r = nullptr;
  ASSERT_EQ(Get(r, url + "/first"), 0);
  ASSERT_TRUE(Pump(r));
  manager.Release(r);
  ASSERT_EQ(Get(r, "name.invalid/x"), 0);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  manager.Release(r);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Get(r, url + "/again" + std::to_string(i)), 0) << i;
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kComplete);
    manager.Release(r);
  }
}

}  // namespace
