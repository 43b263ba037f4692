// A page's pictures as they come, through the view and the real worker,
// from a loopback server of the test's own that answers each connection on
// a thread of its own and holds each picture's answer as the test says:
// six asked for at once before any is answered, all of 32 drawn when each
// is answered 0.4 s after it is asked, a picture that is never answered
// holding none of the others, each picture drawn before the next is let
// go, a worker stopped while its pictures come leaving the page shown, and
// a lost worker's page drawn after a drag, and a tap and a double tap on it
// answered, while its pictures fetched again are held.
// The verdicts are on order and completeness; the times are printed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shown = page::PageView::Shown;

// Only ends a test that would hang; no verdict rests on it.
constexpr double kGuardSeconds = 60;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Pictures of 40 x 40, black, floated eight to a row at the page's top,
// above a black bar 20 pixels high across the page and a few lines of text.
constexpr int kSide = 40;

std::string PageOf(int pictures) {
  std::string html =
      "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body style=\"margin: 0\">";
  for (int i = 0; i < pictures; ++i)
    html += "<img src=\"/" + std::to_string(i) + ".png\" style=\"float: left; width: 40px; height: 40px\">";
  html += "<div style=\"clear: both; height: 20px; background: black\"></div>";
  for (int i = 0; i < 40; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  return html + "</body></html>";
}

// How many of the first `pictures` boxes the view shows black (judged at
// each box's middle).
int BoxesDrawn(page::PageView& view, int pictures) {
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  int drawn = 0;
  for (int i = 0; i < pictures; ++i) {
    const int x = (i % 8) * kSide + kSide / 2, y = (i / 8) * kSide + kSide / 2;
    const uint8_t* p = &canvas.Pixels()[(size_t(y) * size_t(canvas.width()) + size_t(x)) * 4];
    drawn += p[0] < 64 && p[1] < 64 && p[2] < 64;
  }
  return drawn;
}

// Whether the page itself is drawn (its bar under the pictures' rows),
// not our loading text.
bool PageDrawn(page::PageView& view, int pictures) {
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  const int y = (pictures + 7) / 8 * kSide + 10;
  for (int x : {2, pagetest::kWidth - 3}) {
    const uint8_t* p = &canvas.Pixels()[(size_t(y) * size_t(canvas.width()) + size_t(x)) * 4];
    if (p[0] >= 64 || p[1] >= 64 || p[2] >= 64) return false;
  }
  return true;
}

// The server: /page.html, and /N.png answered once `answer(N, server)` returns
// (true: the picture; false: the connection closed unanswered). Every
// connection has a thread of its own, so a held answer holds no other.
class PictureServer {
 public:
  PictureServer(std::string page, std::function<bool(int, const PictureServer&)> answer)
      : m_page(std::move(page)), m_answer(std::move(answer)) {
    m_listener = test::BindLoopback(SOCK_STREAM, m_port);
    listen(m_listener, 64);
    m_accepting = std::thread([this] { Accept(); });
  }
  ~PictureServer() {
    m_stop = true;
    m_accepting.join();
    for (std::thread& t : m_connections) t.join();
    close(m_listener);
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/page.html"; }
  bool Stopping() const { return m_stop; }
  // Picture requests received, open now, and open at once at most.
  int Asked() const { return m_asked; }
  int Open() const { return m_open; }
  int MostAtOnce() const { return m_most; }

 private:
  void Accept() {
    while (!m_stop) {
      pollfd fd{m_listener, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0) continue;
      const int client = accept(m_listener, nullptr, nullptr);
      if (client >= 0) m_connections.emplace_back([this, client] { Serve(client); });
    }
  }
  void Serve(int client) {
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
      pollfd fd{client, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0) continue;
      const ssize_t n = recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, size_t(n));
    }
    std::string reply;
    if (request.compare(0, 15, "GET /page.html ") == 0) {
      reply = test::HttpResponse(200, m_page, "Content-Type: text/html\r\n");
    } else if (request.compare(0, 5, "GET /") == 0) {
      const int picture = std::atoi(request.c_str() + 5);
      ++m_asked;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_most = std::max(m_most.load(), ++m_open);
      }
      if (m_answer(picture, *this))
        reply = test::HttpResponse(200, pagetest::ZeroPng(kSide, kSide), "Content-Type: image/png\r\n");
      --m_open;
    }
    if (!reply.empty()) send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
  }

  std::string m_page;
  std::function<bool(int, const PictureServer&)> m_answer;
  int m_listener = -1;
  unsigned m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_asked{0}, m_open{0}, m_most{0};
  std::mutex m_lock;
  std::thread m_accepting;
  std::vector<std::thread> m_connections;  // the accepting thread's own
};

