// The HTTP manager driven step by step (no thread) against a scripted
// loopback server; time-outs and back-off run on the settable clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/file/file.h"
#include "framework/core/http/http.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/event.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"

namespace {

using http::HttpManager;
using http::Request;
using test::Reply;
using test::ScriptedServer;

std::vector<std::string> g_log;
void CollectLog(handle::Handle, CallbackMap& payload) { g_log.push_back(payload["msg"].text()); }

Reply Ok(const std::string& body, bool close = true) { return {test::HttpResponse(200, body), close}; }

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
  HttpManager::GetResult Get(Request*& r, const std::string& url, unsigned timeout = 0) {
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
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Get(r[i], url + "/" + std::to_string(i)), HttpManager::kQueued);
  EXPECT_EQ(Get(r[4], url + "/4"), HttpManager::kNoSlot);
  ASSERT_TRUE(Pump(r[0]));
  EXPECT_EQ(r[0]->GetState(), http::kComplete);
  manager.Release(r[0]);
  EXPECT_EQ(Get(r[4], url + "/4"), HttpManager::kQueued);
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(Pump(r[i]));
    manager.Release(r[i]);
  }
  manager.Shutdown();
  Request* late = nullptr;
  EXPECT_EQ(Get(late, url + "/a"), HttpManager::kNoSlot);
  EXPECT_EQ(late, nullptr);
}

// The owner need not come back with a Get each time a slot frees: a request
// waiting behind the busy slot starts in the very step that frees it, in the
// order given; one released while it waits never reaches the server.
TEST_F(Manager, WaitingRequestsStartInOrderInTheStepThatFreesTheirSlot) {
  ScriptedServer server([](const std::string& request) { return Ok(request.substr(4, 2)); });
  manager.queue_depth = 2;
  Start(1, 2);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  Request* r[4] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(r[i], url + "/" + std::to_string(i)), HttpManager::kQueued) << i;
  EXPECT_FALSE(manager.HasFreeSlot());
  EXPECT_EQ(Get(r[3], url + "/3"), HttpManager::kNoSlot);
  EXPECT_FALSE(r[0]->WaitsForSlot());
  EXPECT_TRUE(r[2]->WaitsForSlot());
  manager.Release(r[1]);  // cancelled while it waits
  ASSERT_TRUE(Pump(r[0]));
  EXPECT_EQ(r[0]->GetState(), http::kComplete);
  EXPECT_FALSE(r[2]->WaitsForSlot());  // started by the step that finished r[0]
  EXPECT_EQ(manager.InFlight(), 1u);
  manager.Release(r[0]);
  ASSERT_TRUE(Pump(r[2]));
  EXPECT_EQ(r[2]->GetState(), http::kComplete);
  EXPECT_EQ(Body(r[2]), "/2");
  manager.Release(r[2]);
  std::vector<std::string> seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].substr(0, 6), "GET /0");
  EXPECT_EQ(seen[1].substr(0, 6), "GET /2");
  // The cancelled one was never tried, so its path is not backing off.
  ASSERT_EQ(Get(r[1], url + "/1"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r[1]));
  EXPECT_EQ(Body(r[1]), "/1");
  manager.Release(r[1]);
}

