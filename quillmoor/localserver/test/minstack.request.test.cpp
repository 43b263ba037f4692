// The minimal-stack request on the inline pipeline: the three stack ids the
// coverage map gives, a request superseded before post-processing, and one
// still pending at a shutdown; the node is unpinned every time.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

// With no thread for loading, post-processing or HTTP, the pipeline moves on inside Pump, on the
// test's own thread, so a test can stop a request at a chosen stage.
const std::map<std::string, std::string> kInline = {
    {"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}, {"network_disable", "true"}};

// Lives in the test and is filled through a pointer, since the processor itself is handed over
// with the request.
struct Outcome {
  int post = 0, complete = 0;
  unsigned count = 0, result = 0;
  uint32_t ids[3] = {0, 0, 0};
  bool skipped = false;
};

class StackProcessor : public IPostProcessor {
 public:
  explicit StackProcessor(Outcome* out) : m_out(out) {}
  void PostProcess(const void* data, unsigned count) override {
    ++m_out->post;
    m_out->count = count;
    // Copies 12 bytes whatever count says, so data must hold at least three 32-bit ids.
    std::memcpy(m_out->ids, data, sizeof(m_out->ids));
  }
  void Complete(unsigned result) override {
    ++m_out->complete;
    m_out->result = result;
    m_out->skipped = Has(kSkipped);
  }
  Outcome* m_out;
};

class MinStack : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    ASSERT_TRUE(covertest::MakeFixtures(dir.path()));
    ResetTallies();
    s = MakeServer(kInline);
    ASSERT_TRUE(s->GetClientmap().Load(dir / "cover"));
    node.m_id = covertest::TileAt(19, 19, 25);  // across the fine map's edge
    node.m_level = 3;
  }
  // Runs before the members are destroyed, so node and dir still exist while the server goes down.
  void TearDown() override { Destroy(s); }

  // Goes from the names to a stack id to the stack, makes that one active and reads it back as the
  // info Load takes. The cover must be loaded first.
  base::StackInfo Listed(const char* names) {
    base::ImageMap& map = s->GetClientmap();
    map.SetActiveStack(0, base::ImgStack(map.GetStack(map.GetStringStack(names))));
    return map.GetCurrentStack(0, 0);
  }
  void Load(const base::StackInfo& info, Outcome* out) {
    s->LoadMinimalStack(&node, info, false, mem::make<StackProcessor>(out));
  }
  // Stops at the first Complete; the frame limit turns a lost request into a failed test instead
  // of a hang.
  bool PumpUntil(const Outcome& out, int frames = 50) {
    for (int i = 0; i < frames && out.complete == 0; ++i) Pump(s);
    return out.complete != 0;
  }

  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  base::Node node;
};

TEST_F(MinStack, HandsTheThreeStackIdsOverAndUnpinsTheNode) {
  const base::StackInfo info = Listed("fine,coarse,world");
  Outcome out;
  Load(info, &out);
  EXPECT_EQ(node.m_refcount, 1u);  // pinned while it runs
  ASSERT_TRUE(PumpUntil(out));
  base::ImageMap& map = s->GetClientmap();
  EXPECT_EQ(out.post, 1);
  EXPECT_EQ(out.count, 3u);  // values, not bytes
  EXPECT_EQ(map.GetStackString(out.ids[0]), "fine,coarse");  // world lies wholly behind them
  uint32_t potential = 0, own = 0;
  // Asks the map directly about the same node: the ids handed over must be the minimal, potential
  // and own stack, in that order.
  EXPECT_EQ(map.GetMinimalStack(info, node.m_id, node.m_level, &potential, &own), out.ids[0]);
  EXPECT_EQ(out.ids[1], potential);
  EXPECT_EQ(out.ids[2], own);
  EXPECT_EQ(map.GetStackString(potential), "fine,coarse,world");
  EXPECT_EQ(out.complete, 1);
  EXPECT_EQ(out.result, 3u);
  EXPECT_FALSE(out.skipped);
  EXPECT_EQ(node.m_refcount, 0u);
}

TEST_F(MinStack, SupersededBeforePostProcessingCompletesSkipped) {
  const base::StackInfo info = Listed("fine,coarse,world");
  Outcome out;
  s->SetPause(true);  // the request waits among the active ones
  Load(info, &out);
  // Makes the request active before the newcomer arrives; two that come in with the same batch do
  // not mark each other.
  Pump(s);
  TestRequest::Launch(0, false);  // a newer batch marks it
  Pump(s);
  s->SetPause(false);
  ASSERT_TRUE(PumpUntil(out));
  EXPECT_EQ(out.post, 0);
  // A request that ran also ends with 3, so only the post count and the skipped mark tell the two
  // apart.
  EXPECT_EQ(out.result, 3u);
  EXPECT_TRUE(out.skipped);
  EXPECT_EQ(node.m_refcount, 0u);
  ASSERT_TRUE(PumpUntilDone(s, 1, 5));
}

TEST_F(MinStack, PendingAtShutdownCompletesCancelledAndIsNotRestarted) {
  const base::StackInfo info = Listed("fine,world");
  Outcome out;
  s->SetPause(true);
  Load(info, &out);
  Pump(s);
  s->Shutdown();
  EXPECT_EQ(out.complete, 1);
  EXPECT_EQ(out.result, 2u);
  EXPECT_EQ(out.post, 0);
  EXPECT_EQ(node.m_refcount, 0u);
  s->Initialize();
  // Gives a restarted copy frames to run in; complete staying at 1 and both counts at 0 show there
  // is none.
  for (int i = 0; i < 5; ++i) Pump(s);
  EXPECT_EQ(out.complete, 1);
  EXPECT_EQ(out.post, 0);
  EXPECT_EQ(s->GetRequestCount() + s->GetIncomingCount(), 0u);
}

}  // namespace