// Sleeps in steps of 5 ms until `done` holds or the server stops.
bool WaitFor(const PictureServer& server, const std::function<bool()>& done, double seconds = kGuardSeconds) {
  const auto start = Clock::now();
  while (!done() && !server.Stopping() && Seconds(start) < seconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

class PicturesComing : public ::testing::Test {
 protected:
  std::unique_ptr<page::PageView> MakeView(page::LoaderLimits limits = pagetest::AmpleLoaderLimits(),
                                           page::WorkerOptions worker = pagetest::AmpleWorkerOptions()) {
    return std::make_unique<page::PageView>(pagetest::TheStylesheet(), &m_fonts, pagetest::kWidth,
                                            pagetest::kViewHeight, limits, worker);
  }
  // Ticks the view as the frame loop does, sleeping on its wake sources,
  // until `done` holds; false at the guard. `changed`, when given, is set
  // once a tick reports a new picture (read it in `done`).
  bool RunUntil(page::PageView& view, const std::function<bool()>& done, bool* changed = nullptr) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > kGuardSeconds) return false;
      const bool ticked = view.Tick();
      if (changed) *changed |= ticked;
      if (!done()) pagetest::WaitForWork(view);
    }
    return true;
  }
  // Opens the page and runs until it is shown and first drawn.
  void OpenAndShow(page::PageView& view, const std::string& address) {
    view.Open(address);
    ASSERT_TRUE(RunUntil(view, [&] { return view.State() != Shown::kLoading; })) << "the page never came";
    ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
  }

  page::PageFonts m_fonts{QM_PAGE_FONT_DIR};
  std::vector<std::unique_ptr<page::PageView>> views;
};

// Thirty-two pictures, each answered 0.4 s after it is asked for, and none
// before six are asked for at once: six go to the host side by side (no
// more), and all are drawn, none left to a deadline the page's pictures
// share.
TEST_F(PicturesComing, SixAtOnceToAHostAndAllOfThirtyTwoDrawn) {
  constexpr int kPictures = 32;
  std::atomic<bool> six{false};
  PictureServer server(PageOf(kPictures), [&](int, const PictureServer& self) {
    const auto open_six = [&] { return self.Open() >= 6; };
    if (!six && WaitFor(self, open_six, 10)) six = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return true;
  });
  page::PageView& view = *views.emplace_back(MakeView(page::LoaderLimits()));
  OpenAndShow(view, server.Address());
  const auto shown = Clock::now();
  ASSERT_TRUE(RunUntil(view, [&] { return !view.Busy(); }));
  std::printf("32 pictures of 0.4 s: all in and drawn %.2f s after the page was shown, %d asked at once at most\n",
              Seconds(shown), server.MostAtOnce());
  EXPECT_TRUE(six) << "six pictures were never asked for at once";
  EXPECT_EQ(server.MostAtOnce(), page::kPictureRequestsPerHost);
  EXPECT_EQ(server.Asked(), kPictures);
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(BoxesDrawn(view, kPictures), kPictures);
}

// Pictures let go one at a time, each only once the one before is drawn:
// every picture is drawn as it comes, while the others are still on their
// way (a view that lays the page out once all are in draws none).
TEST_F(PicturesComing, EachPictureIsDrawnBeforeTheNextComes) {
  constexpr int kPictures = 6;
  std::atomic<int> released{0};
  PictureServer server(PageOf(kPictures),
                       [&](int n, const PictureServer& self) { return WaitFor(self, [&] { return released > n; }); });
  page::PageView& view = *views.emplace_back(MakeView());
  OpenAndShow(view, server.Address());
  for (int i = 0; i < kPictures; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    released = i + 1;
    const auto let_go = Clock::now();
    ASSERT_TRUE(RunUntil(view, [&] { return BoxesDrawn(view, kPictures) == i + 1; }))
        << BoxesDrawn(view, kPictures) << " drawn";
    std::printf("picture %d drawn %.3f s after its answer was let go\n", i, Seconds(let_go));
    if (i + 1 < kPictures) EXPECT_TRUE(view.Loading());
  }
  ASSERT_TRUE(RunUntil(view, [&] { return !view.Busy(); }));
  EXPECT_EQ(BoxesDrawn(view, kPictures), kPictures);
}

