// Name lookups against name servers that never answer or answer late,
// many pictures on names, and a process that can make no thread: the
// view's pages are opened and left from this thread, which stands for the
// frame loop. A name server of the test's own notes each thread it runs
// on; run on this one, it returns at once, so a lookup made on the loop
// fails the case instead of hanging it. Verdicts rest on counts (resolver
// calls, threads, descriptors) and on what the view shows; times are
// printed.
#include <dirent.h>
#include <poll.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/core/test/scripted.server.h"
#include "framework/core/test/threads.refused.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only ends a case that would hang; no verdict rests on it.
constexpr auto kGuard = std::chrono::seconds(120);

// Entries of a /proc/self folder: the process's threads, its descriptors.
int Entries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}
int Threads() { return Entries("/proc/self/task"); }
int Descriptors() { return Entries("/proc/self/fd") - 1; }  // less the folder's own

// The lookup threads as the kernel lists them (by their name).
int LookupThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    n += name == "page lookup";
  }
  closedir(dir);
  return n;
}

port::NetAddress Loopback() { return port::NetAddress::FromIpv4(htonl(INADDR_LOOPBACK)); }

// A name server of the test's own. A name ending in ".hung.test" gets no
// answer until the server is let go (a server answering late; at the
// latest when it is dropped: never, for the case), then loopback; any other
// name is answered loopback at once, as /etc/hosts answers localhost; a
// name starting "gone." does not resolve. It counts the lookups that
// reached it, by name, and those made on the loop's thread.
class NameServer {
 public:
  NameServer() : m_state(std::make_shared<State>()) {}
  ~NameServer() { LetGo(); }
  page::ResolveHost Function() const {
    return [state = m_state, loop = std::this_thread::get_id()](const std::string& host, unsigned) {
      const auto ends = [&](const std::string& tail) {
        return host.size() >= tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
      };
      std::unique_lock<std::mutex> hold(state->lock);
      ++state->reached[host];
      if (std::this_thread::get_id() == loop) {
        ++state->on_the_loop;
        return port::NetAddress();
      }
      if (ends(".hung.test")) state->let_go.wait(hold, [&] { return state->free; });
      return host.rfind("gone.", 0) == 0 ? port::NetAddress() : Loopback();
    };
  }
  // A table of the server's own, kept as long as the caller says.
  std::shared_ptr<page::Names> Names(double keep_seconds = page::kKeepSeconds,
                                     double keep_failed_seconds = page::kKeepFailedSeconds) const {
    return std::make_shared<page::Names>(Function(), keep_seconds, keep_failed_seconds);
  }
  void LetGo() {
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      m_state->free = true;
    }
    m_state->let_go.notify_all();
  }
  int Reached() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    int n = 0;
    for (const auto& name : m_state->reached) n += name.second;
    return n;
  }
  int Reached(const std::string& host) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const auto found = m_state->reached.find(host);
    return found == m_state->reached.end() ? 0 : found->second;
  }
  int OnTheLoop() const { return m_state->on_the_loop; }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable let_go;
    bool free = false;
    std::map<std::string, int> reached;
    std::atomic<int> on_the_loop{0};
  };
  std::shared_ptr<State> m_state;
};

