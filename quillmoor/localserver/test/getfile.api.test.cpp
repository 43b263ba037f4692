// getFile through the exported C interface against a real nginx on
// 127.0.0.1: the script function is passed as a pointer token (the function
// lies above 4 GiB), runs exactly once with the download's report, and its
// token ends with the call, also when the server takes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "quillmoor/localserver/localserver.api.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace {

// State and status start at -1, a value no report here is expected to carry, so an entry that was
// not delivered stands out.
struct Report {
  int calls = 0;
  unsigned user = 0;
  double state = -1, status = -1;
  std::string out, request;
};
Report g_report;
// OnDownloaded is a plain function and cannot reach the fixture, so it finds the caller through
// this pointer, which is set only while a test runs.
apitest::Caller* g_api = nullptr;

// Returns a text entry as the result; a number goes to *number and the result is empty. For a
// missing key *number keeps its old value.
std::string Entry(qmHandle dict, const char* key, double* number) {
  apitest::Caller& api = *g_api;
  const unsigned dcls = api.ClassId("qmDictionary");
  if (!api.Call(dict, dcls, "getItem", "*", key)) return "<missing>";
  // Fetch the handle now: the calls that follow replace the result that api.Object() reads.
  qmHandle item = api.Object();
  // The report mixes numbers and strings, so the item's class decides how its "get" result is
  // read.
  const unsigned cls = qmGetObjectClass(api.ctx(), item);
  if (cls == api.ClassId("qmNumber")) {
    api.Call(item, cls, "get", "");
    *number = api.Float();
    return "";
  }
  api.Call(item, cls, "get", "");
  return api.String();
}

// The shell's function: context handle, user value, the report's handle.
bool OnDownloaded(unsigned, unsigned user, unsigned report) {
  ++g_report.calls;
  g_report.user = user;
  // Entry needs somewhere to put a number, although "out" and "request" are expected to be text.
  double unused = 0;
  Entry(report, "state", &g_report.state);
  Entry(report, "status", &g_report.status);
  g_report.out = Entry(report, "out", &unused);
  g_report.request = Entry(report, "request", &unused);
  return true;
}

class GetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    g_report = Report();
    g_api = &api;
    // Registers the classes, so it has to come before the ClassId and Make calls further down.
    localserver_api_init();
    filetest::WriteFile(nginx.www() + "/notes.txt", "seven bytes and more\n");
    ASSERT_TRUE(nginx.Start());
    base = "http://127.0.0.1:" + std::to_string(nginx.port());
    filetest::WriteFile(dir / "placeholder", "");
    s = servertest::MakeTileServer({{"load_priority", "none"},
                                    {"post_priority", "none"},
                                    {"net_priority", "none"},
                                    {"local_cache", dir / "cache"}});
    cls = api.ClassId("qmLocalServer");
    object = api.Make(cls);
    ASSERT_NE(object, 0u);
  }
  void TearDown() override {
    // Still null when SetUp stopped early, for instance because nginx did not start.
    if (s) servertest::DestroyTileServer(s);
    g_api = nullptr;
  }
  unsigned Token() {
    // Functions of this position-independent program lie above 4 GiB: a
    // 32-bit argument could not carry the address itself.
    const uintptr_t address = reinterpret_cast<uintptr_t>(&OnDownloaded);
    // Checks the premise: if the address fitted into 32 bits, passing it through a token would
    // prove nothing.
    EXPECT_GT(address, uintptr_t{0xFFFFFFFF});
    return qmPointerToken(reinterpret_cast<const void*>(&OnDownloaded));
  }
  bool Reported() {
    return servertest::PumpUntil(s, [] { return g_report.calls > 0; });
  }
  // A few more frames: a second report would show up here.
  void PumpMore() {
    // The condition holds at once, so each call ends early and the loop gives about 20 short
    // rounds.
    for (int i = 0; i < 20; ++i) servertest::PumpUntil(s, [] { return true; });
  }

  test::NginxPeer nginx;
  filetest::TempDir dir;
  apitest::Caller api;
  std::string base;
  server::LocalServer* s = nullptr;
  unsigned cls = 0;
  qmHandle object = 0;
};

TEST_F(GetFile, DownloadsToAFileAndCallsTheScriptOnce) {
  const unsigned token = Token();
  const std::string out = dir / "notes.copy";
  // The codes stand for three strings and two unsigned values: server, request, out, function
  // token and user value.
  ASSERT_TRUE(api.Call(object, cls, "getFile", "***uu", base.c_str(), "notes.txt", out.c_str(), token, 42u))
      << api.Error();
  ASSERT_TRUE(Reported());
  PumpMore();
  EXPECT_EQ(g_report.calls, 1);
  EXPECT_EQ(g_report.user, 42u);
  EXPECT_EQ(g_report.status, 200.0);
  // Asked for as "notes.txt"; the report carries the added "/".
  EXPECT_EQ(g_report.request, "/notes.txt");
  EXPECT_EQ(g_report.out, out);
  EXPECT_EQ(filetest::ReadFile(out), "seven bytes and more\n");
  EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr) << "the token ends with the call";
}

TEST_F(GetFile, EmptyOutHandsTheBodyOverAsText) {
  const unsigned token = Token();
  // This request already starts with "/", and the file must be found just as it is without one.
  ASSERT_TRUE(api.Call(object, cls, "getFile", "***uu", base.c_str(), "/notes.txt", "", token, 7u));
  ASSERT_TRUE(Reported());
  PumpMore();
  EXPECT_EQ(g_report.calls, 1);
  EXPECT_EQ(g_report.out, "seven bytes and more\n");
  EXPECT_EQ(g_report.user, 7u);
}

TEST_F(GetFile, WithoutAFunctionTheFileStillArrives) {
  const std::string out = dir / "quiet.copy";
  // Token 0 means no function. With no report to wait for, the test polls for the full content of
  // the file instead.
  ASSERT_TRUE(api.Call(object, cls, "getFile", "***uu", base.c_str(), "notes.txt", out.c_str(), 0u, 0u));
  ASSERT_TRUE(servertest::PumpUntil(s, [&] { return filetest::ReadFile(out) == "seven bytes and more\n"; }));
  EXPECT_EQ(g_report.calls, 0);
}

TEST_F(GetFile, AMissingFileIsReportedOnceAsAFailure) {
  const unsigned token = Token();
  ASSERT_TRUE(api.Call(object, cls, "getFile", "***uu", base.c_str(), "absent.txt", (dir / "x").c_str(), token, 1u));
  ASSERT_TRUE(Reported());
  PumpMore();
  EXPECT_EQ(g_report.calls, 1);
  EXPECT_EQ(g_report.status, 404.0);
  // The path that was asked for is not echoed after a failure.
  EXPECT_EQ(g_report.out, "");
  EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr);
}

TEST_F(GetFile, AServerThatTakesNothingEndsTheCallAtOnce) {
  // Stopped: nothing is queued, so nothing would ever end the call.
  s->Shutdown();
  // Made after the shutdown, so only the getFile call below can end it.
  const unsigned token = Token();
  // The call itself succeeds although no download starts; a script sees no error here.
  ASSERT_TRUE(api.Call(object, cls, "getFile", "***uu", base.c_str(), "notes.txt", "", token, 1u));
  // Checked without pumping, so the token must be gone by the time getFile returns.
  EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr);
  EXPECT_EQ(g_report.calls, 0);
}

}  // namespace
