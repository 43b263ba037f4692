// Name lookups against a real name server of the test's own on loopback
// (test::NameServer) that answers at once, late, when let go, or never:
// pages opened one after another on hung names, hung lookups alive beside
// a page by name, pictures whose names never answer, the answers shared and
// kept, resolv.conf's options, and a process that can make no thread. The
// views are ticked from this thread, which stands for the frame loop, and
// sleep on their wake sources as the window's loop does. Verdicts rest on
// counts (queries the server saw, lookups running, threads, descriptors)
// and on what the view shows; times are printed.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/name.server.h"
#include "framework/core/test/scripted.server.h"
#include "framework/core/test/threads.refused.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"
#include "framework/pinwheel/platform/page/test/many.hosts.h"
#include "framework/pinwheel/platform/page/test/names.fixture.h"
#include "framework/pinwheel/platform/page/test/not.regular.files.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only ends a case that would hang; no verdict rests on it.
constexpr auto kGuard = std::chrono::seconds(120);
// How long a view may sleep on its wake sources: far past any bound a case
// sets, so a wake that is not one of them shows as a case that hangs.
constexpr int kSleepMs = 60000;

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

// The process's descriptors but those of files on a path: sockets,
// eventfds and pipes, what a lookup or a page holds while it runs. A file
// the resolver reads as a lookup starts (resolv.conf, the hosts file) is
// open only a moment, and a count taken meanwhile would be one too many.
int Descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  const int own = dirfd(dir);
  int n = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    char target[256];
    const ssize_t length = readlinkat(own, entry->d_name, target, sizeof target - 1);
    n += length > 0 && target[0] != '/';
  }
  closedir(dir);
  return n;
}

// The resolver threads as the kernel lists them (by their name).
int ResolverThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    n += name == "page resolver";
  }
  closedir(dir);
  return n;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

port::NetAddress Loopback() { return port::NetAddress::FromIpv4(htonl(INADDR_LOOPBACK)); }

// The test's name server: a name ending ".hung.test" is never answered,
// ".late.test" answered after 25 s (past every bound here), ".held.test"
// when the test lets it go; a name starting "gone." does not exist, nor
// one with the search domain but "short"; any other is loopback at once.
test::NameAnswer Rule(const std::string& name) {
  if (EndsWith(name, ".search.test")) return name == "short.search.test" ? test::LoopbackAnswer() : test::NoSuchName();
  if (EndsWith(name, ".hung.test")) return test::NameAnswer();
  if (EndsWith(name, ".late.test")) return test::AddressAnswer("127.0.0.1", 25);
  if (EndsWith(name, ".held.test")) {
    test::NameAnswer held;
    held.is = test::NameAnswer::Is::kHeld;
    held.ipv4 = htonl(INADDR_LOOPBACK);
    held.no_such_name = name.rfind("gone.", 0) == 0;
    return held;
  }
  if (name.rfind("gone.", 0) == 0) return test::NoSuchName();
  return test::LoopbackAnswer();
}

// A site whose pages are made from their query: "/pictures?N:M:TAIL" holds
// pictures N..M-1 at "pI.TAIL" (its own port; for "mixed.test" the even
// ones' names never answer, the odd ones' late), anything else a line of
// text.
class Site {
 public:
  Site()
      : m_server([this](const std::string& request) {
          const size_t q = request.find("?");
          if (request.rfind("GET /pictures?", 0) != 0 || q == std::string::npos)
            return test::Reply{test::HttpResponse(200, "<p>shown</p>", "Content-Type: text/html\r\n")};
          int from = 0, to = 0;
          char tail[64] = {};
          std::sscanf(request.c_str() + q + 1, "%d:%d:%63[a-z.]", &from, &to, tail);
          std::string html = "<p>pictures</p>";
          for (int i = from; i < to; ++i)
            html += "<img src=\"" + PictureAddress(i, tail) + "\" width=10 height=10>";
          return test::Reply{test::HttpResponse(200, html, "Content-Type: text/html\r\n")};
        }) {}
 static std::string PictureHost(int i, const std::string& tail) {
    return "p" + std::to_string(i) + "." + (tail != "mixed.test" ? tail : i % 2 ? "late.test" : "hung.test");
  }
  std::string PictureAddress(int i, const std::string& tail) const {
    return "http://" + PictureHost(i, tail) + ":" + std::to_string(m_server.Port()) + "/" +
           std::to_string(i) + ".png";
  }
  std::string Pictures(int from, int to, const std::string& tail) const {
    return At("127.0.0.1") + "/pictures?" + std::to_string(from) + ":" + std::to_string(to) + ":" + tail;
  }
  std::string At(const std::string& host) const { return "http://" + host + ":" + std::to_string(m_server.Port()); }
  test::ScriptedServer& Server() { return m_server; }