// Until every lookup thread is out of the resolver (after a name server is
// let go), so a case leaves none busy for the next.
void WaitUntilNoLookupRuns() {
  const auto start = Clock::now();
  while (page::LookupThreadsNow().busy > 0) {
    ASSERT_LT(Clock::now() - start, kGuard) << "a lookup thread never came back";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Ticks the view as the frame loop does until it loads no more, noting
// the most lookup threads seen.
void TickUntilIdle(page::PageView& view, int* most_lookup_threads = nullptr) {
  const auto start = Clock::now();
  while (view.Loading()) {
    view.Tick();
    if (most_lookup_threads) *most_lookup_threads = std::max(*most_lookup_threads, LookupThreads());
    ASSERT_LT(Clock::now() - start, kGuard);
    pagetest::WaitForWork(view);
  }
}

// One address fetched by a loader of its own, stepped as the view steps it.
page::Fetched Fetch(const page::LoaderLimits& limits, const std::string& address) {
  page::PageLoader loader(limits);
  loader.Start({address});
  const auto start = Clock::now();
  while (!loader.Step()) {
    if (Clock::now() - start > kGuard) {
      ADD_FAILURE() << "no end to the load";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return loader.Results().front();
}

// 50 pages opened and left while the name server never answers: the lookup
// threads stop at their number, the pages left hold no descriptor, and
// lookups still queued are never made. The last page ends at its deadline
// saying its name could not be looked up (no server was asked); once the
// name server is let go, the next name is looked up as usual.
TEST(PageLookup, PagesLeftWhileTheNameServerNeverAnswersHoldFewThreadsAndNoDescriptors) {
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, "x")}; });
  NameServer silent;
  page::LoaderLimits limits;
  limits.seconds = 2;
  limits.names = silent.Names();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits);
  // A page refused at once lays out the view's own text, opening the faces
  // it keeps: what is counted from here is the lookups'.
  view.Open("http://127.0.0.1:25/");
  TickUntilIdle(view);
  const int threads = Threads(), descriptors = Descriptors();
  int most_threads = threads, most_descriptors = descriptors, most_lookup_threads = 0;
  Clock::duration longest{};  // a figure, no verdict
  for (int i = 0; i < 50; ++i) {
    const auto opened = Clock::now();
    view.Open("http://page" + std::to_string(i) + ".hung.test/");
    for (int tick = 0; tick < 3; ++tick) view.Tick();
    longest = std::max(longest, Clock::now() - opened);
    most_threads = std::max(most_threads, Threads());
    most_descriptors = std::max(most_descriptors, Descriptors());
    most_lookup_threads = std::max(most_lookup_threads, LookupThreads());
  }
  const double longest_ms = std::chrono::duration<double, std::milli>(longest).count();
  std::printf("50 pages: threads %d, at most %d; descriptors %d, at most %d; longest open and 3 ticks %.1f ms\n",
              threads, most_threads, descriptors, most_descriptors, longest_ms);
  EXPECT_LE(most_lookup_threads, page::kMostLookupThreads);
  EXPECT_LE(most_threads, threads + page::kMostLookupThreads);
  EXPECT_LE(most_descriptors, descriptors + 1) << "the page shown has one; those left have none";
  EXPECT_LE(silent.Reached(), page::kMostLookupThreads) << "lookups of pages left before their turn were made";
  TickUntilIdle(view);
  EXPECT_EQ(view.Error(), "http://page49.hung.test/: the host page49.hung.test could not be looked up within 2 s");
  EXPECT_EQ(Descriptors(), descriptors);

  silent.LetGo();
  page::LoaderLimits answering = pagetest::AmpleLoaderLimits();
  answering.names = NameServer().Names();
  const page::Fetched named = Fetch(answering, "http://a.name.test:" + std::to_string(site.Port()) + "/");
  EXPECT_TRUE(named.ok) << named.error;
  EXPECT_LE(LookupThreads(), page::kMostLookupThreads);
  // The pages left before their turn came were taken out of the queue: the
  // threads let go found none of them before the last name.
  EXPECT_LE(silent.Reached(), page::kMostLookupThreads);
  EXPECT_EQ(silent.OnTheLoop(), 0);
  WaitUntilNoLookupRuns();
}