// A first picture whose server never answers, and three that come at once:
// the three are drawn while it is still awaited, and it ends by its own
// time bound with its box empty and the page shown.
TEST_F(PicturesComing, APictureNeverAnsweredHoldsNoOther) {
  constexpr int kPictures = 4;
  PictureServer server(PageOf(kPictures), [&](int n, const PictureServer& self) {
    const auto never = [] { return false; };
    if (n == 0) WaitFor(self, never, 3600);  // until the server ends
    return n != 0;
  });
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.picture_seconds = 30;  // far past the three's time, even loaded
  page::PageView& view = *views.emplace_back(MakeView(limits));
  OpenAndShow(view, server.Address());
  const auto shown = Clock::now();
  ASSERT_TRUE(RunUntil(view, [&] { return BoxesDrawn(view, kPictures) == 3; }));
  std::printf("three quick pictures beside a silent one: drawn %.3f s after the page was shown\n", Seconds(shown));
  EXPECT_TRUE(view.Loading()) << "the silent picture was given up before the three were drawn";
  EXPECT_EQ(server.Open(), 1);

  // Its own bound ends it, and no other: a page of the silent picture and
  // three more, with a bound short enough to wait for.
  limits.picture_seconds = 3;
  page::PageView& bounded = *views.emplace_back(MakeView(limits));
  OpenAndShow(bounded, server.Address());
  const auto opened = Clock::now();
  ASSERT_TRUE(RunUntil(bounded, [&] { return !bounded.Busy(); }));
  std::printf("with a 3 s bound a picture: done %.2f s after the page was shown\n", Seconds(opened));
  EXPECT_EQ(bounded.State(), Shown::kPage) << bounded.Error();
  EXPECT_EQ(BoxesDrawn(bounded, kPictures), 3);
}

// The worker is stopped (SIGSTOP) as the page's pictures come, with a
// picture handed to it: at its bound the page shown stays, the pictures
// left are empty boxes, the words say what happened to the pictures, and
// a fresh worker takes the page, so it is still drawn as the reader moves.
TEST_F(PicturesComing, AWorkerStoppedWhileItDecodesLeavesThePageShown) {
  constexpr int kPictures = 4;
  std::atomic<int> released{0};
  PictureServer server(PageOf(kPictures),
                       [&](int n, const PictureServer& self) { return WaitFor(self, [&] { return released > n; }); });
  page::WorkerOptions worker = pagetest::AmpleWorkerOptions();
  worker.seconds = 3;
  page::PageView& view = *views.emplace_back(MakeView(pagetest::AmpleLoaderLimits(), worker));
  OpenAndShow(view, server.Address());
  // The page drawn and its pictures asked for; then the worker stopped and
  // the pictures let go.
  ASSERT_TRUE(RunUntil(view, [&] { return PageDrawn(view, kPictures) && server.Asked() > 0; }));
  const pid_t stopped = view.WorkerPid();
  ASSERT_GT(stopped, 0);
  ASSERT_EQ(kill(stopped, SIGSTOP), 0);
  released = kPictures;
  ASSERT_TRUE(RunUntil(view, [&] { return !view.Busy(); }));
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_NE(view.Note().find("a picture took too long to decode"), std::string::npos) << view.Note();
  EXPECT_EQ(view.Note().find("lay out"), std::string::npos) << view.Note();
  EXPECT_EQ(BoxesDrawn(view, kPictures), 0);
  EXPECT_NE(view.WorkerPid(), stopped);
  // The page is still there to move through: drawn lower by the new worker.
  ASSERT_TRUE(view.ScrollBy(40));
  bool drawn = false;
  ASSERT_TRUE(RunUntil(view, [&] { return drawn && !view.Busy(); }, &drawn));
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.Scroll(), 40);
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  int dark = 0;
  for (size_t i = 0; i < canvas.Pixels().size(); i += 4) dark += canvas.Pixels()[i] < 64;
  EXPECT_GT(dark, 0) << "the page's text is not drawn";
}

// A page of four pictures whose worker is lost once it is shown, idle,
// with all of them in: the server holds every picture from then until it
// ends, and a fresh worker's draws wait for them 3 s at most (a tenth of
// their time bound), far below their own end.
constexpr int kHeldPictures = 4;
struct HeldAgain {
  explicit HeldAgain(const std::string& html)
      : server(html, [this](int, const PictureServer& self) {
          if (hold) WaitFor(self, [] { return false; }, 3600);  // until the server ends
          return !hold;
        }) {}
  std::atomic<bool> hold{false};
  PictureServer server;
  int asked = 0;  // pictures asked for before the worker was lost
};