 private:
  test::ScriptedServer m_server;
};

// Ticks the view as the frame loop does, sleeping on its wake sources,
// until it loads no more.
void TickUntilIdle(page::PageView& view) {
  const auto start = Clock::now();
  view.Tick();
  while (view.Loading()) {
    ASSERT_TRUE(pagetest::WaitForWork(view, kSleepMs)) << "nothing woke the view";
    view.Tick();
    ASSERT_LT(Clock::now() - start, kGuard);
  }
}

// Ticks the view until the name server has seen `queries` queries in all
// (no wake source of the view's: it is ticked every few milliseconds).
void TickUntilQueried(page::PageView& view, const test::NameServer& dns, int queries) {
  const auto start = Clock::now();
  while (dns.Queries() < queries) {
    view.Tick();
    pagetest::WaitForWork(view);
    ASSERT_LT(Clock::now() - start, kGuard) << dns.Queries() << " of " << queries << " queries seen";
  }
}

// Until the resolver's thread runs no query and the descriptors are back
// to `count` (a cancelled lookup's socket is closed by the thread as it
// takes the order; never answered, the queries would run on for minutes).
void ExpectCancelledAndDescriptorsBackTo(const page::Names& names, int count = -1) {
  const auto start = Clock::now();
  while ((names.Queries() != 0 || (count >= 0 && Descriptors() != count)) && Clock::now() - start < kGuard)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(names.Queries(), 0u);
  if (count >= 0) EXPECT_EQ(Descriptors(), count);
}

// Pages opened one after another, 8, 40 and 400 hung names in all: every
// fourth page's own name never answers, the others are pages of up to
// twelve pictures on names that never answer. Each page is left once the
// name server has seen all its queries, so its lookups are cancelled with
// it: no more run than the page shown asks for, on one resolver thread,
// and no descriptor is kept. Then a page at localhost (the hosts file: the
// server is not asked) and at a name the server answers are shown, each as
// soon as its own name is answered.
TEST(PageLookup, HungNamesOfPagesLeftHoldNothingOfTheNextPage) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  for (const int names : {8, 40, 400}) {
    SCOPED_TRACE(std::to_string(names) + " hung names");
    test::NameServer dns(Rule);
    pagetest::TestResolver resolver(dns);
    Site site;
    page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
    limits.names = resolver.Names();
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                        pagetest::AmpleWorkerOptions());
    view.Open(site.At("127.0.0.1") + "/first");
    TickUntilIdle(view);
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    const int threads = Threads(), descriptors = Descriptors();
    int most_threads = threads;
    size_t most_running = 0;

    const auto opened_all = Clock::now();
    int asked = 0;
    for (int page = 0; asked < names; ++page) {
      if (page % 4 == 3) {
        view.Open(site.At("page" + std::to_string(page) + ".hung.test") + "/");
        ++asked;
      } else {
        const int to = std::min(names, asked + page::kPictureRequests);
        view.Open(site.Pictures(asked, to, "hung.test"));
        asked = to;
      }
      ASSERT_NO_FATAL_FAILURE(TickUntilQueried(view, dns, asked));
      most_running = std::max(most_running, limits.names->Running());
      most_threads = std::max(most_threads, Threads());
    }
    const double opened_ms = std::chrono::duration<double, std::milli>(Clock::now() - opened_all).count();
    EXPECT_EQ(dns.Queries(), names) << "each name asked once";
    EXPECT_LE(most_running, size_t(page::kPictureRequests)) << "lookups of pages left still ran";

    for (const char* host : {"localhost", "answers.test"}) {
      const auto opened = Clock::now();
      view.Open(site.At(host) + "/");
      TickUntilIdle(view);
      const auto shown = Clock::now();
      EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << host << ": " << view.Error();
      const auto answered = dns.AnsweredAt(host);
      std::printf("%d hung names: %s shown %.1f ms after it was opened%s\n", names, host,
                  std::chrono::duration<double, std::milli>(shown - opened).count(),
                  answered == Clock::time_point() ? " (from the hosts file)" : "");
    }
    EXPECT_EQ(dns.Queries("localhost"), 0) << "localhost is the hosts file's";
    EXPECT_EQ(dns.Queries("answers.test"), 1);
    EXPECT_EQ(dns.Answered(), 1) << "a hung name was answered";
    EXPECT_EQ(limits.names->Running(), 0u) << "the hung lookups of the pages left still run";
    EXPECT_EQ(ResolverThreads(), 1);
    EXPECT_LE(most_threads, threads + 1) << "threads grew with the hung names";
    ExpectCancelledAndDescriptorsBackTo(*limits.names, descriptors);
    std::printf("%d hung names: %zu lookups ran at most, pages opened in %.0f ms, threads %d, at most %d\n", names,
                most_running, opened_ms, threads, most_threads);
  }
}