// A page whose pictures name hosts the name server never answers, then a
// page by name (a link, Back): the pictures' lookups hold threads of their
// own, a page's lookup never waits behind them, and the page is shown
// while they still hang, whether the pictures were left as they were
// looked up or ran out of their time first. Then the name server answers
// late: the threads come back, the descriptors are where they were, and
// the late answer is kept for the next lookup of its name.
TEST(PageLookup, APageByNameIsShownWhileItsPicturesLookupsHang) {
  const struct Case {
    const char* name;
    int pictures;
    bool pictures_run_out;  // left once every picture has run out of its time, not at once
    const char* page_host;
  } cases[] = {
      {"four pictures left as they are looked up, a second name", 4, false, "second.test"},
      {"four pictures left as they are looked up, localhost", 4, false, "localhost"},
      {"forty pictures run out of time, a second name", 40, true, "second.test"},
      {"forty pictures run out of time, localhost", 40, true, "localhost"},
  };
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameServer dns;
    unsigned port = 0;
    test::ScriptedServer site([&](const std::string& request) {
      std::string html = "<p>b</p>";
      if (request.rfind("GET /a ", 0) == 0) {
        html = "<p>a</p>";
        for (int i = 0; i < c.pictures; ++i)
          html += "<img src=\"http://p" + std::to_string(i) + ".hung.test:" + std::to_string(port) + "/" +
                  std::to_string(i) + ".png\" width=10 height=10>";
      }
      return test::Reply{test::HttpResponse(200, html, "Content-Type: text/html\r\n")};
    });
    port = site.Port();
    page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
    // Roomy for a page on loopback, yet short of what a run can wait for
    // a page queued behind the hung lookups.
    limits.seconds = 30;
    if (c.pictures_run_out) limits.picture_seconds = 0.3;
    limits.names = dns.Names();
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                        pagetest::AmpleWorkerOptions());
    const std::string at = "http://127.0.0.1:" + std::to_string(port);
    view.Open(at + "/b");
    TickUntilIdle(view);
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    const int descriptors = Descriptors();
    int most_lookup_threads = LookupThreads();

    // The page by its address: its own load needs no lookup.
    view.Open(at + "/a");
    const int asked = std::min(c.pictures, page::kPictureLookups);
    const auto start = Clock::now();
    while (c.pictures_run_out ? view.Loading() : dns.Reached() < asked) {
      view.Tick();
      most_lookup_threads = std::max(most_lookup_threads, LookupThreads());
      ASSERT_LT(Clock::now() - start, kGuard) << dns.Reached() << " lookups asked";
      pagetest::WaitForWork(view);
    }
    const int pictures_asked = dns.Reached();

    const auto opened = Clock::now();
    view.Open("http://" + std::string(c.page_host) + ":" + std::to_string(port) + "/b");
    TickUntilIdle(view, &most_lookup_threads);
    const double shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
    EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    EXPECT_EQ(dns.Reached(c.page_host), 1);
    EXPECT_GE(pictures_asked, asked);
    EXPECT_LE(pictures_asked, page::kPictureThreads) << "the pictures took threads kept for pages";
    EXPECT_LE(most_lookup_threads, page::kMostLookupThreads);
    EXPECT_EQ(Descriptors(), descriptors);
    std::printf("%s: %d picture lookups hang, the page shown in %.1f ms, at most %d lookup threads\n", c.name,
                pictures_asked, shown_ms, most_lookup_threads);

    // The name server answers, late.
    dns.LetGo();
    WaitUntilNoLookupRuns();
    EXPECT_LE(LookupThreads(), page::kMostLookupThreads);
    EXPECT_EQ(Descriptors(), descriptors);
    const int reached = dns.Reached();
    page::HostLookup again(limits.names, "p0.hung.test", port, page::LookupFor::kPicture);
    EXPECT_TRUE(again.Done()) << "the late answer was not kept";
    EXPECT_EQ(again.Address(), Loopback());
    EXPECT_EQ(dns.Reached(), reached);
    EXPECT_EQ(dns.OnTheLoop(), 0);
  }
}

// A name is looked up once: a page of 16 pictures from 8 names (the page's
// own among them) costs 8 lookups, and opening it again none.
TEST(PageLookup, APageOfSixteenPicturesFromEightNamesLooksEachUpOnce) {
  NameServer dns;
  unsigned port = 0;
  test::ScriptedServer site([&](const std::string& request) {
    if (request.rfind("GET /page ", 0) != 0) return test::Reply{test::HttpResponse(200, "not a picture")};
    std::string html = "<p>pictures</p>";
    for (int i = 0; i < 16; ++i)
      html += "<img src=\"http://n" + std::to_string(i % 8) + ".test:" + std::to_string(port) + "/" +
              std::to_string(i) + ".png\" width=10 height=10>";
    return test::Reply{test::HttpResponse(200, html, "Content-Type: text/html\r\n")};
  });
  port = site.Port();
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.names = dns.Names();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                      pagetest::AmpleWorkerOptions());
  const std::string page = "http://n0.test:" + std::to_string(port) + "/page";
  for (int opening = 0; opening < 2; ++opening) {
    view.Open(page);
    TickUntilIdle(view);
    EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    EXPECT_EQ(site.Requests().size(), size_t(17 * (opening + 1))) << "every picture asked for";
    EXPECT_EQ(dns.Reached(), 8) << "opening " << opening;
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dns.Reached("n" + std::to_string(i) + ".test"), 1);
}

