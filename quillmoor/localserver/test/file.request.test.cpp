// File downloads through the server, inline, against the scripted peer: the
// temporary name, string mode, refusals, failed moves and restarts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"
#include "quillmoor/localserver/requests/file.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;

namespace {

// Holds the callback's fields by value, so that a test can read them after the callback has
// returned.
struct Call {
  unsigned state, status;
  std::string server, request, out;
};
// Filled by Record in order of arrival and emptied in SetUp, so the counts in each test start at
// zero.
std::vector<Call> g_calls;

void Record(handle::Handle, CallbackMap& map) {
  g_calls.push_back({unsigned(map["state"].number()), unsigned(map["status"].number()), map["server"].text(),
                     map["request"].text(), map["out"].text()});
}

// The report of one request (they may finish in any order).
Call By(const std::string& request) {
  // Returns the first match, so a second report for the same request would go unnoticed here;
  // tests that care about that check the size of g_calls.
  for (const Call& c : g_calls) {
    if (c.request == request) return c;
  }
  // No test expects 99 or "<no call>", so an absent report fails the comparison and shows why.
  return {99, 99, "", "<no call>", ""};
}

// The instance is handed over to LoadFile and the test keeps no pointer to it, so what it receives
// goes into statics.
class BodyProcessor : public IPostProcessor {
 public:
  // Copies by size rather than as a C string, so the bytes after a NUL are kept.
  void PostProcess(const void* data, unsigned size) override { body.assign(static_cast<const char*>(data), size); }
  void Complete(unsigned result) override { completed = result; }
  static std::string body;
  static unsigned completed;
};
std::string BodyProcessor::body;
unsigned BodyProcessor::completed = 0;

class FileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    filetest::CaptureLog();
    peer = std::make_unique<test::ScriptedServer>([this](const std::string& request) {
      // The path starts at index 4, after "GET ", and ends before the next space: in "GET /slow
      // HTTP/1.1" that space is at 9, so 9 - 4 = 5 characters give "/slow".
      std::string path = request.substr(4, request.find(' ', 4) - 4);
      if (path == "/slow") {
        // Set before the wait, so a test that sees it knows the request is in flight and
        // unanswered.
        asked = true;
        // Gives up after 500 rounds of 10 ms, about 5 seconds, so a test that never sets release
        // cannot hang the peer.
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (path == "/missing") return test::Reply{test::HttpResponse(404, "")};
      // The explicit length 9 keeps the NUL and "rest"; without it the string would stop after
      // "text".
      std::string body = path == "/nul" ? std::string("text\0rest", 9) : "body of " + path;
      return test::Reply{test::HttpResponse(200, body)};
    });
    server = "http://127.0.0.1:" + std::to_string(peer->Port());
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = MakeTileServer({{"load_priority", "none"},
                        {"post_priority", "none"},
                        {"net_priority", "none"},
                        {"local_cache", dir.path() + "/cache"}});
  }
  void TearDown() override {
    // A test that fails early may leave the peer waiting in "/slow"; this lets it answer before
    // the server is destroyed.
    release = true;
    if (s) DestroyTileServer(s);
  }
  // Waits for at least this many reports. A surplus one does not fail here, so exact counts need
  // their own check.
  bool Done(size_t calls) {
    return PumpUntil(s, [calls] { return g_calls.size() >= calls; });
  }
  filetest::TempDir dir;
  std::unique_ptr<test::ScriptedServer> peer;
  std::string server;
  // Atomic because the peer's handler waits on them while the test goes on pumping the server.
  std::atomic<bool> asked{false}, release{false};
  server::LocalServer* s = nullptr;
};

TEST_F(FileRequests, DownloadGoesThroughItsTemporaryNameIntoPlace) {
  // The test does not make the folder x, so the download has to create it.
  const std::string out = dir / "x/y.zip";
  s->LoadFile(server, "slow", out, Callback(&Record, handle::Handle()), nullptr);
  // With the reply held back, the next two checks see the download half done: the temporary name
  // exists and the final one does not.
  ASSERT_TRUE(PumpUntil(s, [this] { return asked.load(); }));
  EXPECT_TRUE(filetest::Exists(out + ".temp"));
  EXPECT_FALSE(filetest::Exists(out));
  release = true;
  ASSERT_TRUE(Done(1));
  ASSERT_EQ(g_calls.size(), 1u);
  // In these tests state 4 goes with a finished request, 5 with a failed one and 6 with one
  // refused during a pause.
  EXPECT_EQ(g_calls[0].state, 4u);
  EXPECT_EQ(g_calls[0].status, 200u);
  EXPECT_EQ(g_calls[0].request, "/slow");
  EXPECT_EQ(g_calls[0].server, server);
  EXPECT_EQ(g_calls[0].out, out);
  EXPECT_EQ(filetest::ReadFile(out), "body of /slow");
  EXPECT_FALSE(filetest::Exists(out + ".temp"));
}

TEST_F(FileRequests, NotFoundLeavesNoFile) {
  const std::string out = dir / "x/y.zip";
  s->LoadFile(server, "/missing", out, Callback(&Record, handle::Handle()), nullptr);
  ASSERT_TRUE(Done(1));
  EXPECT_EQ(g_calls[0].state, 5u);
  EXPECT_EQ(g_calls[0].status, 404u);
  // A failure reports an empty out, so the callback gets no path to a file that was not written.
  EXPECT_EQ(g_calls[0].out, "");
  EXPECT_FALSE(filetest::Exists(out));
  EXPECT_FALSE(filetest::Exists(out + ".temp"));
}