// Six pictures' and two pages' lookups (a link, and a redirect to a name)
// hang, alive, on names that never answer or answer long after their
// bounds; a page at localhost and at a name the server answers are shown
// all the same, on the same resolver, while those eight still wait, and
// the view showing them sleeps on nothing but its own wake sources.
TEST(PageLookup, EightHungLookupsStarveNoLaterName) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  for (const char* tail : {"hung.test", "late.test"}) {
    SCOPED_TRACE(tail);
    test::NameServer dns(Rule);
    pagetest::TestResolver resolver(dns);
    Site site;
    page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
    limits.names = resolver.Names();
    page::PageView pictures(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                            pagetest::AmpleWorkerOptions());
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                        pagetest::AmpleWorkerOptions());
    // A redirect's target is looked up as the first hop's answer comes.
    test::ScriptedServer moves([&](const std::string&) {
      return test::Reply{test::HttpResponse(302, "", "Location: " + site.At(std::string("moved.") + tail) + "/\r\n")};
    });
    // Both views' workers run before the descriptors are counted.
    for (page::PageView* v : {&view, &pictures}) {
      v->Open(site.At("127.0.0.1") + "/first");
      TickUntilIdle(*v);
    }
    const int descriptors = Descriptors();

    pictures.Open(site.Pictures(0, 6, tail));
    TickUntilQueried(pictures, dns, 6);
    page::PageLoader link(limits), redirect(limits);
    link.Start({site.At(std::string("link.") + tail) + "/"});
    redirect.Start({"http://127.0.0.1:" + std::to_string(moves.Port()) + "/"});
    for (const auto start = Clock::now(); dns.Queries() < 8;) {
      link.Step();
      redirect.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_LT(Clock::now() - start, kGuard) << dns.Queries() << " queries seen";
    }
    ASSERT_EQ(limits.names->Running(), 8u);

    for (const char* host : {"localhost", "answers.test"}) {
      view.Open(site.At(host) + "/");
      TickUntilIdle(view);
      EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << host << ": " << view.Error();
    }
    EXPECT_EQ(dns.Queries("localhost"), 0);
    EXPECT_EQ(dns.Queries("answers.test"), 1);
    // The eight were waited for all along, and never answered.
    pictures.Tick();
    EXPECT_TRUE(pictures.Loading());
    EXPECT_FALSE(link.Step());
    EXPECT_FALSE(redirect.Step());
    EXPECT_EQ(limits.names->Running(), 8u);
    EXPECT_EQ(dns.Answered(), 1);
    EXPECT_EQ(ResolverThreads(), 1);

    // Left, they are cancelled and leave no descriptor.
    pictures.Stop();
    link.Stop();
    redirect.Stop();
    EXPECT_EQ(limits.names->Running(), 0u);
    ExpectCancelledAndDescriptorsBackTo(*limits.names, descriptors);
  }
}

