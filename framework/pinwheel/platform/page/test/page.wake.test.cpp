// What wakes a caller sleeping on a loader's sockets, as the frame loop
// sleeps between ticks: bytes that trickle in (a byte at a time) wake it
// no more than a share of a read would, and wait for the caller's next
// step, which takes them all; the end of an answer wakes it at once
// however little of it is left (the last bytes of a body of known length,
// the server's close, a reset, a whole small answer). The test is the
// server, on loopback, one thread: each byte sent is in the loader's
// socket before its wake sources are polled, so the counts hold on any
// machine, and what must come is waited for generously.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Long enough for a loaded machine's sanitizer build; what comes at once
// takes nothing of it.
constexpr int kGenerousMs = 10000;

// A loader fetching from the test's own listener: the test answers its
// request byte by byte.
struct Exchange {
  Exchange() {
    listener = test::BindLoopback(SOCK_STREAM, port);
    listen(listener, 1);
    fcntl(listener, F_SETFL, O_NONBLOCK);
    page::LoaderLimits limits;
    limits.seconds = 120;
    loader = std::make_unique<page::PageLoader>(limits);
    loader->Start({"http://127.0.0.1:" + std::to_string(port) + "/p.png"});
    // The loader connects and sends its request as it is stepped.
    std::string request;
    const Clock::time_point start = Clock::now();
    while (request.find("\r\n\r\n") == std::string::npos && SecondsSince(start) * 1000 < kGenerousMs) {
      loader->Step();
      if (peer < 0 && (peer = accept(listener, nullptr, nullptr)) >= 0) {
        // Each send a segment of its own, as a server that trickles sends it.
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      char bytes[4096];
      const ssize_t n = peer < 0 ? -1 : recv(peer, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0) request.append(bytes, size_t(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~Exchange() {
    if (peer >= 0) close(peer);
    close(listener);
  }
  bool Asked() const { return peer >= 0; }

  // The loader's sockets, as the frame loop polls them.
  std::vector<pollfd> Sources() const {
    std::vector<pollfd> fds;
    uint64_t due = UINT64_MAX;
    loader->WakeSources(&fds, &due);
    return fds;
  }
  // Sends `bytes` and waits until the loader's socket holds them all, so a
  // poll that follows sees what the kernel would wake the loop for.
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    unread += bytes.size();
    const std::vector<pollfd> fds = Sources();
    ASSERT_EQ(fds.size(), 1u);
    const Clock::time_point start = Clock::now();
    int waiting = 0;
    while (ioctl(fds[0].fd, FIONREAD, &waiting) == 0 && size_t(waiting) < unread &&
           SecondsSince(start) * 1000 < kGenerousMs)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_GE(size_t(waiting), unread) << "the bytes sent never reached the loader's socket";
  }
  // Whether the loader's sockets wake a sleeper within `ms`.
  bool Wakes(int ms) {
    std::vector<pollfd> fds = Sources();
    return poll(fds.data(), fds.size(), ms) > 0;
  }
  // A step of the loader, which takes whatever waits; true once it is done.
  bool Step() {
    const bool done = loader->Step();
    unread = 0;
    return done;
  }
  // The server goes away: a close (the answer's end), or a reset.
  void Hang(bool reset) {
    if (reset) {
      const linger abort{1, 0};
      setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(peer);
    peer = -1;
  }

  unsigned port = 0;
  int listener = -1;
  int peer = -1;
  size_t unread = 0;  // sent since the last step
  std::unique_ptr<page::PageLoader> loader;
};

// A picture that comes a byte at a time, its header at once: a byte that
// woke the loop would cost a turn (a step of the page's work between the
// frame's ticks) for one byte. The loop's ticks step it as the frame loop
// would, a tick to each `kBytesPerTick` bytes, and take everything.
TEST(PageWake, BytesThatTrickleInWakeNoStepOfTheirOwnAndTheNextStepTakesThemAll) {
  constexpr int kBytes = 400, kBytesPerTick = 20;
  Exchange e;
  ASSERT_TRUE(e.Asked()) << "the loader never asked";
  e.Send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n");
  ASSERT_TRUE(e.Wakes(kGenerousMs)) << "the header woke nothing";
  ASSERT_FALSE(e.Step());
  int wakes = 0;
  for (int i = 1; i <= kBytes; ++i) {
    e.Send("x");
    if (e.Wakes(0)) {
      ++wakes;
      e.Step();  // the turn the loop would take
    }
    if (i % kBytesPerTick == 0) e.Step();
  }
  std::printf("%d bytes trickled in, %d of them woke the sleeper\n", kBytes, wakes);
  // Without the loader's low-water mark each byte would wake it.
  EXPECT_LT(wakes, kBytes / 20) << "turns of a byte each";
  EXPECT_EQ(e.loader->Receiving(), size_t(kBytes)) << "the steps did not take every byte that came";
}

// What the server does after the last bytes it sends.
enum class Then { kNone, kClose, kReset };

// The end of an answer, however small, wakes the sleeper at once: the
// loader cannot tell from bytes short of it whether more will come.
TEST(PageWake, TheEndOfAnAnswerWakesASleeperAtOnceHoweverLittleOfItIsLeft) {
  const std::string kHeader = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
  const struct {
    const char* what;
    std::string head;        // sent at once, the sleeper woken by it and stepped
    std::string short_part;  // sent next; wakes nobody
    std::string last;        // sent next; wakes the sleeper
    Then then;
    bool ok;
    size_t body;
  } cases[] = {
      {"the last 40 bytes of a body of known length", kHeader + "Content-Length: 20000\r\n\r\n" + std::string(19900, 'a'),
       std::string(60, 'b'), std::string(40, 'c'), Then::kNone, true, 20000},
      {"a body the server's close ends", kHeader + "Connection: close\r\n\r\n", std::string(100, 'b'), "",
       Then::kClose, true, 100},
      {"a reset in the middle of a body", kHeader + "Content-Length: 20000\r\n\r\n", std::string(100, 'b'), "",
       Then::kReset, false, 0},
      {"a whole small answer on a connection kept open", kHeader + "Content-Length: 50\r\n\r\n" + std::string(50, 'a'),
       "", "", Then::kNone, true, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange e;
    ASSERT_TRUE(e.Asked()) << "the loader never asked";
    e.Send(c.head);
    ASSERT_TRUE(e.Wakes(kGenerousMs)) << "the head woke nothing";
    bool done = e.Step();
    if (!c.short_part.empty()) {
      e.Send(c.short_part);
      EXPECT_FALSE(e.Wakes(0)) << "bytes short of the end and of a share of a read woke the sleeper";
    }
    if (!c.last.empty()) e.Send(c.last);
    if (c.then != Then::kNone) e.Hang(c.then == Then::kReset);
    const Clock::time_point start = Clock::now();
    while (!done && SecondsSince(start) * 1000 < kGenerousMs) {
      ASSERT_TRUE(e.Wakes(kGenerousMs)) << "the answer's end woke nothing";
      done = e.Step();
    }
    ASSERT_TRUE(done) << "the answer never ended";
    const page::Fetched& fetched = e.loader->Results().front();
    EXPECT_EQ(fetched.ok, c.ok) << fetched.error;
    if (c.ok) EXPECT_EQ(fetched.body.size(), c.body);
  }
}

}  // namespace
