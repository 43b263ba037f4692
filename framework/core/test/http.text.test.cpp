// URL splitting, request text, dates and response header parsing.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/http/connection.h"
#include "framework/core/http/request.h"
#include "framework/core/http/url.h"

namespace {

// The tests call the URL, request and header functions directly on strings in memory, with no
// server or manager. Most run a table of inputs against exact results, and the small helpers
// Detect and Process wrap a Request around raw bytes so that a row needs only text. Here a missing
// or empty port gives 80, a scheme is dropped whatever it is, and the path keeps its leading slash
// or backslash.
TEST(HttpText, ParseGetRequestTable) {
  struct Case {
    const char* url;
    const char* host;
    // Zero means the port is not compared in this table; the next test checks refused ports.
    unsigned port;
    const char* path;
  } cases[] = {
      {"http://H/a/b?x=1", "H", 80, "/a/b?x=1"},
      {"H:8080/t", "H", 8080, "/t"},
      {"H", "H", 80, ""},
      {"H\\x", "H", 80, "\\x"},
      {"H:", "H", 80, ""},
      {"ftp://H:21", "H", 21, ""},
      // A ':' in the query (another URL) must not end the host.
      {"http://ns/r?layer=k&failed=http://t/x", "ns", 80, "/r?layer=k&failed=http://t/x"},
      {"http://h:99999999999/a", "h", 0, "/a"},  // an overlong port must not overflow the reader
      // An IPv6 literal keeps its brackets; its colons are not the port's.
      {"http://[::1]:8080/a", "[::1]", 8080, "/a"},
      {"[::1]/a:b", "[::1]", 80, "/a:b"},
      {"http://[::ffff:7f00:1]", "[::ffff:7f00:1]", 80, ""},
      {"[1:2::3]:", "[1:2::3]", 80, ""},
  };
  for (const Case& c : cases) {
    qm::string host, path;
    unsigned port = 0;
    http::ParseGetRequest(c.url, host, port, path);
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
    if (c.port) {
      EXPECT_EQ(port, c.port) << c.url;
    }
  }
}

// Usable ports run from 1 to 65535. Anything else makes the parser return false and set the port
// to 0, so 65616 cannot pass as port 80.
TEST(HttpText, PortsOutsideSixteenBitsAreRefusedNotCut) {
  struct Case {
    const char* url;
    bool usable;
    unsigned port;
  } cases[] = {
      {"h:65535/a", true, 65535}, {"h:1/a", true, 1},       {"h/a", true, 80},
      {"h:65536/a", false, 0},    {"h:65616/a", false, 0},  // 65616 & 0xFFFF is 80
      {"h:0/a", false, 0},        {"h:99999999999/a", false, 0},
  };
  for (const Case& c : cases) {
    qm::string host, path;
    // Starts at a value no row expects, so a port the parser failed to write would show up.
    unsigned port = 12345;
    EXPECT_EQ(http::ParseGetRequest(c.url, host, port, path), c.usable) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    // Host and path are split even when the port is refused.
    EXPECT_EQ(path, "/a") << c.url;
  }
}

// The Host line names the port unless it is HTTP's own, after an IPv6
// address's brackets.
TEST(HttpText, HostNamesAPortOtherThanEighty) {
  const struct {
    const char* host;
    unsigned port;
    const char* line;
  } cases[] = {
      {"h", 80, "Host: h\r\n"},
      {"127.0.0.2", 34999, "Host: 127.0.0.2:34999\r\n"},
      {"h", 8080, "Host: h:8080\r\n"},
      {"[::1]", 80, "Host: [::1]\r\n"},
      {"[::1]", 8080, "Host: [::1]:8080\r\n"},
      {"h", 65535, "Host: h:65535\r\n"},
  };
  for (const auto& c : cases) {
    http::Request r;
    r.path = "/a";
    r.host = c.host;
    r.port = c.port;
    // A fresh Request has no range and no date, so the Host line is the only part that varies
    // between rows.
    EXPECT_EQ(r.BuildHeader(false, ""), std::string("GET /a HTTP/1.1\r\n") + c.line + "Connection: close\r\n\r\n")
        << c.host << " " << c.port;
  }
  // Parsed as the client parses an address, the same.
  http::Request r;
  // The parser leaves the brackets in the host, so BuildHeader can append the port without adding
  // them itself.
  ASSERT_TRUE(http::ParseGetRequest("http://[::1]:8080/a", r.host, r.port, r.path));
  EXPECT_EQ(r.BuildHeader(false, ""), "GET /a HTTP/1.1\r\nHost: [::1]:8080\r\nConnection: close\r\n\r\n");
}

TEST(HttpText, BuildHeaderBytes) {
  http::Request r;
  r.path = "/a";
  r.host = "h";
  r.port = 80;
  EXPECT_EQ(r.BuildHeader(false, ""), "GET /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  r.range = {0, 99};
  core::Date d;
  d.year = 2023;
  d.month = 3;
  d.day_of_month = 5;
  d.day_of_week = 7;  // unknown: computed before formatting
  d.hour = 7;
  d.minute = 8;
  d.second = 9;
  r.if_modified_since = d;
  // The extra text goes in unchanged after the built lines and before the closing blank line, so
  // it must bring its own line ending.
  EXPECT_EQ(r.BuildHeader(true, "X-A: 1\r\n"),
            "GET /a HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\nRange: bytes=0-99/*\r\n"
            "If-Modified-Since: Sun, 05 Mar 2023 07:08:09 GMT\r\nX-A: 1\r\n\r\n");
}

TEST(HttpText, DateHasTwoDigitDay) {
  core::Date d;
  d.year = 2023;
  d.month = 3;
  d.day_of_month = 5;
  // Weekdays count from 0 for Sunday, and 5 March 2023 was one.
  d.day_of_week = 0;
  d.hour = 7;
  d.minute = 8;
  d.second = 9;
  EXPECT_EQ(http::GetHttpTimeString(d), "Sun, 05 Mar 2023 07:08:09 GMT");
  d.month = 13;  // out of range never indexes past the tables
  // Unlike BuildHeader, which computes an unknown weekday first, the formatter prints question
  // marks for 7.
  d.day_of_week = 7;
  EXPECT_EQ(http::GetHttpTimeString(d), "???, 05 ??? 2023 07:08:09 GMT");
}

// Returns the header's length including its blank line, 0 while more bytes are needed, -1 if the
// start is not an accepted HTTP version, and -2 if the header is too long. The request only points
// at the local buffer, which is declared first and so outlives it.
int Detect(const std::string& bytes) {
  qm::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  http::Request r;
  r.buffer = &buffer;
  return r.DetectHeader();
}

TEST(HttpText, DetectHeader) {
  // 15 bytes of status line plus 4 for the two line ends make 19.
  EXPECT_EQ(Detect("HTTP/1.1 200 OK\r\n\r\n"), 19);
  EXPECT_EQ(Detect("HTTP/1.1 20"), 0);
  EXPECT_EQ(Detect("HTTP/2 200 O"), -1);
  EXPECT_EQ(Detect("HTTP/1.1 200 OK\r\nA: b\r\n"), 0);
  EXPECT_EQ(Detect("HTTP/1.1 200 OK\r\n" + std::string(70000, 'a')), -2);  // no end: refused, not buffered forever
}

// What ProcessHeader leaves behind. A length of -1 appears where the status line itself was
// refused, and -2 where it was accepted but no valid length followed. The last field is the
// connection's requests_left.
struct Processed {
  bool ok;
  int status;
  int length;
  unsigned left;
};

// Runs ProcessHeader on a request tied to a local connection. The starting count of 5 lets a row
// show whether the header changed it: max=100 makes it 100, and Connection: close makes it 0 even
// after a max.
Processed Process(const std::string& header, unsigned left = 5) {
  http::Connection socket;
  socket.requests_left = left;
  http::Request r;
  r.socket = &socket;
  r.response_header = header;
  bool ok = r.ProcessHeader();
  return {ok, r.status, r.content_length, socket.requests_left};
}

TEST(HttpText, ProcessHeaderTable) {
  struct Case {
    const char* header;
    // The ok flag says whether the response can be read, not whether it succeeded, so a 404
    // passes. Of two lengths that differ, the first stays stored, here 10, while the call fails.
    Processed want;
  } cases[] = {
      // A repeated length must agree with the first: two that differ leave
      // the body's end unknown.
      {"HTTP/1.1 200 OK\r\ncontent-length: 10\r\nContent-Length: 10\r\n\r\n", {true, 200, 10, 5}},
      {"HTTP/1.1 200 OK\r\ncontent-length: 10\r\nContent-Length: 20\r\n\r\n", {false, 200, 10, 5}},
      {"HTTP/1.0 404 Not Found\r\n\r\n", {true, 404, -2, 5}},
      {"HTTP/1.1 200 OK\r\nKeep-Alive: timeout=15, max=100\r\n\r\n", {true, 200, -2, 100}},
      {"HTTP/1.1 200 OK\r\nKeep-Alive: timeout=15, max=100\r\nConnection: close\r\n\r\n", {true, 200, -2, 0}},
      // No reason phrase: the next line is still read.
      {"HTTP/1.1 200\r\nContent-Length: 7\r\n\r\n", {true, 200, 7, 5}},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", {true, 200, 0, 5}},
      {"HTTP/1.2 200 OK\r\n\r\n", {false, 0, -1, 5}},
      {"HTTP/1.1\r\n\r\n", {false, 0, -1, 5}},
      {"HTTP/1.1 2x0 OK\r\n\r\n", {false, 0, -1, 5}},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", {false, 200, -2, 5}},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n", {false, 200, -2, 5}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {false, 200, -2, 5}},
  };
  for (const Case& c : cases) {
    Processed got = Process(c.header);
    EXPECT_EQ(got.ok, c.want.ok) << c.header;
    EXPECT_EQ(got.status, c.want.status) << c.header;
    EXPECT_EQ(got.length, c.want.length) << c.header;
    EXPECT_EQ(got.left, c.want.left) << c.header;
  }
}

TEST(HttpText, GetHeaderFieldAndReadLine) {
  http::Request r;
  r.response_header = "HTTP/1.1 200 OK\r\nLast-Modified: Sun, 05 Mar 2023 07:08:09 GMT\r\nEmpty:\r\n\r\n";
  EXPECT_EQ(r.GetHeaderField("Last-Modified"), "Sun, 05 Mar 2023 07:08:09 GMT");
  // The lookup is case sensitive, unlike ProcessHeader, which accepts content-length in either
  // spelling.
  EXPECT_EQ(r.GetHeaderField("last-modified"), "");
  // An empty field and an absent one both give an empty string, so callers cannot tell them apart.
  EXPECT_EQ(r.GetHeaderField("Empty"), "");
  EXPECT_EQ(r.GetHeaderField("Absent"), "");

  std::string longLine(600, 'x');
  std::string text = "\r\n" + longLine + "\r\nnext";
  const char* cursor = text.c_str();
  // The leading empty line is skipped, and a line comes back in pieces of at most 255 characters:
  // 600 is 255 + 255 + 90. Each call moves the cursor on, so the order of these checks matters.
  EXPECT_EQ(std::string(http::ReadLine(cursor)).size(), 255u);
  EXPECT_EQ(std::string(http::ReadLine(cursor)).size(), 255u);
  EXPECT_EQ(std::string(http::ReadLine(cursor)).size(), 90u);
  EXPECT_STREQ(http::ReadLine(cursor), "next");
  // At the end of the text the result is an empty string, not null.
  EXPECT_STREQ(http::ReadLine(cursor), "");
}

}  // namespace