// Pictures whose names never answer, or answer after 25 s, end at their
// own time bound, each with a line saying its host could not be looked up
// within it, the view woken for it by nothing but its wake sources. A page
// of them visited three times, then a page of sixteen pictures from names
// that answer at once: all sixteen come, none waiting on a lookup of the
// visits before.
TEST(PageLookup, PicturesOnHungNamesEndAtTheirBoundAndHoldNoLaterPicture) {
  test::NameServer dns(Rule);
  pagetest::TestResolver resolver(dns);
  Site site;
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.picture_seconds = 1;  // the default's ten, shortened
  limits.names = resolver.Names();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits,
                      pagetest::AmpleWorkerOptions());
  filetest::CaptureLog();
  const auto left_out = [&](const std::string& address, const std::string& host) {
    return filetest::LoggedContaining("a picture is left out: " + address + ": the host " + host +
                                      " could not be looked up within 1 s");
  };
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    filetest::Logged().clear();
    const auto opened = Clock::now();
    view.Open(site.Pictures(0, 8, "mixed.test"));
    TickUntilIdle(view);
    EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    for (int i = 0; i < 8; ++i)
      EXPECT_TRUE(left_out(site.PictureAddress(i, "mixed.test"), Site::PictureHost(i, "mixed.test"))) << i;
    EXPECT_EQ(limits.names->Running(), 0u);
    ExpectCancelledAndDescriptorsBackTo(*limits.names);
    std::printf("visit %d: the pictures ended %.2f s after the page was opened\n", visit,
                std::chrono::duration<double>(Clock::now() - opened).count());
    // The lookups were cancelled at the bound, so each visit asks again.
    EXPECT_EQ(dns.Queries("p1.late.test"), visit + 1);
  }

  filetest::Logged().clear();
  const size_t requests = site.Server().Requests().size();
  view.Open(site.Pictures(0, 16, "answers.test"));
  TickUntilIdle(view);
  EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_EQ(site.Server().Requests().size(), requests + 17) << "the page and its sixteen pictures";
  EXPECT_FALSE(filetest::LoggedContaining("a picture is left out")) << filetest::Logged().front().msg;
  EXPECT_EQ(ResolverThreads(), 1);
}

