// The Http Thread wakes when a busy connection has data, not only when its
// computed wait runs out. The clock is frozen and then moved on, so that wait
// is its full busy bound (50 ms); the reply must still be seen at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "framework/core/http/http.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/scripted.server.h"

namespace {

// A loopback listener the test drives by hand, so it alone decides when the reply goes out.
struct Listener {
  Listener() {
    fd = test::BindLoopback(SOCK_STREAM | SOCK_CLOEXEC, port);
    listen(fd, 4);
  }
  ~Listener() { close(fd); }
  // The next connection, once its whole request header has come; -1 after 5 s.
  int AcceptRequest() {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return -1;
    int c = accept(fd, nullptr, nullptr);
    std::string in;
    char block[1024];
    while (c != -1 && in.find("\r\n\r\n") == std::string::npos) {
      pollfd q{c, POLLIN, 0};
      ssize_t n = poll(&q, 1, 5000) == 1 ? recv(c, block, sizeof(block), 0) : -1;
      if (n <= 0) {
        close(c);
        return -1;
      }
      in.append(block, static_cast<size_t>(n));
    }
    return c;
  }
  int fd = -1;
  unsigned port = 0;
};

bool WaitForState(http::Request* r, unsigned state) {
  for (int i = 0; i < 5000 && r->GetState() != state; ++i) core::Thread::Sleep(1);
  return r->GetState() == state;
}

// Body bytes slot 0 has received, as the thread's last step published them.
uint32_t Received(const http::HttpManager& manager) {
  http::HttpManager::ConnectionInfo info;
  return manager.GetConnectionInfo(0, info) ? info.received : 0;
}

TEST(HttpThread, WakesAsSoonAsTheReplyArrives) {
  core::Timer::Initialize();
  core::Clock::Set(1700000000ull * 1000000ull);
  Listener server;
  http::HttpManager manager;
  manager.Initialize(0, 1, 1, 0xFFFFFFFFu);
  std::string url = "127.0.0.1:" + std::to_string(server.port) + "/tile";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  // Without the wake-up every reply waits ~40 ms (the 50 ms bound less the
  // 10 ms before sending); with it one prompt round of up to twenty is enough,
  // so a stalled scheduler must stall them all to fail a sound build.
  const double kPromptMs = 30.0;
  double best = 1e9;
  for (int i = 0; i < 20 && best >= kPromptMs; ++i) {
    http::Request* r = nullptr;
    ASSERT_EQ(manager.Get(r, url.c_str(), 3600, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              http::HttpManager::kQueued);
    int c = server.AcceptRequest();
    ASSERT_NE(c, -1);
    ASSERT_TRUE(WaitForState(r, http::kWaitingForHeader));
    // Ten silent seconds on the clock: the thread's next wait is its longest.
    core::Clock::Advance(10000000);
    core::Thread::Sleep(10);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(send(c, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
    for (int k = 0; k < 5000 && !http::IsFinal(r->GetState()); ++k) usleep(100);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_EQ(r->GetState(), http::kComplete);
    EXPECT_EQ(std::string(r->buffer->begin(), r->buffer->end()), "body");
    best = std::min(best, ms);
    manager.Release(r);
    close(c);
  }
  EXPECT_LT(best, kPromptMs) << "every reply waited for the computed wait (50 ms)";
  manager.Shutdown();
  core::Clock::UseSystem();
}

// A request given while the thread sleeps with nothing to do (no time-out
// pending, so it would sleep for good) wakes it, every time: a wake-up
// left marked as pending after the thread took it would leave the next
// request unserved.
TEST(HttpThread, EveryRequestWakesTheIdleThread) {
  core::Timer::Initialize();
  Listener server;
  http::HttpManager manager;
  manager.Initialize(0, 1, 1, 0xFFFFFFFFu);
  std::string url = "127.0.0.1:" + std::to_string(server.port) + "/tile";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  for (int i = 0; i < 4; ++i) {
    core::Thread::Sleep(20);  // the thread goes back to its sleep
    http::Request* r = nullptr;
    ASSERT_EQ(manager.Get(r, url.c_str(), 3600, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              http::HttpManager::kQueued);
    int c = server.AcceptRequest();
    ASSERT_NE(c, -1) << "request " << i << " never reached the server";
    ASSERT_EQ(send(c, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
    for (int k = 0; k < 50000 && !http::IsFinal(r->GetState()); ++k) usleep(100);
    EXPECT_EQ(r->GetState(), http::kComplete) << "request " << i;
    manager.Release(r);
    close(c);
  }
  manager.Shutdown();
}

// The thread reads what a poll says is there and no more: the rest of a
// reply that comes after its first bytes were read is seen as soon as it
// arrives, part by part, not when the computed wait (50 ms) runs out.
TEST(HttpThread, TheRestOfAReplyIsReadAsSoonAsItArrives) {
  core::Timer::Initialize();
  core::Clock::Set(1700000000ull * 1000000ull);
  Listener server;
  http::HttpManager manager;
  manager.Initialize(0, 1, 1, 0xFFFFFFFFu);
  std::string url = "127.0.0.1:" + std::to_string(server.port) + "/tile";
  const std::string parts[] = {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nbo", "dy, ", "parts!"};
  const double kPromptMs = 30.0;
  double best = 1e9;
  for (int i = 0; i < 20 && best >= kPromptMs; ++i) {
    http::Request* r = nullptr;
    ASSERT_EQ(manager.Get(r, url.c_str(), 3600, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid),
              http::HttpManager::kQueued);
    int c = server.AcceptRequest();
    ASSERT_NE(c, -1);
    double slowest = 0;
    for (const std::string& part : parts) {
      // Each part after the thread's wait has grown to its longest.
      core::Clock::Advance(10000000);
      core::Thread::Sleep(10);
      const uint32_t before = Received(manager);
      auto sent = std::chrono::steady_clock::now();
      ASSERT_EQ(send(c, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
      for (int k = 0; k < 50000 && !http::IsFinal(r->GetState()) && Received(manager) == before; ++k) usleep(100);
      slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
    }
    for (int k = 0; k < 50000 && !http::IsFinal(r->GetState()); ++k) usleep(100);
    ASSERT_EQ(r->GetState(), http::kComplete);
    EXPECT_EQ(std::string(r->buffer->begin(), r->buffer->end()), "body, parts!");
    best = std::min(best, slowest);
    manager.Release(r);
    close(c);
  }
  EXPECT_LT(best, kPromptMs) << "a part waited for the computed wait (50 ms)";
  manager.Shutdown();
  core::Clock::UseSystem();
}

}  // namespace
