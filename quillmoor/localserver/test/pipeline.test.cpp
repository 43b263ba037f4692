// The pipeline with every step inline on the main thread ("load_priority",
// "post_priority" and "net_priority" "none"): deterministic, pumped by hand.
#include <gtest/gtest.h>

#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

const std::map<std::string, std::string> kInline = {
    {"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}, {"network_disable", "true"}};

class InlinePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTallies();
    s = MakeServer(kInline);
  }
  void TearDown() override { Destroy(s); }
  server::LocalServer* s = nullptr;
};

TEST_F(InlinePipeline, EveryRequestIsPostProcessedAndFinishedOnce) {
  for (int i = 0; i < 300; ++i) TestRequest::Launch(i, i % 3 != 0);
  ASSERT_TRUE(PumpUntilDone(s, 300, 10));
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TallyOf(i).finished, 1);
    EXPECT_EQ(TallyOf(i).terminated, 0);
    EXPECT_EQ(TallyOf(i).post, i % 3 != 0 ? 1 : 0);
    EXPECT_EQ(TallyOf(i).completed, i % 3 != 0 ? 1 : 0);
  }
  EXPECT_EQ(s->GetIncomingCount() + s->GetOutgoingCount() + s->GetRequestCount() + s->GetPostProcessCount(), 0u);
}

// 70 requests in one frame: 64 in the ring, 6 waiting in its overflow, which
// only the next main step counts and moves; the order is kept.
TEST_F(InlinePipeline, OverflowIsCountedByTheNextStepAndKeepsOrder) {
  for (int i = 0; i < 70; ++i) TestRequest::Launch(i, false);
  EXPECT_EQ(s->GetIncomingCount(), 64u);
  Pump(s);  // the loading step took the 64; the 6 wait in the overflow
  EXPECT_EQ(s->GetIncomingCount(), 6u);
  Pump(s);
  ASSERT_TRUE(PumpUntilDone(s, 70, 5));
  std::vector<int> order = UpdateOrder();
  ASSERT_EQ(order.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(order[i], i);
}

// A new batch cancels the requests already active; one that came in the
// same batch as the newcomer is not marked.
TEST_F(InlinePipeline, NewBatchCancelsOlderActiveRequests) {
  s->SetPause(true);  // keep A and B active
  TestRequest* a = mem::pool_new<TestRequest>(0, false);
  TestRequest* b = mem::pool_new<TestRequest>(1, false);
  a->Start();
  b->Start();
  Pump(s);
  TestRequest* c = mem::pool_new<TestRequest>(2, false);
  TestRequest* d = mem::pool_new<TestRequest>(3, false);
  c->Start();
  d->Start();
  Pump(s);
  EXPECT_TRUE(a->cancel());
  EXPECT_TRUE(b->cancel());
  EXPECT_FALSE(c->cancel());
  EXPECT_FALSE(d->cancel());
  EXPECT_EQ(TallyOf(0).updated, 0);  // paused: no request advances
  s->SetPause(false);
  ASSERT_TRUE(PumpUntilDone(s, 4, 5));
}

// A pause that begins while requests wait for post-processing: the inline
// step returns (it used to sleep until the pause ended, which could never
// happen on this thread); the waiting requests finish after the pause.
TEST_F(InlinePipeline, PauseDuringPostProcessingReturnsAndResumes) {
  g_pause_in_post = true;
  for (int i = 0; i < 5; ++i) TestRequest::Launch(i, true);
  Pump(s);
  int done = 0;
  for (int i = 0; i < 5; ++i) done += TallyOf(i).post;
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(s->IsPaused());
  g_pause_in_post = false;
  s->SetPause(false);
  ASSERT_TRUE(PumpUntilDone(s, 5, 5));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TallyOf(i).post, 1);
}

