// Name lookups against name servers that never answer and a process that
// can make no thread: the view's pages are opened and left from this
// thread, which stands for the frame loop. A resolver of the test's own
// notes each thread it runs on; run on this one, it returns at once, so a
// lookup made on the loop fails the case instead of hanging it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

// A name server that answers nothing until it is let go (at the latest when
// it is dropped). It counts the lookups that reached it and those made on
// the loop's thread.
class SilentResolver {
 public:
  SilentResolver() : m_state(std::make_shared<State>()) {}
  ~SilentResolver() { LetGo(); }
  page::ResolveHost Function() const {
    return [state = m_state, loop = std::this_thread::get_id()](const std::string&, unsigned) {
      ++state->reached;
      if (std::this_thread::get_id() == loop) {
        ++state->on_the_loop;
        return port::NetAddress();
      }
      std::unique_lock<std::mutex> hold(state->lock);
      state->let_go.wait(hold, [&] { return state->free; });
      return port::NetAddress();
    };
  }
  void LetGo() {
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      m_state->free = true;
    }
    m_state->let_go.notify_all();
  }
  int Reached() const { return m_state->reached; }
  int OnTheLoop() const { return m_state->on_the_loop; }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable let_go;
    bool free = false;
    std::atomic<int> reached{0}, on_the_loop{0};
  };
  std::shared_ptr<State> m_state;
};

// Ticks the view as the frame loop does until it loads no more (a
// generous bound ends a hung case).
void TickUntilIdle(page::PageView& view) {
  const auto start = std::chrono::steady_clock::now();
  while (view.Loading()) {
    view.Tick();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    pagetest::WaitForWork(view);
  }
}

// One address fetched by a loader of its own, stepped as the view steps it.
page::Fetched Fetch(const page::LoaderLimits& limits, const std::string& address) {
  page::PageLoader loader(limits);
  loader.Start({address});
  const auto start = std::chrono::steady_clock::now();
  while (!loader.Step()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
      ADD_FAILURE() << "no end to the load";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return loader.Results().front();
}

// 50 pages opened and left while the name server never answers: the lookup
// threads stop at their number, the pages left hold no descriptor, and
// lookups still queued are never made. The last page ends at its deadline;
// once the name server is let go, the next name is looked up as usual.
TEST(PageLookup, PagesLeftWhileTheNameServerNeverAnswersHoldFewThreadsAndNoDescriptors) {
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, "x")}; });
  SilentResolver silent;
  page::LoaderLimits limits;
  limits.seconds = 2;
  limits.resolve = silent.Function();
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits);
  // A page refused at once lays out the view's own text, opening the faces
  // it keeps: what is counted from here is the lookups'.
  view.Open("http://127.0.0.1:25/");
  TickUntilIdle(view);
  const int threads = Threads(), descriptors = Descriptors();
  int most_threads = threads, most_descriptors = descriptors;
  std::chrono::steady_clock::duration longest{};  // a figure, no verdict
  for (int i = 0; i < 50; ++i) {
    const auto opened = std::chrono::steady_clock::now();
    view.Open("http://page" + std::to_string(i) + ".silent.test/");
    for (int tick = 0; tick < 3; ++tick) view.Tick();
    longest = std::max(longest, std::chrono::steady_clock::now() - opened);
    most_threads = std::max(most_threads, Threads());
    most_descriptors = std::max(most_descriptors, Descriptors());
  }
  const double longest_ms = std::chrono::duration<double, std::milli>(longest).count();
  std::printf("50 pages: threads %d, at most %d; descriptors %d, at most %d; longest open and 3 ticks %.1f ms\n",
              threads, most_threads, descriptors, most_descriptors, longest_ms);
  EXPECT_LE(most_threads, threads + page::kLookupThreads);
  EXPECT_LE(most_descriptors, descriptors + 1) << "the page shown has one; those left have none";
  EXPECT_LE(silent.Reached(), page::kLookupThreads) << "lookups of pages left before their turn were made";
  TickUntilIdle(view);
  EXPECT_EQ(view.Error(), "http://page49.silent.test/: no answer within 2 s");
  EXPECT_EQ(Descriptors(), descriptors);

  silent.LetGo();
  page::LoaderLimits answering = pagetest::AmpleLoaderLimits();
  answering.resolve = [](const std::string&, unsigned) { return port::NetAddress::FromIpv4(htonl(INADDR_LOOPBACK)); };
  const page::Fetched named = Fetch(answering, "http://a.name.test:" + std::to_string(site.Port()) + "/");
  EXPECT_TRUE(named.ok) << named.error;
  EXPECT_LE(Threads(), threads + page::kLookupThreads);
  // The pages left before their turn came were taken out of the queue: the
  // threads let go found none of them before the last name.
  EXPECT_LE(silent.Reached(), page::kLookupThreads);
  EXPECT_EQ(silent.OnTheLoop(), 0);
}

// A process that can make no thread (a user's process limit, a cgroup's
// pids.max): the page ends in words at once and no name is looked up on
// the loop; an address written as one needs no lookup and still loads.
TEST(PageLookup, WithNoThreadForItsLookupAPageEndsInWords) {
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, "x")}; });
  SilentResolver silent;
  page::LoaderLimits limits = pagetest::AmpleLoaderLimits();
  limits.resolve = silent.Function();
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