class PicturesHeldAgain : public PicturesComing {
 protected:
  page::PageView& ShowThenLoseTheWorker(HeldAgain& held) {
    page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
    limits.picture_seconds = 30;
    page::PageView& view = *views.emplace_back(MakeView(limits));
    OpenAndShow(view, held.server.Address());
    EXPECT_TRUE(RunUntil(view, [&] { return !view.Busy(); }));
    EXPECT_EQ(BoxesDrawn(view, kHeldPictures), kHeldPictures);
    held.asked = held.server.Asked();
    held.hold = true;
    EXPECT_EQ(kill(view.WorkerPid(), SIGKILL), 0);
    return view;
  }
};

// A drag has a fresh worker fetch the pictures again, and the page, held as
// last drawn meanwhile, is drawn at the reader's place without them once
// the hold has passed, while they are still coming.
TEST_F(PicturesHeldAgain, ADragIsDrawnWhilePicturesFetchedAgainAreHeld) {
  HeldAgain held(PageOf(kHeldPictures));
  page::PageView& view = ShowThenLoseTheWorker(held);
  ASSERT_TRUE(view.ScrollBy(8));
  EXPECT_EQ(BoxesDrawn(view, kHeldPictures), kHeldPictures) << "the page was not kept as drawn";
  ASSERT_TRUE(RunUntil(view, [&] { return BoxesDrawn(view, kHeldPictures) == 0; }));
  EXPECT_TRUE(view.Loading()) << "the drag was drawn only once the pictures had ended";
  EXPECT_GT(held.server.Asked(), held.asked) << "the pictures were not asked for again";
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.Scroll(), 8);
}

// A tap on the link below the pictures is answered by the fresh worker once
// the hold has passed, while the pictures it fetches again are still
// coming (a view that waits for them answers only once they end, 30 s on).
TEST_F(PicturesHeldAgain, ATapIsAnsweredWhilePicturesFetchedAgainAreHeld) {
  std::string html = PageOf(kHeldPictures);
  html.insert(html.find("<p>line 0"), "<a href=\"/next.html\" style=\"display: block; height: 60px\">the next page</a>");
  HeldAgain held(html);
  page::PageView& view = ShowThenLoseTheWorker(held);
  view.Tap(100, 2 * kSide + 30);  // the link's middle, under the pictures' row and the bar
  std::string link;
  ASSERT_TRUE(RunUntil(view, [&] {
    if (link.empty()) link = view.TakeTappedLink().address;
    return !link.empty();
  }));
  EXPECT_NE(link.find("/next.html"), std::string::npos) << link;
  EXPECT_TRUE(view.Loading()) << "the tap was answered only once the pictures fetched again had ended";
  EXPECT_GT(held.server.Asked(), held.asked) << "the pictures were not asked for again";
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
}

// A double tap on the text of a page laid out twice as wide as the view
// (its pictures twice as large, so they fall where the others' do) zooms
// onto the block and is drawn there by the fresh worker once the hold has
// passed, while the pictures it fetches again are still coming.
TEST_F(PicturesHeldAgain, ADoubleTapIsDrawnWhilePicturesFetchedAgainAreHeld) {
  std::string html = PageOf(kHeldPictures);
  html.replace(html.find("width=device-width"), 18, "width=640");
  for (size_t at; (at = html.find("40px")) != std::string::npos;) html.replace(at, 4, "80px");
  HeldAgain held(html);
  page::PageView& view = ShowThenLoseTheWorker(held);
  const double fit = view.Zoom().Place().scale;
  EXPECT_FALSE(view.DoubleTapAt(100, 200));  // zoomed once the worker names the block
  bool drawn = false;
  ASSERT_TRUE(RunUntil(
      view,
      [&] {
        if (view.Zoom().Place().scale <= fit) drawn = false;  // a draw before the zoom is not its answer
        return view.Zoom().Place().scale > fit && drawn;
      },
      &drawn));
  EXPECT_TRUE(view.Loading()) << "the double tap was drawn only once the pictures fetched again had ended";
  EXPECT_GT(held.server.Asked(), held.asked) << "the pictures were not asked for again";
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
}

}  // namespace