// Shutdown terminates what is still queued or active, and finishes nothing.
TEST_F(InlinePipeline, ShutdownTerminatesQueuedAndActiveRequests) {
  s->SetPause(true);
  for (int i = 0; i < 80; ++i) TestRequest::Launch(i, i % 2 == 0);
  Pump(s);  // 64 active, 16 in the incoming ring
  s->Shutdown();
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(TallyOf(i).terminated, 1) << i;
    EXPECT_EQ(TallyOf(i).finished + TallyOf(i).completed, 0) << i;
  }
  s->Shutdown();  // a second Shutdown does nothing
  s->Initialize();
}

// Like a file request: a shutdown terminates it, and it queues a fresh copy
// of itself that the next start runs.
class Restarting : public TestRequest {
 public:
  using TestRequest::TestRequest;
  void Terminate() override {
    TestRequest::Terminate();
    server::g_local_server->m_restart_list.push_back(mem::pool_new<TestRequest>(m_id + 10, true));
  }
};

TEST_F(InlinePipeline, RestartTerminatesAndStartsTheCopiesLastFirst) {
  s->SetPause(true);
  for (int i = 0; i < 3; ++i) mem::pool_new<Restarting>(i, true)->Start();
  Pump(s);
  s->Restart();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TallyOf(i).terminated, 1);
    EXPECT_EQ(TallyOf(i).completed, 0);
    EXPECT_EQ(TallyOf(i + 10).started, 1);
  }
  EXPECT_TRUE(s->m_restart_list.empty());
  ASSERT_TRUE(PumpUntilDone(s, 3, 5));
  for (int i = 10; i < 13; ++i) {
    for (int n = 0; n < 100 && TallyOf(i).finished == 0; ++n) Pump(s);
    EXPECT_EQ(TallyOf(i).finished, 1);
  }
  EXPECT_EQ(UpdateOrder(), (std::vector<int>{12, 11, 10}));
}

}  // namespace

TEST(PostProcessQueue, ServesHighestPriorityLatestFirst) {
  TestRequest x(0, true, "", 5), one(1, true, "", 1), y(2, true, "", 5), none(3, false);
  server::PostProcessQueue q;
  q.Push(&x);
  q.Push(&one);
  q.Push(&y);
  q.Push(&none);
  EXPECT_EQ(q.Pop(), &y);
  EXPECT_EQ(q.Pop(), &x);
  EXPECT_EQ(q.Pop(), &one);
  EXPECT_EQ(q.Pop(), &none);
  EXPECT_EQ(q.Pop(), nullptr);
  for (TestRequest* r : {&x, &one, &y}) r->DestroyProcessor();
}

TEST(PostProcessQueue, WithdrawnProcessorIsDroppedAndMarked) {
  TestRequest kept(0, true, "", 1), withdrawn(1, true, "", 9);
  kept.set_post_pending(true);
  withdrawn.set_post_pending(true);
  server::PostProcessQueue q;
  q.Push(&kept);
  q.Push(&withdrawn);
  withdrawn.m_processor->Mark(IPostProcessor::kWithdrawn);
  EXPECT_TRUE(q.RemoveCancelled());
  EXPECT_FALSE(q.RemoveCancelled());
  EXPECT_TRUE(withdrawn.m_processor->Has(IPostProcessor::kSkipped));
  EXPECT_FALSE(withdrawn.post_pending());
  EXPECT_FALSE(kept.m_processor->Has(IPostProcessor::kSkipped));
  EXPECT_TRUE(kept.post_pending());
  EXPECT_EQ(q.Pop(), &kept);
  EXPECT_EQ(q.Pop(), nullptr);
  kept.DestroyProcessor();
  withdrawn.DestroyProcessor();
}

TEST(NeverCancel, KeyStopsBatchCancellation) {
  ResetTallies();
  server::LocalServer* s = MakeServer({{"load_priority", "none"},
                                       {"post_priority", "none"},
                                       {"network_disable", "true"},
                                       {"local_server_never_cancel", "true"}});
  s->SetPause(true);
  TestRequest* a = mem::pool_new<TestRequest>(0, false);
  a->Start();
  Pump(s);
  TestRequest::Launch(1, false);
  Pump(s);
  EXPECT_FALSE(a->cancel());
  s->SetPause(false);
  EXPECT_TRUE(PumpUntilDone(s, 2, 5));
  Destroy(s);
}