TEST_F(Manager, BodyDelimitingAndHostileResponses) {
  const char* kNoHeader = "Connection closed before the response header";
  const char* kNotHttp = "is not an HTTP/1.0 or 1.1 response";
  struct Case {
    const char* name;
    Reply reply;
    unsigned state;
    const char* body;
    const char* logged;  // the failure's reason, when one must be logged
  } cases[] = {
      {"length", Ok("hello"), http::kComplete, "hello", nullptr},
      {"close-delimited", {"HTTP/1.0 200 OK\r\n\r\nuntil close", true}, http::kComplete, "until close", nullptr},
      {"204 open", {"HTTP/1.1 204 No Content\r\n\r\n", false}, http::kComplete, "", nullptr},
      {"304", {"HTTP/1.1 304 Not Modified\r\n\r\n", false}, http::kComplete, "", nullptr},
      {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", true}, http::kFailed, "", nullptr},
      {"no reason phrase", {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false}, http::kComplete, "ok", nullptr},
      {"truncated", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true}, http::kFailed, "", nullptr},
      {"lying length",
       {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdefgh", false},
       http::kComplete,
       "abc",
       nullptr},
      {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", false}, http::kFailed, "", nullptr},
      {"huge length", {"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc", true}, http::kFailed, "", nullptr},
      {"chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true},
       http::kFailed,
       "",
       nullptr},
      {"reset mid-body",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", false, true},
       http::kFailed,
       "",
       nullptr},
      {"HTTP/1.9", {"HTTP/1.9 200 OK\r\n\r\n", true}, http::kFailed, "", kNotHttp},
      {"closed silently", {"", true}, http::kFailed, "", kNoHeader},
      // A header that never completes is no response: its bytes are no body.
      {"no header", {"just some bytes, no header at all", true}, http::kFailed, "", kNotHttp},
      {"HTTP/2 status line", {"HTTP/2 200\r\ncontent-length: 2\r\n\r\nok", true}, http::kFailed, "", kNotHttp},
      {"short bytes", {"hello", true}, http::kFailed, "", kNoHeader},
      {"only a status line", {"HTTP/1.1 200 OK\r\n", true}, http::kFailed, "", kNoHeader},
      {"closed before the blank line",
       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true},
       http::kFailed,
       "",
       kNoHeader},
      // Two lengths: equal ones are one length, differing ones leave the end unknown.
      {"equal lengths",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", true},
       http::kComplete,
       "ok",
       nullptr},
      {"differing lengths",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 5\r\n\r\nokok!", true},
       http::kFailed,
       "",
       "Conflicting Content-Length"},
  };
  for (const Case& c : cases) {
    g_log.clear();
    ScriptedServer server([&](const std::string&) { return c.reply; });
    HttpManager m;
    m.Initialize(HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
    Request* r = nullptr;
    std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/" + c.name;
    ASSERT_EQ(m.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              HttpManager::kQueued);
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
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
    m.Release(r);
    m.Shutdown();
  }
}

// A server sending more than its Content-Length: the request completes with
// exactly the announced bytes, into the buffer or the target file, and says
// in the log that the rest was dropped. The bytes past the body come in the
// same packet, in a later one with the body's end, or as 8 MiB.
TEST_F(Manager, BytesPastTheAnnouncedLengthAreDroppedOnEveryPath) {
  const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  const std::string kPast(25, '#');
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {
      {"one packet", {kHead + "hello" + kPast, false}},
      {"split", {kHead + "hel", true, false, "lo" + kPast}},
      {"8 MiB past", {kHead + "hello" + std::string(8 << 20, '#'), true}},
  };
  char path[] = "/tmp/qm-http-past-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_NE(fd, -1);
  close(fd);
  for (const Case& c : cases) {
    for (bool to_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (to_file ? ", to a file" : ", to the buffer"));
      g_log.clear();
      ScriptedServer server([&](const std::string&) { return c.reply; });
      HttpManager m;
      m.Initialize(HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
      core::File target;
      target.SetPath(path);
      ASSERT_EQ(truncate(path, 0), 0);
      ASSERT_TRUE(target.Open());
      Request* r = nullptr;
      std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/past";
      ASSERT_EQ(
          m.Get(r, url.c_str(), 0, nullptr, nullptr, to_file ? &target : nullptr, http::no_range, core::Date::invalid),
          HttpManager::kQueued);
      for (int i = 0; i < 3000 && !http::IsFinal(r->GetState()); ++i) {
        m.Update();
        core::Thread::Sleep(1);
      }
      ASSERT_EQ(r->GetState(), http::kComplete);
      EXPECT_EQ(r->content_length, 5);
      if (to_file) {
        EXPECT_EQ(r->bytes_written, 5u);
        EXPECT_EQ(Body(r), "");
        std::string written(16, '\0');
        target.SeekFromBegin(0);
        written.resize(target.Read(written.size(), &written[0]));
        EXPECT_EQ(written, "hello");
      } else {
        EXPECT_EQ(Body(r), "hello");
      }
      EXPECT_GT(r->bytes_dropped, 0u);
      EXPECT_TRUE(Logged("bytes past the 5-byte body of \"/past\" were dropped"));
      target.Close();
      m.Release(r);
      m.Shutdown();
    }
  }
  std::remove(path);
}

// An owner that takes the body out as it comes (TakeBody after each step,
// a few KiB received a step) holds it once: the buffer never holds more
// than a step's bytes and is never reserved for the whole body, and the
// body it keeps is whole, cut at the announced length or ended by the
// closing connection.
TEST_F(Manager, ABodyTakenOutAsItComesIsWholeAndHeldOnce) {
  std::string body(300000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 23);
  const std::string kPast(100, '#');
  struct Case {
    const char* name;
    Reply reply;
    int32_t content_length;  // as the client ends with it
  } cases[] = {
      {"announced, with bytes past it", {"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body + kPast, true}, 300000},
      {"ended by the closing connection", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, true}, 300000},
  };
  constexpr size_t kStepBytes = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string&) { return c.reply; });
    HttpManager m;
    m.Initialize(HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
    m.SetReceiveBound(kStepBytes);
    Request* r = nullptr;
    const std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/taken";
    ASSERT_EQ(m.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              HttpManager::kQueued);
    r->body_taken_out = true;
    std::string kept;
    size_t most = 0, room = 0;
    for (int i = 0; i < 30000 && !http::IsFinal(r->GetState()); ++i) {
      m.Update();
      if (r->buffer) most = std::max(most, r->buffer->size()), room = std::max(room, r->buffer->capacity());
      r->TakeBody(&kept);
      if (i % 16 == 0) core::Thread::Sleep(1);
    }
    ASSERT_EQ(r->GetState(), http::kComplete);
    r->TakeBody(&kept);
    EXPECT_EQ(kept.size(), body.size());
    EXPECT_TRUE(kept == body) << "the body taken out differs from the one sent";
    EXPECT_EQ(r->content_length, c.content_length);
    EXPECT_EQ(r->bytes_written, body.size());
    EXPECT_LE(most, kStepBytes + 1024) << "the buffer held more than a step's bytes";
    EXPECT_LT(room, body.size() / 4) << "the buffer was reserved for the whole body";
    m.Release(r);
    m.Shutdown();
  }
}

TEST_F(Manager, BodyLimitFailsByTheAnnouncedLengthAtOnceOrByCounting) {
  const std::string kBig(200, 'x');
  struct Case {
    const char* name;
    Reply reply;
    unsigned state;
    const char* logged;
  } cases[] = {
      // The connection stays open: only the announced length can end it at once.
      {"announced too long",
       {"HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\nabc", false},
       http::kFailed,
       "announced as 101 bytes, more than the 100 allowed"},
      {"announced huge",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc", false},
       http::kFailed,
       "more than the 100 allowed"},
      {"counted", {"HTTP/1.0 200 OK\r\n\r\n" + kBig, false}, http::kFailed, "grew past the 100 bytes allowed"},
      {"at the limit",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + kBig.substr(0, 100), false},
       http::kComplete,
       nullptr},
      {"counted at the limit", {"HTTP/1.0 200 OK\r\n\r\n" + kBig.substr(0, 100), true}, http::kComplete, nullptr},
  };
  for (const Case& c : cases) {
    g_log.clear();
    ScriptedServer server([&](const std::string&) { return c.reply; });
    HttpManager m;
    m.Initialize(HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
    Request* r = nullptr;
    std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/" + c.name;
    http::Limits limits;
    limits.body_bytes = 100;
    ASSERT_EQ(m.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid, limits),
              HttpManager::kQueued);
    // The clock never moves: no time-out can end these.
    for (int i = 0; i < 3000 && !http::IsFinal(r->GetState()); ++i) {
      m.Update();
      core::Thread::Sleep(1);
    }
    EXPECT_EQ(r->GetState(), c.state) << c.name;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
    if (c.state == http::kFailed) {
      EXPECT_EQ(r->buffer, nullptr) << c.name;
    }
    EXPECT_TRUE(m.HasFreeSlot()) << c.name;
    m.Release(r);
    m.Shutdown();
  }
}