// The table itself: lookups of a name asked together share one call; the
// answer is reused while kept, a name that does not resolve for less
// time, and either kind is asked again once its time has passed.
TEST(PageLookup, LookupsOfANameShareOneAnswerKeptAWhile) {
  NameServer dns;
  // Answers kept a moment where the case says: the sleeps below only ever
  // outlast the moment, and the lookups that share are asked before the
  // name server is let go, so no verdict rests on how fast the machine is.
  const auto names = dns.Names();
  const auto wait = [](page::HostLookup& lookup) {
    pollfd fd = {lookup.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 60000), 1);
    ASSERT_TRUE(lookup.Done());
  };
  {
    page::HostLookup page_asks(names, "a.hung.test", 80);
    page::HostLookup picture_asks(names, "a.hung.test", 8080, page::LookupFor::kPicture);
    dns.LetGo();
    wait(page_asks);
    wait(picture_asks);
    EXPECT_EQ(page_asks.Address(), Loopback());
    EXPECT_EQ(picture_asks.Address(), Loopback());
  }
  EXPECT_EQ(dns.Reached("a.hung.test"), 1);
  page::HostLookup kept(names, "a.hung.test", 80);
  EXPECT_TRUE(kept.Done()) << "answered from the table, at once";
  EXPECT_EQ(kept.Address(), Loopback());
  pollfd fd = {kept.Descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 1) << "the answer kept wakes the loop as one come";
  EXPECT_EQ(dns.Reached("a.hung.test"), 1);

  NameServer failing;
  const auto failures = failing.Names(page::kKeepSeconds, 0.05);
  {
    page::HostLookup first(failures, "gone.c.hung.test", 80);
    page::HostLookup second(failures, "gone.c.hung.test", 80);
    failing.LetGo();
    wait(first);
    wait(second);
    EXPECT_FALSE(first.Address().Valid());
    EXPECT_FALSE(second.Address().Valid());
  }
  EXPECT_EQ(failing.Reached("gone.c.hung.test"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  page::HostLookup failed_again(failures, "gone.c.hung.test", 80);
  wait(failed_again);
  EXPECT_EQ(failing.Reached("gone.c.hung.test"), 2) << "a failure was kept past its time";

  const auto briefly = dns.Names(0.05, 0.05);
  for (int i = 0; i < 2; ++i) {
    page::HostLookup lookup(briefly, "d.test", 80);
    wait(lookup);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(dns.Reached("d.test"), 2) << "an answer was kept past its time";
  EXPECT_EQ(dns.OnTheLoop(), 0);
}

// A process that can make no thread (a user's process limit, a cgroup's
// pids.max): the page ends in words at once and no name is looked up on
// the loop; an address written as one needs no lookup and still loads.
TEST(PageLookup, WithNoThreadForItsLookupAPageEndsInWords) {
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, "x")}; });
  NameServer silent;
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.names = silent.Names();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits);
  std::string why;
  ASSERT_TRUE(test::RefuseNewThreads(&why)) << why;

  view.Open("http://a.name.test/page");
  TickUntilIdle(view);
  EXPECT_EQ(view.State(), page::PageView::Shown::kError);
  EXPECT_EQ(view.Error(), "http://a.name.test/page: the host a.name.test could not be looked up now");
  EXPECT_EQ(silent.Reached(), 0);

  const page::Fetched literal = Fetch(limits, "http://127.0.0.1:" + std::to_string(site.Port()) + "/");
  EXPECT_TRUE(literal.ok) << literal.error;
}

}  // namespace