// The request's name keeps the argument; the URL and the report get a "/".
TEST_F(FileRequests, StringModeAndRequestText) {
  s->LoadFile(server, "nul", "", Callback(&Record, handle::Handle()), mem::make<BodyProcessor>());
  // Here the path is part of the server argument and the request is empty; the report then keeps
  // the empty text and gets no "/".
  s->LoadFile(server + "/only", "", "", Callback(&Record, handle::Handle()), nullptr);
  ASSERT_TRUE(Done(2));
  EXPECT_EQ(By("/nul").state, 4u);
  // The report's text ends at the NUL, while the processor below gets the full 9 bytes.
  EXPECT_EQ(By("/nul").out, "text");
  EXPECT_EQ(BodyProcessor::body, std::string("text\0rest", 9));
  EXPECT_EQ(BodyProcessor::completed, 3u);
  EXPECT_EQ(By("").out, "body of /only");
  // Built directly and not queued, just to compare its name with its request text.
  server::LocalFileRequest named(server, "a/b.txt", "", Callback(), nullptr);
  EXPECT_EQ(named.Identify(), "File: request='a/b.txt'");
  EXPECT_EQ(named.m_request, "/a/b.txt");
}

TEST_F(FileRequests, PausedAnswersAtOnceAndStoppedDoesNothing) {
  s->SetPause(true);
  s->LoadFile(server, "a", "", Callback(&Record, handle::Handle()), nullptr);
  // Nothing has been pumped yet, so the refusal must have been reported inside LoadFile itself.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].state, 6u);
  EXPECT_EQ(g_calls[0].status, 0u);
  s->SetPause(false);
  s->Shutdown();
  s->LoadFile(server, "a", "", Callback(&Record, handle::Handle()), nullptr);
  // Still the one report from the pause: after Shutdown the callback is not called, not even with
  // a failure.
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(peer->Requests().empty());
}

// A move that fails is a failure, and a temporary file that cannot be made
// is too (neither reports "state" 4 or 0).
TEST_F(FileRequests, FailedCreateOrMoveReportsFailure) {
  const std::string folder = dir / "taken";
  mkdir(folder.c_str(), 0755);
  filetest::WriteFile(folder + "/inside", "x");  // a full folder cannot be replaced by a file
  s->LoadFile(server, "a", folder, Callback(&Record, handle::Handle()), nullptr);
  // "plain" is a file, so no folder can be made below it and the temporary file of "b" cannot be
  // created.
  filetest::WriteFile(dir / "plain", "x");
  s->LoadFile(server, "b", dir / "plain/sub/out.bin", Callback(&Record, handle::Handle()), nullptr);
  ASSERT_TRUE(Done(2));
  EXPECT_EQ(By("/a").state, 5u);
  // Status 200 shows that the transfer worked and only the move failed; "b" below reports 0
  // because it got no HTTP answer.
  EXPECT_EQ(By("/a").status, 200u);
  EXPECT_FALSE(filetest::Exists(folder + ".temp"));
  EXPECT_TRUE(filetest::LoggedContaining("could not be moved to"));
  EXPECT_EQ(By("/b").state, 5u);
  EXPECT_EQ(By("/b").status, 0u);
  EXPECT_TRUE(
      filetest::LoggedContaining("Failed to create temporary file for file download request: File: request='b'"));
}

TEST_F(FileRequests, LeftoverTemporaryFileIsEmptiedFirst) {
  const std::string out = dir / "z.txt";
  // The 100 old bytes are longer than the 10 of "body of /z", so writing over them without
  // emptying the file would leave 90 "#" at the end.
  filetest::WriteFile(out + ".temp", std::string(100, '#'));
  s->LoadFile(server, "z", out, Callback(&Record, handle::Handle()), nullptr);
  ASSERT_TRUE(Done(1));
  EXPECT_EQ(filetest::ReadFile(out), "body of /z");
}

// A restart mid-download removes the temporary file; the replacement starts
// from the caller's arguments and reports once.
TEST_F(FileRequests, RestartReplacesAPendingDownloadWithOneCallback) {
  const std::string out = dir / "r.bin";
  s->LoadFile(server, "slow", out, Callback(&Record, handle::Handle()), nullptr);
  s->LoadFile(server, "nul", "", Callback(&Record, handle::Handle()), nullptr);
  ASSERT_TRUE(PumpUntil(s, [this] { return asked.load(); }));
  ASSERT_TRUE(filetest::Exists(out + ".temp"));
  s->Restart();
  // "nul" may have finished already, but "slow" cannot have, since the peer still holds its reply.
  EXPECT_TRUE(g_calls.size() <= 1u);
  EXPECT_TRUE(filetest::LoggedContaining("File request \"/slow\" was terminated and will be restarted."));
  release = true;
  ASSERT_TRUE(Done(2));
  // Gives a duplicate report from the terminated request time to arrive before the exact count is
  // checked.
  for (int i = 0; i < 20; ++i) PumpUntil(s, [] { return true; });
  ASSERT_EQ(g_calls.size(), 2u);
  for (const Call& c : g_calls) {
    EXPECT_EQ(c.state, 4u) << c.request;
    EXPECT_EQ(c.out, c.request == "/slow" ? out : std::string("text")) << c.request;
  }
  EXPECT_EQ(filetest::ReadFile(out), "body of /slow");
}

}  // namespace
