// End to end: the threaded manager fetches files from a real nginx that the
// fixture runs unprivileged on a loopback port from a throw-away config.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "framework/core/http/http.manager.h"
#include "framework/core/http/url.h"
#include "framework/core/system/date.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/core/test/scripted.server.h"

namespace {

// Each test drives an HttpManager against a private nginx. SetUp creates the peer and reads its
// port but does not start the server, so a test first writes its files into the document directory
// and then calls Start. Requests obtained from the manager are polled until their state is final,
// checked, and handed back with Release before Shutdown.
struct Nginx : testing::Test {
  void SetUp() override {
    core::Timer::Initialize();
    peer = std::make_unique<test::NginxPeer>();
    port = peer->port();
  }
  std::string www(const std::string& name) const { return peer->www() + "/" + name; }

  std::unique_ptr<test::NginxPeer> peer;
  unsigned port = 0;
};

TEST_F(Nginx, ThreadedManagerFetchesFilesByteIdentical) {
  const int kFiles = 300;
  std::vector<std::string> contents(kFiles);
  std::mt19937 random(7);
  for (int i = 0; i < kFiles; ++i) {
    // Every tenth file may come out empty, since its size is 0 to 19999. The others get one byte
    // more, so they hold 1 to 20000. The fixed seed repeats the same sizes and bytes on each run.
    contents[i].resize(random() % 20000 + (i % 10 == 0 ? 0 : 1));
    for (char& c : contents[i]) c = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before nginx starts.
    std::ofstream(www("f" + std::to_string(i)), std::ios::binary) << contents[i];
  }
  ASSERT_TRUE(peer->Start()) << "nginx did not start";
  http::HttpManager manager;
  core::EventSync finished;
  manager.finish_event = &finished;
  manager.keepalive_max = 50;
  manager.Initialize(0, 4, 16, 0xFFFFFFFFu);
  std::string base = "127.0.0.1:" + std::to_string(port) + "/f";
  std::vector<http::Request*> inFlight;
  std::vector<int> ids;
  int next = 0, done = 0;
  // The round limit turns a stalled transfer into a failed count below instead of an endless loop.
  for (int round = 0; round < 100000 && done < kFiles; ++round) {
    http::Request* r = nullptr;
    // Queue until the manager refuses. The file number advances only after kQueued, so a refused
    // file is tried again in the next round.
    while (next < kFiles && manager.Get(r, (base + std::to_string(next)).c_str(), 5, nullptr, nullptr, nullptr,
                                        http::no_range, core::Date::invalid) == http::HttpManager::kQueued) {
      inFlight.push_back(r);
      ids.push_back(next++);
    }
    finished.WaitMSec(20);
    // States are scanned after each wait, so one pass can collect several finished requests. The
    // index stays put after an erase because the next request has moved into that slot.
    for (size_t i = 0; i < inFlight.size();) {
      if (!http::IsFinal(inFlight[i]->GetState())) {
        ++i;
        continue;
      }
      http::Request* f = inFlight[i];
      EXPECT_EQ(f->GetState(), http::kComplete) << ids[i];
      EXPECT_EQ(f->status, 200) << ids[i];
      // A null buffer counts as an empty body, which matches a file of size 0. The bytes are
      // copied out before Release, after which the request is not touched.
      std::string body = f->buffer ? std::string(f->buffer->begin(), f->buffer->end()) : "";
      // Comparing inside EXPECT_TRUE keeps up to 20000 binary bytes out of the failure message.
      EXPECT_TRUE(body == contents[ids[i]]) << "file " << ids[i] << " differs";
      manager.Release(f);
      inFlight.erase(inFlight.begin() + i);
      // Both vectors are erased at the same index, so ids[i] stays the file number of inFlight[i].
      ids.erase(ids.begin() + i);
      ++done;
    }
  }
  EXPECT_EQ(done, kFiles);
  manager.Shutdown();
}

// Queues one request and polls it with up to 5000 sleeps of 1 ms. It returns null if the request
// was not queued, and may return one that is not final yet, so callers check the state. The caller
// must Release the result.
http::Request* FetchOne(http::HttpManager& m, const std::string& url, core::Date date) {
  http::Request* r = nullptr;
  if (m.Get(r, url.c_str(), 5, nullptr, nullptr, nullptr, http::no_range, date) != http::HttpManager::kQueued)
    return nullptr;
  for (int i = 0; i < 5000 && !http::IsFinal(r->GetState()); ++i) core::Thread::Sleep(1);
  return r;
}

TEST_F(Nginx, IfModifiedSinceGives304AndMissingFile404) {
  std::ofstream(www("tile"), std::ios::binary) << "tile bytes";
  ASSERT_TRUE(peer->Start()) << "nginx did not start";
  http::HttpManager manager;
  manager.Initialize(0, 4, 4, 0xFFFFFFFFu);
  std::string base = "127.0.0.1:" + std::to_string(port);
  http::Request* r = FetchOne(manager, base + "/tile", core::Date::invalid);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetState(), http::kComplete);
  std::string modified = r->GetHeaderField("Last-Modified");
  manager.Release(r);

  struct stat st;
  ASSERT_EQ(stat(www("tile").c_str(), &st), 0);
  core::Date date = core::Date::FromFileTime(static_cast<uint64_t>(st.st_mtime));
  // GetHttpTimeString prints the stored weekday and does not work it out, so it has to be set
  // before the comparison.
  core::Date::SetDayOfWeek(date);
  EXPECT_EQ(modified, http::GetHttpTimeString(date));  // the same text the server writes
  r = FetchOne(manager, base + "/tile", date);
  ASSERT_NE(r, nullptr);
  // The date sent is the file's own modification time, so the file is not newer. A 304 ends as
  // kComplete, while the 404 below ends as kFailed with its status still readable.
  EXPECT_EQ(r->status, 304);
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);

  r = FetchOne(manager, base + "/missing", core::Date::invalid);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->GetState(), http::kFailed);
  manager.Release(r);
  manager.Shutdown();
}

}  // namespace