TEST_F(Manager, ABodyEndedByTheClosingConnectionIsMarkedSo) {
  ScriptedServer closing([](const std::string&) { return Reply{"HTTP/1.0 200 OK\r\n\r\nuntil close", true}; });
  ScriptedServer sized([](const std::string&) { return Ok("sized"); });
  Start(2, 2);
  Request* a = nullptr;
  Request* b = nullptr;
  ASSERT_EQ(Get(a, "127.0.0.1:" + std::to_string(closing.Port()) + "/a"), HttpManager::kQueued);
  ASSERT_EQ(Get(b, "127.0.0.1:" + std::to_string(sized.Port()) + "/b"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(a));
  ASSERT_TRUE(Pump(b));
  EXPECT_EQ(a->GetState(), http::kComplete);
  EXPECT_TRUE(a->close_delimited);
  EXPECT_EQ(b->GetState(), http::kComplete);
  EXPECT_FALSE(b->close_delimited);
  manager.Release(a);
  manager.Release(b);
}

// A server that answers with a header and then one body byte every few
// milliseconds, never finishing: each phase stays within its time-out.
class Trickle {
 public:
  Trickle() {
    m_listener = test::BindLoopback(SOCK_STREAM | SOCK_CLOEXEC, m_port);
    listen(m_listener, 4);
    m_thread = std::thread([this] { Run(); });
  }
  ~Trickle() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
  }
  unsigned Port() const { return m_port; }

 private:
  void Run() {
    pollfd accept_fd{m_listener, POLLIN, 0};
    int fd = -1;
    for (int i = 0; i < 500 && !m_stop && fd < 0; ++i) {
      if (poll(&accept_fd, 1, 10) > 0) fd = accept(m_listener, nullptr, nullptr);
    }
    if (fd < 0) return;
    // Answer only once the request is in, as a server does.
    std::string request;
    pollfd in{fd, POLLIN, 0};
    for (int i = 0; i < 500 && !m_stop && request.find("\r\n\r\n") == std::string::npos; ++i) {
      char bytes[512];
      if (poll(&in, 1, 10) <= 0) continue;
      ssize_t n = recv(fd, bytes, sizeof bytes, 0);
      if (n <= 0) break;
      request.append(bytes, size_t(n));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 2000 && !m_stop; ++i) {  // bounded: at most about 10 s
      send(fd, "x", 1, MSG_NOSIGNAL);
      usleep(5000);
    }
    close(fd);
  }
  int m_listener = -1;
  unsigned m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST_F(Manager, TheWholeRequestDeadlineEndsATricklingTransferAndFreesItsSlot) {
  Trickle server;
  Start(1, 1);
  Request* r = nullptr;
  http::Limits limits;
  limits.seconds = 10;
  const std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/slow";
  // The idle time-out is longer than the deadline: however a busy machine
  // spaces the trickle's bytes, only the deadline can end the transfer on time.
  ASSERT_EQ(manager.Get(r, url.c_str(), 11, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid, limits),
            HttpManager::kQueued);
  for (int i = 0; i < 5000 && r->GetState() != http::kTransferring && !http::IsFinal(r->GetState()); ++i) {
    manager.Update();
    core::Thread::Sleep(1);
  }
  ASSERT_EQ(r->GetState(), http::kTransferring);
  EXPECT_FALSE(manager.HasFreeSlot());
  // A quarter second of clock per step, with bytes arriving in between; one
  // step past the deadline the clock stops, so a thread a busy machine holds
  // back finds the same time when it looks.
  double elapsed = 0;
  for (int i = 0; i < 600 && !http::IsFinal(r->GetState()); ++i) {
    if (elapsed < 10.25) {
      core::Clock::Advance(250000);
      elapsed += 0.25;
    }
    core::Thread::Sleep(30);
    manager.Update();
  }
  EXPECT_EQ(r->GetState(), http::kTimedOut);
  EXPECT_GT(elapsed, 9.9);
  EXPECT_LT(elapsed, 10.6);
  EXPECT_TRUE(Logged("took longer than its 10.00 secs"));
  EXPECT_TRUE(manager.HasFreeSlot());
  manager.Release(r);
}

TEST_F(Manager, APortBeyondSixteenBitsFailsInsteadOfReachingAnotherPort) {
  ScriptedServer server([](const std::string&) { return Ok("wrong server"); });
  Start(1, 1);
  Request* r = nullptr;
  // Cut to 16 bits, this port would be the scripted server's.
  const std::string url = "127.0.0.1:" + std::to_string(server.Port() + 65536) + "/x";
  ASSERT_EQ(Get(r, url), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  EXPECT_TRUE(Logged("names no usable port"));
  core::Thread::Sleep(20);
  EXPECT_EQ(server.Connections(), 0);
  manager.Release(r);
}

TEST_F(Manager, BackOffDoublesThenGivesUpAndSuccessClears) {
  bool fail = true;
  ScriptedServer server([&](const std::string&) { return fail ? Reply{test::HttpResponse(404, ""), true} : Ok("y"); });
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/tile";
  Request* r = nullptr;
  bool cleared = false;
  for (int failure = 1; failure <= 8; ++failure) {
    ASSERT_EQ(Get(r, url), HttpManager::kQueued) << failure;
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kFailed);
    manager.Release(r);
    Request* refused = nullptr;
    HttpManager::GetResult answer = Get(refused, url);
    if (failure == 8) {
      EXPECT_EQ(answer, HttpManager::kGivenUp);
      break;
    }
    double wait = double(1u << (failure - 1));
    EXPECT_EQ(answer, HttpManager::kBackingOff) << failure;
    EXPECT_NEAR(manager.back_off_wait, wait, 1e-3) << failure;
    core::Clock::Advance(static_cast<uint64_t>(wait * 1e6) + 1);
    if (failure == 3 && !cleared) {
      cleared = true;
      // A success in between clears the record.
      fail = false;
      ASSERT_EQ(Get(r, url), HttpManager::kQueued);
      ASSERT_TRUE(Pump(r));
      EXPECT_EQ(r->GetState(), http::kComplete);
      manager.Release(r);
      ASSERT_EQ(Get(r, url), HttpManager::kQueued);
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
    ASSERT_EQ(Get(r, url + "/" + std::to_string(i)), HttpManager::kQueued);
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

// An IPv6 literal is reached over IPv6 and named, brackets and all, in the
// Host header; an IPv4-mapped one reaches the IPv4 server; a literal that
// does not parse fails at its start without a connection.
TEST_F(Manager, IPv6LiteralsAreReachedAndNamedInTheHostHeader) {
  ScriptedServer six([](const std::string&) { return Ok("six", false); }, "::1");
  ASSERT_NE(six.Port(), 0u) << "this machine needs the IPv6 loopback address ::1";
  ScriptedServer four([](const std::string&) { return Ok("four"); });
  manager.keepalive_max = 3;
  Start(1, 1);
  const std::string at6 = "http://[::1]:" + std::to_string(six.Port());
  for (const std::string& path : {"/a", "/b", "/c"}) {
    Request* r = nullptr;
    ASSERT_EQ(Get(r, at6 + path), HttpManager::kQueued);
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kComplete) << path;
    EXPECT_EQ(std::string(r->buffer->begin(), r->buffer->end()), "six");
    manager.Release(r);
  }
  const std::vector<std::string> seen = six.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].rfind("GET /a HTTP/1.1\r\nHost: [::1]:" + std::to_string(six.Port()) + "\r\n", 0), 0u) << seen[0];
  EXPECT_EQ(six.Connections(), 2);  // the second and third share one, found by its IPv6 address

  Request* r = nullptr;
  ASSERT_EQ(Get(r, "http://[::ffff:127.0.0.1]:" + std::to_string(four.Port()) + "/mapped"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);
  ASSERT_EQ(four.Requests().size(), 1u);
  EXPECT_EQ(four.Requests()[0].rfind("GET /mapped ", 0), 0u);

  for (const std::string& bad : {"http://[::1:" + std::to_string(six.Port()) + "/x", "http://[1::2::3]:" +
                                 std::to_string(six.Port()) + "/x"}) {
    ASSERT_EQ(Get(r, bad), HttpManager::kQueued) << bad;
    ASSERT_TRUE(Pump(r)) << bad;
    EXPECT_EQ(r->GetState(), http::kFailed) << bad;
    manager.Release(r);
  }
  EXPECT_EQ(six.Connections(), 2);
}

// An address or an extra line holding CR, LF or NUL would let its author
// add headers or a second request: the request fails before anything is
// written, and the server sees neither.
TEST_F(Manager, LineBreaksInTheRequestTextAreRefusedBeforeTheSocket) {
  ScriptedServer server([](const std::string&) { return Ok("x"); });
  const std::string url = "127.0.0.1:" + std::to_string(server.Port());
  const struct {
    const char* name;
    std::string url;
    std::string extra;
  } cases[] = {
      {"a second request in the path", url + "/a HTTP/1.1\r\nHost: h\r\n\r\nGET /smuggled", ""},
      {"a header in the path", url + "/a\nX-Injected: 1", ""},
      {"a bare CR in the path", url + "/a\rb", ""},
      {"a header in the host", "127.0.0.1\r\nX-Injected: 1:" + std::to_string(server.Port()) + "/h", ""},
      {"a blank line in the extra lines", url + "/e1", "X-A: 1\r\n\r\nGET /smuggled HTTP/1.1\r\n"},
      {"a bare LF in the extra lines", url + "/e2", "X-A: 1\nX-B: 2\r\n"},
      {"extra lines not ending in CR LF", url + "/e3", "X-A: 1"},
      {"NUL in the extra lines", url + "/e4", std::string("X-A: 1\0\r\n", 9)},
  };
  Start(1, 1);
  for (const auto& c : cases) {
    manager.extra_header = c.extra;  // read by Get's check and when the request is written
    Request* r = nullptr;
    ASSERT_EQ(Get(r, c.url), HttpManager::kQueued) << c.name;
    ASSERT_TRUE(Pump(r)) << c.name;
    EXPECT_EQ(r->GetState(), http::kFailed) << c.name;
    EXPECT_TRUE(r->refused) << c.name;
    manager.Release(r);
  }
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(server.Requests().empty());
  for (const std::string& line : g_log)
    EXPECT_EQ(line.find_first_of("\r\0"), std::string::npos) << line;  // escaped in the log too
  // Well-formed extra lines still go out.
  manager.extra_header = "X-A: 1\r\nX-B: 2\r\n";
  Request* r = nullptr;
  ASSERT_EQ(Get(r, url + "/fine"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("\r\nX-A: 1\r\nX-B: 2\r\n\r\n"), std::string::npos);
}

// A server that accepts and closes without a byte is told apart from one
// that cannot be reached.
TEST_F(Manager, AServerClosingWithoutAnswerIsToldApartFromNoConnection) {
  ScriptedServer closing([](const std::string&) { return Reply{""}; });
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(closing.Port()) + "/a"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  EXPECT_EQ(r->status, 0);
  EXPECT_TRUE(r->reached_server);
  manager.Release(r);
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(test::UnusedPort()) + "/b"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  EXPECT_FALSE(r->reached_server);
  manager.Release(r);
}

TEST_F(Manager, TimeOutsPerPhaseOnTheClock) {
  // Waiting for the header: the server reads and never answers.
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(2, 2);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(silent.Port()) + "/slow", 0), HttpManager::kQueued);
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
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(stall.Port()) + "/stall", 2), HttpManager::kQueued);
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
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(test::UnusedPort()) + "/x"), HttpManager::kQueued);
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
  ASSERT_EQ(Get(r, "H/a"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("GET http://H/a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proxy.Port()) + "\r\n", 0),
            0u)
      << proxy.Requests()[0];
}

TEST_F(Manager, ReleaseInFlightIsFinishedAndRecycledByTheManager) {
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(silent.Port()) + "/gone"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r, http::kWaitingForHeader));
  manager.Release(r);
  manager.Update();
  EXPECT_EQ(manager.GetConnection(0), nullptr);
  EXPECT_EQ(manager.InFlight(), 0u);
  // The slot and the connection are free again; the failure was counted.
  Request* next = nullptr;
  EXPECT_EQ(Get(next, "127.0.0.1:" + std::to_string(silent.Port()) + "/gone"), HttpManager::kBackingOff);
  EXPECT_EQ(Get(next, "127.0.0.1:" + std::to_string(silent.Port()) + "/other"), HttpManager::kQueued);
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
  ASSERT_EQ(manager.Get(r, url.c_str(), 0, nullptr, nullptr, &target, http::no_range, core::Date::invalid),
            HttpManager::kQueued);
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
  ASSERT_EQ(manager.Get(r, (url + "2").c_str(), 0, nullptr, nullptr, &readOnly, http::no_range, core::Date::invalid),
            HttpManager::kQueued);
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
  ASSERT_EQ(Get(r, url + "/first"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  manager.Release(r);
  ASSERT_EQ(Get(r, "name.invalid/x"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  manager.Release(r);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Get(r, url + "/again" + std::to_string(i)), HttpManager::kQueued) << i;
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kComplete);
    manager.Release(r);
  }
}

