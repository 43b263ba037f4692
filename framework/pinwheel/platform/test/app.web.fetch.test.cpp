// The application headless on the sample world with `--web-fetch` against a
// real nginx on loopback: a one-second hold on a capital's name with a space
// and a letter beyond ASCII opens its page in the web view's stand-in, which
// fetches the click-through address from the configured host; nginx's log
// holds the request and Python's query parser reads the label back from it;
// a click host that refuses leaves no socket error on the output. A missing
// nginx or python3 fails the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"

namespace {

// The command's standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

TEST(AppWebFetch, AHeldArticleIsFetchedFromTheClickHost) {
  test::NginxPeer nginx;
  nginx.AddServerConfig("location = /click { return 200 \"article\\n\"; }");
  ASSERT_TRUE(nginx.Start());
  filetest::TempDir dir;
  // The start-up flight ends over the fix; São Paulo's name lies low right.
  std::ofstream(dir / "s.script") << "settle\n"
                                     "hold 222 328 1.0\n"
                                     "wait 2\n"
                                     "print views\n"
                                     "key done\n"
                                     "settle\n"
                                     "print views\n";
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  int status = -1;
  const std::string out = RunCommand(std::string(QM_PROGRAM) + " app --headless --world " + QM_WORLD_BUNDLE + " --home " +
                                  (dir / "home") + " --script " + (dir / "s.script") + " --location -69.9,18.47 --set click_host=" + host +
                                  " --web-fetch 2>" + (dir / "err"),
                              &status);
  ASSERT_EQ(status, 0) << filetest::ReadFile(dir / "err");

  const std::string address = host + "/click?layer=wikipedia&label=S%C3%A3o%20Paulo";
  EXPECT_EQ(LinesStartingWith(out, "webview: "),
            (std::vector<std::string>{"webview: about:blank", "webview: " + address,
                                      "webview: fetched 200 " + address}))
      << out;
  // The page is kept in the home, never written over a file elsewhere.
  EXPECT_EQ(filetest::ReadFile(dir / "home/Documents/webview.page"), "article\n");
  const std::vector<std::string> views = LinesStartingWith(out, "views: ");
  ASSERT_EQ(views.size(), 2u) << out;
  EXPECT_EQ(views[0].rfind("views: 4 Web: " + address, 0), 0u) << views[0];
  EXPECT_EQ(views[1].rfind("views: 0 ", 0), 0u) << views[1];

  // Only the page, once for the file and once for the web view that shows
  // it: "about:blank" is never fetched.
  const std::string log = nginx.AccessLog();
  const std::vector<std::string> gets = LinesStartingWith(log, "GET ");
  ASSERT_EQ(gets.size(), 2u) << log;
  EXPECT_EQ(gets[0], gets[1]) << log;
  EXPECT_EQ(log.rfind("GET /click?layer=wikipedia&label=S%C3%A3o%20Paulo HTTP/1.", 0), 0u) << log;
  EXPECT_NE(log.find("|200"), std::string::npos) << log;
  std::ofstream(dir / "access.log") << log;
  const std::string decoded = RunCommand(
      "python3 -c 'import sys, urllib.parse\n"
      "target = open(sys.argv[1]).readline().split(\" \")[1]\n"
      "label = urllib.parse.parse_qs(urllib.parse.urlsplit(target).query)[\"label\"][0]\n"
      "sys.stdout.buffer.write(label.encode(\"utf-8\") + b\"\\n\")' " +
          (dir / "access.log"),
      &status);
  EXPECT_EQ(status, 0) << "python3 is a test peer (scripts/install-deps.sh --test)";
  EXPECT_EQ(decoded, "S\xc3\xa3o Paulo\n");
}

// With a click host that refuses connections, the page's fetch (for the
// file and for the web view) fails in the program's words; the socket's
// own error stays in the log's journal, off the program's output.
TEST(AppWebFetch, AClickHostThatRefusesLeavesNoSocketErrorOnTheOutput) {
  // A port bound but not listening: a connection to it is refused, and no
  // one else takes it meanwhile.
  const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof local;
  ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&local), size), 0);
  ASSERT_EQ(getsockname(refusing, reinterpret_cast<sockaddr*>(&local), &size), 0);
  const std::string host = "http://127.0.0.1:" + std::to_string(ntohs(local.sin_port));
  filetest::TempDir dir;
  std::ofstream(dir / "s.script") << "settle\nhold 222 328 1.0\nwait 2\nwait 25\nprint views\n";
  int status = -1;
  const std::string out = RunCommand(std::string(QM_PROGRAM) + " app --headless --world " + QM_WORLD_BUNDLE +
                                         " --home " + (dir / "home") + " --script " + (dir / "s.script") +
                                         " --location -69.9,18.47 --set click_host=" + host + " --web-fetch 2>" +
                                         (dir / "err"),
                                     &status);
  close(refusing);
  ASSERT_EQ(status, 0) << filetest::ReadFile(dir / "err");
  const std::string address = host + "/click?layer=wikipedia&label=S%C3%A3o%20Paulo";
  EXPECT_EQ(LinesStartingWith(out, "webview: fetched "),
            std::vector<std::string>{"webview: fetched 0 " + address + ": no connection to the server"})
      << out;
  EXPECT_EQ(out.find("Sock Error"), std::string::npos) << out;
}

}  // namespace
