// Addresses a page gives, with line breaks, tabs, blanks and other controls
// in every place an address comes from (a link, a picture, <base>, a
// redirect's Location), through the web view's screen against a loopback
// server of the test's own that keeps every request as it came: no request
// carries a header or a second request the page wrote, every request line
// is one target without a blank, and every printed line is one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page.fetch.h"
#include "framework/pinwheel/platform/test/web.screen.fixture.h"
#include "framework/pinwheel/platform/web.screen.h"

namespace {

using webtest::TickUntilLoaded;
using WebAddresses = webtest::ScreenTest;

// The request line's target, or "" when the line is not "GET <target> HTTP/1.1".
std::string TargetOf(const std::string& request) {
  const size_t end = request.find("\r\n");
  const std::string line = request.substr(0, end);
  if (line.rfind("GET ", 0) != 0 || line.size() < 13 || line.compare(line.size() - 9, 9, " HTTP/1.1") != 0) return "";
  return line.substr(4, line.size() - 13);
}

TEST_F(WebAddresses, ControlCharactersFromAPageReachNeitherTheWireNorThePrintedLines) {
  test::ScriptedServer server([](const std::string& request) {
    const std::string target = TargetOf(request);
    if (target == "/start")
      return test::Reply{test::HttpResponse(302, "", "Location: /land ing\t\x01\x7f.html\r\n")};
    if (target == "/land%20ing%01%7F.html")
      return test::Reply{test::HttpResponse(
          200,
          "<html><head><meta name=\"viewport\" content=\"width=device-width\">"
          "<base href=\" /b\tase\r\n dir/ \"></head><body>"
          "<p><a href=\"/next\r\nX-Injected: 1\r\n\r\nGET /smuggled HTTP/1.1\">next page</a></p>"
          "<img src=\" pic\r\n/X-Injected: 2\x0c 1.png \"></body></html>",
          "Content-Type: text/html\r\n")};
    return test::Reply{test::HttpResponse(200, "<p>more</p>", "Content-Type: text/html\r\n")};
  });
  const std::string host = "http://127.0.0.1:" + std::to_string(server.Port());

  web.NavigateTo(host + "/start");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  EXPECT_EQ(screen.Page().Address(), host + "/land%20ing%01%7F.html");
  screen.Press(30, 25);  // the link, the page's first line (laid out at the view's width)
  screen.Release(30, 25);
  TickUntilLoaded(screen);  // the page worker names the link
  const std::string next = host + "/nextX-Injected:%201GET%20/smuggled%20HTTP/1.1";
  EXPECT_EQ(web.Current(), next);
  TickUntilLoaded(screen);

  std::vector<std::string> targets;
  for (const std::string& request : server.Requests()) {
    // One request each: the blank line that ends it is its last bytes.
    EXPECT_EQ(request.find("\r\n\r\n"), request.size() - 4) << request;
    EXPECT_EQ(request.find("\nX-Injected"), std::string::npos) << request;
    EXPECT_EQ(request.find_first_of(std::string("\t\x01\x0b\x0c\x7f\0", 6)), std::string::npos) << request;
    targets.push_back(TargetOf(request));
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/start", "/land%20ing%01%7F.html",
                                               "/base%20dir/pic/X-Injected:%202%0C%201.png",
                                               "/nextX-Injected:%201GET%20/smuggled%20HTTP/1.1"}));
  EXPECT_EQ(out.str(), "webview: " + host + "/start\nwebview: " + next + "\n");
}

// `--web-fetch` follows redirects as the view does, with its address
// parsing and its bounds: the body of the last hop is stored, and a hop the
// view would refuse fails the fetch and leaves the file as it was.
TEST(WebFetch, FollowsRedirectsWithTheViewsRules) {
  test::ScriptedServer server([](const std::string& request) {
    const std::string target = TargetOf(request);
    if (target == "/a") return test::Reply{test::HttpResponse(301, "", "Location: /b c\r\n")};
    if (target == "/b%20c") return test::Reply{test::HttpResponse(302, "", "Location: /final\r\n")};
    if (target == "/final") return test::Reply{test::HttpResponse(200, "the page")};
    if (target == "/bad") return test::Reply{test::HttpResponse(302, "", "Location: http://127.0.0.1:25/\r\n")};
    if (target == "/loop") return test::Reply{test::HttpResponse(302, "", "Location: /loop\r\n")};
    return test::Reply{test::HttpResponse(404, "")};
  });
  const std::string host = "http://127.0.0.1:" + std::to_string(server.Port());
  filetest::TempDir dir;
  const std::string file = dir / "page";
  page::Fetched f = platform::FetchPageToFile(host + "/a", file);
  EXPECT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.status, 200u);
  EXPECT_EQ(f.address, host + "/final");
  EXPECT_EQ(filetest::ReadFile(file), "the page");
  f = platform::FetchPageToFile(host + "/bad", file);
  EXPECT_EQ(f.error, "the port 25 is not for the web");
  f = platform::FetchPageToFile(host + "/loop", file);
  EXPECT_EQ(f.error, "more than 5 redirects");
  EXPECT_EQ(filetest::ReadFile(file), "the page");
}

}  // namespace