// An owner that looked the host up itself hands the address over: the
// request connects there, with the name it was given in its Host line, and
// a name nobody could resolve is never looked up.
TEST_F(Manager, AGivenAddressIsConnectedToAndTheHostLineKeepsTheName) {
  ScriptedServer server([](const std::string&) { return Ok("given"); });
  Start(1, 1);
  in_addr loopback{};
  inet_pton(AF_INET, "127.0.0.1", &loopback);
  const port::NetAddress given = port::NetAddress::FromIpv4(loopback.s_addr);
  Request* r = nullptr;
  const std::string url = "name.invalid:" + std::to_string(server.Port()) + "/x";
  ASSERT_EQ(manager.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid,
                        http::Limits(), given),
            HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  EXPECT_EQ(Body(r), "given");
  manager.Release(r);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /x HTTP/1.1\r\nHost: name.invalid:" + std::to_string(server.Port()) + "\r\n", 0),
            0u)
      << server.Requests()[0];
}

TEST_F(Manager, AddressLimitRefusesUntilARequestIsReleased) {
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(4, 4, 1);  // one request per server address
  std::string url = "127.0.0.1:" + std::to_string(silent.Port());
  Request* first = nullptr;
  Request* second = nullptr;
  ASSERT_EQ(Get(first, url + "/a"), HttpManager::kQueued);
  EXPECT_EQ(Get(second, url + "/b"), HttpManager::kNoSlot);  // same address: refused while the first lives
  EXPECT_EQ(second, nullptr);
  manager.Release(first);  // in flight: the manager finishes it
  manager.Update();
  ASSERT_EQ(Get(second, url + "/b"), HttpManager::kQueued);
  manager.Release(second);
  manager.Update();
}

