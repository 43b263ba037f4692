// A tile path that keeps failing, against nginx answering 500, on the
// settable clock: each failure is a Failed request with its warning, the
// path then backs off (1, 2, 4 ... s: Cancelled without asking), and after
// 8 failures it is given up: Failed at once, never asked again, no hang,
// until the user's Restart lets it retry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framework/core/system/clock.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TileResult;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class GiveUp : public NginxTileTest {
 protected:
  // One request for the node; pumped to its Complete.
  unsigned Load(base::Node* node) {
    const int id = next++;
    s->LoadImagery(node, 0, false, Processor(id), false);
    EXPECT_TRUE(PumpUntilComplete(s, next, 20));
    EXPECT_EQ(SeenOf(id).complete, 1);
    return SeenOf(id).result;
  }
  size_t Asked() { return Count(nginx->AccessLog(), "GET /quillmoor/" + path + " HTTP/1.1|-|500"); }
  // nginx logs a request once it has sent the answer, so the answer can be
  // seen first: the requests asked once `n` are logged, waiting (up to
  // 10 s) for that many.
  size_t AskedOnLogged(size_t n) {
    for (int i = 0; i < 1000 && Asked() < n; ++i) usleep(10000);
    return Asked();
  }
  size_t Warned() {
    size_t n = 0;
    for (const filetest::LogLine& l : filetest::Logged())
      n += l.src == "localserver" && l.msg.find("failed! (Error #500)") != std::string::npos &&
           l.msg.find("uid='" + std::to_string(uid) + "'") != std::string::npos;
    return n;
  }
  int next = 0;
  std::string path;
  uint64_t uid = 0;
};

TEST_F(GiveUp, PathIsGivenUpAfterEightFailuresAndRetriedAfterRestart) {
  Begin("location /quillmoor/ { return 500; }",
        {{"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}});
  base::Node* node = tree.Level(3)[5];
  uid = node->m_id;
  path = base::Node::compute_path("m1,m2", base::Eif::kJpeg, uid, 3) + ".eif";
  for (unsigned failure = 1; failure <= 8; ++failure) {
    SCOPED_TRACE(failure);
    EXPECT_EQ(Load(node), unsigned(TileResult::Failed));
    EXPECT_EQ(AskedOnLogged(failure), failure);
    EXPECT_EQ(Warned(), failure);
    if (failure == 8) break;
    // Backing off: cancelled without a request; after the wait it is asked again.
    EXPECT_EQ(Load(node), unsigned(TileResult::Cancelled));
    EXPECT_EQ(Asked(), failure);
    core::Clock::Advance((1ull << (failure - 1)) * 1000000ull + 1);
  }
  // Given up: Failed at once, however long one waits, and nothing is asked
  // (no warning either: nothing failed again).
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Load(node), unsigned(TileResult::Failed));
    core::Clock::Advance(86400ull * 1000000ull);
  }
  EXPECT_EQ(Asked(), 8u);
  EXPECT_EQ(Warned(), 8u);
  EXPECT_EQ(tree.root.m_refcount, 0u);
  EXPECT_FALSE(filetest::Exists(CacheFolder() + "/" + path));

  s->Restart();
  EXPECT_EQ(Load(node), unsigned(TileResult::Failed));
  EXPECT_EQ(AskedOnLogged(9), 9u);
}

}  // namespace