// The lookups of a name asked together share one query; the answer is kept
// a minute (a failure for its shorter time), and handed at once, waking
// the loop as an answer that came; a lookup of it made once its time has
// passed queries again.
TEST(PageLookup, LookupsOfANameShareOneQueryAndItsAnswerIsKeptAWhile) {
  test::NameServer dns(Rule);
  pagetest::TestResolver resolver(dns);
  const auto wait = [](page::HostLookup& lookup) {
    pollfd fd = {lookup.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, kSleepMs), 1);
    ASSERT_TRUE(lookup.Done());
  };
  const auto queried = [&](int queries) {
    for (const auto start = Clock::now(); dns.Queries() < queries;) {
      ASSERT_LT(Clock::now() - start, kGuard);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  const auto names = resolver.Names(page::kKeepSeconds, 0.05);
  {
    page::HostLookup first(names, "a.held.test");
    queried(1);
    page::HostLookup second(names, "a.held.test");
    page::HostLookup failing(names, "gone.b.held.test");
    page::HostLookup failing_too(names, "gone.b.held.test");
    queried(2);
    EXPECT_FALSE(first.Done());
    dns.LetGo();
    for (page::HostLookup* lookup : {&first, &second, &failing, &failing_too}) wait(*lookup);
    EXPECT_EQ(first.Address(), Loopback());
    EXPECT_EQ(second.Address(), Loopback());
    EXPECT_FALSE(failing.Address().Valid());
    EXPECT_FALSE(failing_too.Address().Valid());
  }
  EXPECT_EQ(dns.Queries("a.held.test"), 1);
  EXPECT_EQ(dns.Queries("gone.b.held.test"), 1);
  page::HostLookup kept(names, "a.held.test");
  EXPECT_TRUE(kept.Done()) << "answered from what is kept, at once";
  EXPECT_EQ(kept.Address(), Loopback());
  pollfd fd = {kept.Descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 1) << "the answer kept wakes the loop as one come";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  page::HostLookup failed_again(names, "gone.b.held.test");
  wait(failed_again);
  EXPECT_EQ(dns.Queries("gone.b.held.test"), 2) << "a failure was kept past its time";

  const auto briefly = resolver.Names(0.05, 0.05);
  for (int i = 0; i < 2; ++i) {
    page::HostLookup lookup(briefly, "d.test");
    wait(lookup);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(dns.Queries("d.test"), 2) << "an answer was kept past its time";
}

// A lookup is cancelled when its last asker goes, not before: a name
// asked by two runs while either waits. A hundred hung lookups alive at
// once run on the one resolver thread, and once dropped leave no
// descriptor behind.
TEST(PageLookup, ALookupIsCancelledWhenItsLastAskerGoes) {
  test::NameServer dns(Rule);
  pagetest::TestResolver resolver(dns);
  const auto names = resolver.Names();
  {  // the thread runs from here
    page::HostLookup start(names, "localhost");
    for (const auto begun = Clock::now(); !start.Done();) {
      ASSERT_LT(Clock::now() - begun, kGuard);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const int threads = Threads(), descriptors = Descriptors();
  const auto queried = [&](int queries) {
    for (const auto start = Clock::now(); dns.Queries() < queries;) {
      ASSERT_LT(Clock::now() - start, kGuard);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto first = std::make_unique<page::HostLookup>(names, "a.hung.test");
  auto second = std::make_unique<page::HostLookup>(names, "a.hung.test");
  queried(1);
  first.reset();
  EXPECT_EQ(names->Running(), 1u);
  second.reset();
  EXPECT_EQ(names->Running(), 0u);
  ExpectCancelledAndDescriptorsBackTo(*names, descriptors);

  std::vector<std::unique_ptr<page::HostLookup>> hung;
  for (int i = 0; i < 100; ++i) hung.push_back(std::make_unique<page::HostLookup>(names, "n" + std::to_string(i) + ".hung.test"));
  queried(101);
  EXPECT_EQ(names->Running(), 100u);
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(ResolverThreads(), 1);
  // Dropped in no particular order.
  for (size_t i = 0; i < hung.size(); i += 2) hung[i].reset();
  hung.clear();
  EXPECT_EQ(names->Running(), 0u);
  ExpectCancelledAndDescriptorsBackTo(*names, descriptors);
}

// resolv.conf as the system's resolver reads it: its search list and
// ndots (a short name queried with the search domain), its attempts (a
// silent server asked that many times, then the name does not resolve);
// and the hosts file (the test's own) before DNS, unless the lookups
// order says DNS alone; localhost is loopback even where the hosts file
// does not say so.
TEST(PageLookup, ResolvConfAndTheHostsFileAreHonoured) {
  test::NameServer dns([](const std::string& name) {
    if (name == "files.test") return test::AddressAnswer("127.0.0.2");
    return Rule(name);
  });
  const struct Case {
    const char* name;
    const char* options;
    const char* lookups;
    const char* hosts;
    const char* host;
    const char* answer;  // "" when it does not resolve
    const char* queried;
    int queries;
  } cases[] = {
      {"a short name takes the search domain", "search search.test\noptions ndots:1 timeout:30 attempts:1\n", "fb",
       "", "short", "127.0.0.1", "short.search.test", 1},
      {"ndots past the name's dots: the search domain first", "search search.test\noptions ndots:2\n", "fb", "",
       "short.x", "127.0.0.1", "short.x.search.test", 1},
      {"a silent server is tried as often as attempts says", "search search.test\noptions timeout:1 attempts:2\n", "fb",
       "", "q.hung.test", "", "q.hung.test", 2},
      {"localhost is the hosts file's", "search search.test\n", "fb", "127.0.0.1 localhost\n", "localhost",
       "127.0.0.1", "localhost", 0},
      {"localhost is loopback without the hosts file's word", "search search.test\n", "fb", "", "localhost",
       "127.0.0.1", "localhost", 0},
      {"the hosts file comes first", "search search.test\n", "fb", "127.0.0.3 files.test\n", "files.test",
       "127.0.0.3", "files.test", 0},
      {"in any case of its letters", "search search.test\n", "fb", "127.0.0.3 Files.Test\n", "FILES.test",
       "127.0.0.3", "files.test", 0},
      {"DNS alone", "search search.test\n", "b", "127.0.0.3 files.test\n", "files.test", "127.0.0.2", "files.test", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = dns.Queries(c.queried);
    pagetest::TestResolver resolver(dns, c.options, c.lookups);
    filetest::WriteFile(resolver.File("hosts"), c.hosts);
    const auto names = resolver.Names();
    page::HostLookup lookup(names, c.host);
    pollfd fd = {lookup.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, kSleepMs), 1);
    ASSERT_TRUE(lookup.Done());
    EXPECT_EQ(lookup.Address().Valid() ? lookup.Address().Text() : "", c.answer);
    EXPECT_EQ(dns.Queries(c.queried) - before, c.queries);
  }
}

// Waits for a lookup's answer, sleeping on its descriptor as the loop
// does: its address as text, "" when the name does not resolve. The time
// it took is added to `*ms`.
std::string AnswerOf(page::HostLookup& lookup, double* ms) {
  const auto start = Clock::now();
  pollfd fd = {lookup.Descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, kSleepMs), 1) << "no answer within " << kSleepMs << " ms";
  *ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  EXPECT_TRUE(lookup.Done());
  return lookup.Address().Valid() ? lookup.Address().Text() : "";
}

// No file in place of resolv.conf or the hosts file holds a lookup: a FIFO
// no one writes (which would hold an open() for good), a device that never
// ends, a folder. Each is said once, for all the lookups
// that read it, and taken as empty; localhost is answered at once without
// the name server, a name of the hosts file (when that file is sound) from
// it, and any other by the name server; the resolver's one thread is not
// held (no one is left opening the FIFO).
TEST(PageLookup, NoFileInPlaceOfResolvConfOrTheHostsFileHoldsALookup) {
  const pagetest::NotRegularFiles files;
  const std::string fifo = files.Fifo();
  test::NameServer dns([](const std::string& name) {
    if (name == "files.test") return test::AddressAnswer("127.0.0.2");
    return Rule(name);
  });
  for (const bool as_hosts : {false, true}) {
    for (const std::string& path : files.All()) {
      SCOPED_TRACE(path + (as_hosts ? " as the hosts file" : " as resolv.conf"));
      pagetest::TestResolver resolver(dns);
      filetest::WriteFile(resolver.File("hosts"), "127.0.0.1 localhost\n127.0.0.3 files.test\n");
      (as_hosts ? resolver.Servers().hosts : resolver.Servers().resolv_conf) = path;
      const int localhost_queries = dns.Queries("localhost"), answers_queries = dns.Queries("answers.test");
      double ms = 0;
      {
        const auto names = resolver.Names();
        page::HostLookup localhost(names, "localhost");
        EXPECT_EQ(AnswerOf(localhost, &ms), "127.0.0.1");
        page::HostLookup files(names, "files.test");
        EXPECT_EQ(AnswerOf(files, &ms), as_hosts ? "127.0.0.2" : "127.0.0.3");
        page::HostLookup answers(names, "answers.test");
        EXPECT_EQ(AnswerOf(answers, &ms), "127.0.0.1");
        EXPECT_EQ(ResolverThreads(), 1);
      }
      EXPECT_EQ(dns.Queries("localhost"), localhost_queries);
      EXPECT_EQ(dns.Queries("answers.test"), answers_queries + 1);
      const std::vector<std::string> said = resolver.Said();
      ASSERT_EQ(said.size(), 1u) << "said once for three lookups";
      EXPECT_EQ(said[0].rfind("resolver: " + path + ": expected ", 0), 0u) << said[0];
      EXPECT_TRUE(EndsWith(said[0], "; taken as empty\n")) << said[0];
      // A reader held in open() would let a writer open without waiting.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_LT(writer, 0) << "a thread is held opening the FIFO";
      if (writer >= 0) close(writer);
      EXPECT_EQ(ResolverThreads(), 0);
      std::printf("%s as %s: three lookups answered in %.1f ms\n", path.c_str(),
                  as_hosts ? "the hosts file" : "resolv.conf", ms);
    }
  }
}

// A hosts file as people keep one to block advertisers' names (300,000
// lines, 10 MB) answers every name in it without the name server: the
// user's own on its first and last lines, and the blocked ones as the file
// says, each judged as where it lies (a public page may load from none of
// them: the user's are private, 0.0.0.0 reaches this machine). Replaced, it is the new file that answers the next lookup.
TEST(PageLookup, AHostsFileOfHundredsOfThousandsOfLinesAnswersEachOfItsNames) {
  test::NameServer dns(Rule);
  pagetest::TestResolver resolver(dns);
  filetest::WriteFile(resolver.File("hosts"), pagetest::ManyHostsText());
  const auto names = resolver.Names(0, 0);  // every lookup asks the files
  const std::string blocked = pagetest::BlockedOfManyHosts(150000);
  const struct Case {
    std::string host;
    const char* answer;
    const char* judged;  // for a page from a public address
  } cases[] = {
      {pagetest::FirstOfManyHosts(), "10.1.0.1", "a page from a public address may not load from a private one"},
      {pagetest::LastOfManyHosts(), "10.1.0.2", "a page from a public address may not load from a private one"},
      {blocked, "0.0.0.0", "a page from a public address may not load from a loopback one"},
  };
  double ms = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    page::HostLookup lookup(names, c.host);
    EXPECT_EQ(AnswerOf(lookup, &ms), c.answer);
    page::AddressSpace space = page::AddressSpace::kPublic;
    EXPECT_EQ(page::JudgeAddress(lookup.Address(), c.host, page::AddressSpace::kPublic, page::SpaceOf, &space),
              c.judged);
    EXPECT_EQ(dns.Queries(c.host), 0);
  }
  std::printf("three lookups in a hosts file of %zu lines answered in %.1f ms\n", pagetest::kManyHostsLines, ms);

  filetest::WriteFile(resolver.File("hosts") + ".new", "10.1.0.9 " + blocked + "\n");
  ASSERT_EQ(rename((resolver.File("hosts") + ".new").c_str(), resolver.File("hosts").c_str()), 0);
  page::HostLookup replaced(names, blocked);
  EXPECT_EQ(AnswerOf(replaced, &ms), "10.1.0.9");
  page::HostLookup gone(names, pagetest::FirstOfManyHosts());
  EXPECT_EQ(AnswerOf(gone, &ms), "127.0.0.1") << "asked of the name server";
  EXPECT_EQ(resolver.Said(), std::vector<std::string>());
}

// A list of servers of the test seam (QM_NAME_SERVERS) that does not read
// (a trailing space, a typo, a name) is said once and not used: localhost
// and the hosts file's names are answered as ever, the server it would
// have named is never asked.
TEST(PageLookup, AServerListThatDoesNotReadIsSaidOnceAndNotUsed) {
  test::NameServer dns(Rule);
  const std::string good = dns.Address();
  const struct Case {
    std::string servers;
    std::string said;
  } cases[] = {
      {good + " ", "at byte " + std::to_string(good.size()) + ": expected ',' or the end, found \" \""},
      {"127.0.0.l" + good.substr(good.find(':')), "at byte 0: expected an IPv4 or IPv6 address, found"},
      {"localhost" + good.substr(good.find(':')), "at byte 0: expected an IPv4 or IPv6 address, found"},
      {good + ";\x1b[2J", "at byte " + std::to_string(good.size()) + ": expected ',' or the end, found \";\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.servers);
    pagetest::TestResolver resolver(dns);
    filetest::WriteFile(resolver.File("hosts"), "127.0.0.3 files.test\n");
    resolver.Servers().servers = c.servers;
    const auto names = resolver.Names();
    double ms = 0;
    page::HostLookup localhost(names, "localhost");
    EXPECT_EQ(AnswerOf(localhost, &ms), "127.0.0.1");
    page::HostLookup files(names, "files.test");
    EXPECT_EQ(AnswerOf(files, &ms), "127.0.0.3");
    const std::vector<std::string> said = resolver.Said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("(QM_NAME_SERVERS)"), std::string::npos) << said[0];
    EXPECT_EQ(said[0].find('\x1b'), std::string::npos) << "a byte from outside was not escaped";
  }
  EXPECT_EQ(dns.Queries(), 0);
}

// A process that can make no thread (a user's process limit, a cgroup's
// pids.max): a page by name ends in words at once and no name server is
// asked; an address written as one needs no lookup and still loads.
TEST(PageLookup, WithNoThreadForTheResolverAPageEndsInWords) {
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, "x")}; });
  test::NameServer dns(Rule);
  pagetest::TestResolver resolver(dns);
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.names = resolver.Names();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits);
  std::string why;
  ASSERT_TRUE(test::RefuseNewThreads(&why)) << why;

  view.Open("http://a.name.test/page");
  TickUntilIdle(view);
  EXPECT_EQ(view.State(), page::PageView::Shown::kError);
  EXPECT_EQ(view.Error(), "http://a.name.test/page: the host a.name.test could not be looked up now");
  EXPECT_EQ(dns.Queries(), 0);

  page::PageLoader loader(limits);
  loader.Start({"http://127.0.0.1:" + std::to_string(site.Port()) + "/"});
  for (const auto start = Clock::now(); !loader.Step();) {
    ASSERT_LT(Clock::now() - start, kGuard);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(loader.Results().front().ok) << loader.Results().front().error;
}

}  // namespace