Request* g_called = nullptr;
unsigned g_called_state = 0;
int g_calls = 0;
void Completed(Request* r) {
  ++g_calls;
  g_called = r;
  g_called_state = r->GetState();
}

TEST_F(Manager, CallbackRunsOnceWithTheFinalStateAndTheFinishEventIsSet) {
  ScriptedServer server([](const std::string& request) {
    return request.find("/missing") != std::string::npos ? Reply{test::HttpResponse(404, "")} : Ok("cb");
  });
  core::EventSync finished;
  manager.finish_event = &finished;
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  for (const char* path : {"/found", "/missing"}) {
    g_calls = 0;
    Request* r = nullptr;
    ASSERT_EQ(
        manager.Get(r, (url + path).c_str(), 0, &Completed, nullptr, nullptr, http::no_range, core::Date::invalid),
        HttpManager::kQueued);
    ASSERT_TRUE(Pump(r));
    for (int i = 0; i < 5; ++i) manager.Update();  // no second call on later steps
    EXPECT_EQ(g_calls, 1) << path;
    EXPECT_EQ(g_called, r) << path;
    EXPECT_EQ(g_called_state, r->GetState()) << path;  // already final when called
    EXPECT_TRUE(finished.WaitSec(0)) << path;
    manager.Release(r);
  }
}

