// The pipeline on its threads: the four execution modes, transfers while the
// HTTP client has no thread of its own, and restarts with requests in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/core/http/request.h"
#include "framework/core/test/scripted.server.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

test::Reply Hello(const std::string&) { return {test::HttpResponse(200, "hello"), true, false}; }

struct Mode {
  const char* load;
  const char* post;
  const char* net;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.load << "/" << m.post << "/" << m.net; }

class Modes : public ::testing::TestWithParam<Mode> {};

// Every request, half of them over HTTP, most with post-processing, ends
// exactly once, in every mode.
TEST_P(Modes, EveryRequestCompletesExactlyOnce) {
  ResetTallies();
  test::ScriptedServer peer(Hello);
  std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/tile";
  server::LocalServer* s = MakeServer(
      {{"load_priority", GetParam().load}, {"post_priority", GetParam().post}, {"net_priority", GetParam().net}});
  EXPECT_EQ(s->m_load_thread != nullptr, std::string(GetParam().load) != "none");
  const int n = 200;
  for (int i = 0; i < n; ++i) {
    TestRequest::Launch(i, i % 4 != 0, i % 2 ? url : std::string(), i % 7);
    if (i % 10 == 0) Pump(s);
  }
  ASSERT_TRUE(PumpUntilDone(s, n, 60));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TallyOf(i).finished, 1);
    EXPECT_EQ(TallyOf(i).terminated, 0);
    EXPECT_EQ(TallyOf(i).post, i % 4 != 0 ? 1 : 0);
    if (i % 2) {
      EXPECT_EQ(TallyOf(i).http_state, unsigned(http::kComplete));
    }
  }
  Destroy(s);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Modes,
                         ::testing::Values(Mode{"normal", "normal", ""}, Mode{"normal", "none", ""},
                                           Mode{"none", "normal", ""}, Mode{"none", "none", ""},
                                           Mode{"normal", "normal", "none"}, Mode{"none", "none", "none"}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           auto name = [](const char* p) { return std::string(*p ? p : "default"); };
                           return "load_" + name(info.param.load) + "_post_" + name(info.param.post) + "_net_" +
                                  name(info.param.net);
                         });

// With "net_priority" "none" only the loading step moves transfers on. A lone
// transfer must still finish although no other request wakes that thread.
TEST(HttpWithoutThread, LoneTransferDoesNotStall) {
  ResetTallies();
  test::ScriptedServer peer(Hello);
  server::LocalServer* s =
      MakeServer({{"net_priority", "none"}, {"load_priority", "normal"}, {"post_priority", "none"}});
  TestRequest::Launch(0, true, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/lone");
  ASSERT_TRUE(PumpUntilDone(s, 1, 3));
  EXPECT_EQ(TallyOf(0).http_state, unsigned(http::kComplete));
  Destroy(s);
}

// A request the loading thread finished but the main step has not collected
// is terminated by a Shutdown, not finished.
TEST(ThreadedShutdown, FinishedButUncollectedRequestIsTerminated) {
  ResetTallies();
  server::LocalServer* s = MakeServer({{"network_disable", "true"}});
  TestRequest::Launch(0, false);
  for (int i = 0; i < 3000 && s->GetOutgoingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(s->GetOutgoingCount(), 1u);
  s->Shutdown();
  EXPECT_EQ(TallyOf(0).terminated, 1);
  EXPECT_EQ(TallyOf(0).finished, 0);
  Destroy(s);
}

// 50 restarts with transfers and post-processing in flight: every request
// ends exactly once (finished or terminated), none is freed twice.
TEST(Restart, FiftyRestartsUnderLoadLoseNothing) {
  ResetTallies();
  test::ScriptedServer peer(Hello);
  std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/r";
  server::LocalServer* s = MakeServer({});
  int id = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 30; ++i, ++id) TestRequest::Launch(id, i % 3 != 0, i % 2 ? url : std::string(), i % 5);
    for (int p = 0; p < round % 4; ++p) {
      Pump(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s->Restart();
    EXPECT_TRUE(s->IsInitialized());
  }
  ASSERT_TRUE(PumpUntilDone(s, id, 30));
  int terminated = 0;
  for (int i = 0; i < id; ++i) {
    ASSERT_EQ(TallyOf(i).finished + TallyOf(i).terminated, 1) << i;
    ASSERT_LE(TallyOf(i).post, 1) << i;
    terminated += TallyOf(i).terminated;
  }
  EXPECT_GT(terminated, 0);
  Destroy(s);
}

}  // namespace

namespace {

// The status of a connection is read from a copy the HTTP client publishes,
// while its thread works on (and recycles) the request itself.
TEST(ConnectionStatus, ShowsStateHostAndPathOfALiveTransfer) {
  ResetTallies();
  // The peer answers once the status was seen (or after 10 s), so the
  // transfer stays live however long a busy machine keeps this thread away.
  std::atomic<bool> looked{false};
  test::ScriptedServer peer([&looked](const std::string&) {
    for (int i = 0; i < 1000 && !looked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::Reply{test::HttpResponse(200, "hello"), true, false};
  });
  server::LocalServer* s = MakeServer({});
  TestRequest::Launch(0, false, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/slow");
  std::string want = " 127.0.0.1:" + std::to_string(peer.Port()) + "/slow";
  std::string seen;
  for (int i = 0; i < 2000 && seen.find(want) == std::string::npos; ++i) {
    Pump(s);
    for (unsigned c = 0; c < s->GetNumConnections(); ++c) {
      std::string text = s->GetConnectionString(c);
      if (text.find(want) != std::string::npos) seen = text;
      EXPECT_GE(s->GetConnectionStatus(c), 0.0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  looked = true;
  EXPECT_TRUE(seen == "Connecting..." + want || seen == "Connected..." + want || seen == "Transferring..." + want)
      << seen;
  ASSERT_TRUE(PumpUntilDone(s, 1, 10));
  Destroy(s);
}

}  // namespace