TEST_F(Manager, IdleKeepAliveConnectionExpiresAfterTheKeepAliveTime) {
  ScriptedServer server([](const std::string&) { return Ok("k", false); });
  manager.keepalive_max = 10;  // enough requests left: only the time closes it
  manager.keepalive_time = 5.0;
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  auto fetch = [&](const std::string& path) {
    Request* r = nullptr;
    ASSERT_EQ(Get(r, url + path), HttpManager::kQueued);
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r->GetState(), http::kComplete);
    manager.Release(r);
  };
  fetch("/1");  // a fresh connection carries one request, then closes
  fetch("/2");  // reopened, kept alive
  fetch("/3");  // reused
  EXPECT_EQ(server.Connections(), 2);
  core::Clock::Advance(4900000);
  manager.Update();
  fetch("/4");  // within the keep-alive time: still the same connection
  EXPECT_EQ(server.Connections(), 2);
  manager.Update();  // the step after the release starts the keep-alive time
  core::Clock::Advance(5100000);
  manager.Update();  // expired: closed
  manager.Update();
  fetch("/5");
  EXPECT_EQ(server.Connections(), 3);
}

TEST_F(Manager, ATimedOutConnectionIsClosedNotReused) {
  int served = 0;
  ScriptedServer server([&](const std::string&) {
    ++served;
    return served == 2 ? Reply{"", false} : Ok("t", false);  // the second request gets no answer
  });
  manager.keepalive_max = 3;
  Start(1, 1);
  std::string url = "127.0.0.1:" + std::to_string(server.Port());
  Request* r = nullptr;
  ASSERT_EQ(Get(r, url + "/1"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  manager.Release(r);
  ASSERT_EQ(Get(r, url + "/2", 1), HttpManager::kQueued);  // over a kept-alive connection
  ASSERT_TRUE(Pump(r, http::kWaitingForHeader));
  core::Clock::Advance(1100000);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kTimedOut);
  manager.Release(r);
  core::Clock::Advance(3000000);  // past the back-off of /2, within the keep-alive time
  ASSERT_EQ(Get(r, url + "/3"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  EXPECT_EQ(Body(r), "t");
  manager.Release(r);
  EXPECT_EQ(server.Connections(), 3);  // the timed-out connection was not used again
}

TEST_F(Manager, ConnectPhaseTimeOutIsLoggedWithItsSeconds) {
  // A listener whose queue is full and that never accepts: the handshake of
  // a further connection never completes.
  unsigned port = 0;
  int listener = test::BindLoopback(SOCK_STREAM, port);
  ASSERT_NE(listener, -1);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = test::LoopbackAddress(port);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    fillers.push_back(s);
  }
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(port) + "/never", 2), HttpManager::kQueued);
  manager.Update();
  manager.Update();
  ASSERT_EQ(r->GetState(), http::kConnecting);
  core::Clock::Advance(2500000);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kTimedOut);
  EXPECT_TRUE(Logged("HTTP request \"http://127.0.0.1:" + std::to_string(port) +
                     "/never\" timed out while establishing connection (2.50 secs)...\n"));
  manager.Release(r);
  for (int s : fillers) close(s);
  close(listener);
}

TEST_F(Manager, SocketChoiceForcesAnIdleConnectionOrFailsWhenNoneIsIdle) {
  ScriptedServer a([](const std::string&) { return Ok("a", false); });
  ScriptedServer b([](const std::string&) { return Ok("b", false); });
  manager.keepalive_max = 3;
  Start(2, 1);  // two request slots share one connection
  std::string urlA = "127.0.0.1:" + std::to_string(a.Port());
  std::string urlB = "127.0.0.1:" + std::to_string(b.Port());
  Request* r = nullptr;
  for (const char* path : {"/1", "/2"}) {  // the second one leaves the connection open to a
    ASSERT_EQ(Get(r, urlA + path), HttpManager::kQueued);
    ASSERT_TRUE(Pump(r));
    manager.Release(r);
  }
  EXPECT_FALSE(Logged("Forcing connection to close"));
  ASSERT_EQ(Get(r, urlB + "/3"), HttpManager::kQueued);  // the only idle connection is connected elsewhere
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kComplete);
  EXPECT_EQ(Body(r), "b");
  EXPECT_TRUE(Logged("Forcing connection to close\n"));

  // While that request holds the connection, another one finds none idle.
  manager.Release(r);
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Request* busy = nullptr;
  ASSERT_EQ(Get(busy, "127.0.0.1:" + std::to_string(silent.Port()) + "/busy"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(busy, http::kWaitingForHeader));
  ASSERT_EQ(Get(r, urlA + "/4"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->GetState(), http::kFailed);
  EXPECT_EQ(busy->GetState(), http::kWaitingForHeader);  // untouched
  manager.Release(r);
  manager.Release(busy);
  manager.Update();
}

TEST_F(Manager, ExtraHeaderLinesEndTheRequestText) {
  ScriptedServer server([](const std::string&) { return Ok("x"); });
  manager.extra_header = "User-Agent: qm-test\r\nX-Id: 7\r\n";
  Start(1, 1);
  Request* r = nullptr;
  ASSERT_EQ(Get(r, "127.0.0.1:" + std::to_string(server.Port()) + "/h"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  manager.Release(r);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string text = server.Requests()[0];
  EXPECT_NE(text.find("\r\nUser-Agent: qm-test\r\nX-Id: 7\r\n\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.size() - text.find("\r\n\r\n"), 4u) << text;  // one blank line, at the end
}

TEST_F(Manager, ThroughputAndLastRateFollowTheClock) {
  const std::string body(30000, 'r');
  std::atomic<bool> answer{false};
  ScriptedServer server([&](const std::string&) {
    for (int i = 0; i < 5000 && !answer.load(); ++i) usleep(1000);
    return Ok(body);
  });
  Start(1, 1);
  const std::string url = "127.0.0.1:" + std::to_string(server.Port());
  Request* r = nullptr;
  ASSERT_EQ(Get(r, url + "/rate"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r, http::kWaitingForHeader));  // the server holds its answer
  core::Clock::Advance(2000000);
  answer = true;
  ASSERT_TRUE(Pump(r));
  ASSERT_EQ(r->GetState(), http::kComplete);
  // The body over the two seconds since the request was given its connection.
  EXPECT_NEAR(manager.last_rate.load(), body.size() / 2.0, 1.0);
  manager.Release(r);

  // The port manager measures every received byte (header too) over at
  // least a second: a fresh second, one whole answer, then the next step.
  core::Clock::Advance(1000000);
  manager.Update();
  ASSERT_EQ(Get(r, url + "/again"), HttpManager::kQueued);
  ASSERT_TRUE(Pump(r));
  manager.Release(r);
  core::Clock::Advance(1000000);
  manager.Update();
  EXPECT_GE(manager.throughput.load(), double(body.size()));
  EXPECT_LT(manager.throughput.load(), body.size() + 200.0);
}

TEST_F(Manager, MoreThanSixteenSlotsAreClampedAndBothCountersRead) {
  EXPECT_EQ(manager.AcceptedCount(), 0u);
  EXPECT_EQ(manager.SlotLimit(), 0u);  // no slot is free before Initialize
  ScriptedServer silent([](const std::string&) { return Reply{"", false}; });
  Start(20, 1);
  EXPECT_TRUE(Logged("20 request slots asked for; using 16."));
  EXPECT_EQ(manager.SlotLimit(), 16u);
  std::string url = "127.0.0.1:" + std::to_string(silent.Port()) + "/";
  std::vector<Request*> requests(16);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(Get(requests[i], url + std::to_string(i)), HttpManager::kQueued) << i;
  Request* extra = nullptr;
  EXPECT_EQ(Get(extra, url + "16"), HttpManager::kNoSlot);  // the waiting queue holds 16
  EXPECT_EQ(manager.AcceptedCount(), 16u);
  EXPECT_EQ(manager.GetConnection(16), nullptr);
  manager.Update();  // one connection: the other 15 find none idle and fail
  EXPECT_EQ(manager.SlotLimit(), 16u + 15u);
  EXPECT_EQ(manager.InFlight(), 1u);
  for (Request* r : requests) manager.Release(r);
  manager.Update();
  EXPECT_EQ(manager.SlotLimit(), 32u);
  manager.Shutdown();
  EXPECT_EQ(manager.AcceptedCount(), 0u);
  EXPECT_EQ(manager.SlotLimit(), 0u);
}

TEST_F(Manager, WithoutTheHttpThreadTheOwnerStepsAndAWarningIsLogged) {
  // No thread can be made for an unprivileged user out of processes. The
  // child makes its server's thread first: a process must not fork while it
  // runs threads.
  int status = filetest::RunUnprivileged([&] {
    ScriptedServer server([](const std::string&) { return Ok("stepped"); });
    const std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/t";
    rlimit none = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
    HttpManager m;
    m.Initialize(0, 1, 1, 0xFFFFFFFFu);
    EXPECT_TRUE(Logged("Could not create the Http Thread"));
    Request* r = nullptr;
    ASSERT_EQ(m.Get(r, url.c_str(), 0, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              HttpManager::kQueued);
    for (int i = 0; i < 3000 && !http::IsFinal(r->GetState()); ++i) {
      m.Update();
      core::Thread::Sleep(1);
    }
    EXPECT_EQ(r->GetState(), http::kComplete);
    EXPECT_EQ(Body(r), "stepped");
    m.Release(r);
    m.Shutdown();
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
