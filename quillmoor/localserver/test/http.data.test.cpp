/*
 * Checks how the body and the modification time are taken out of a finished HTTP request, without
 * a server or a network. Each test fills an http::Request by hand, passes it to a static
 * LocalServer function and compares the result with the captured log. The body tests lend the
 * request a local vector and must detach it again before the request goes away. Two tests run
 * tables of cases and clear the log before each case, so a message from one case cannot satisfy
 * the next.
 */
#include <gtest/gtest.h>

#include "framework/core/http/request.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/localserver/localserver.h"

namespace {

using server::LocalServer;

struct BodyCase {
  const char* name;
  // Signed because -1 stands for a length the server did not announce.
  int32_t content_length;
  const char* body;  // null: no buffer
  bool ok;
  unsigned size;
  const char* logged;
};

// The two error rows mark the border: a body of exactly "Error" counts as data, while the longer
// "Error: no" is refused and logged.
TEST(GetHttpData, Table) {
  const BodyCase cases[] = {
      {"five-byte Error body is data", 5, "Error", true, 5, nullptr},
      {"unknown length with a body", -1, "abc", true, 0, nullptr},
      {"announced length, no body", 100, nullptr, false, 100, "No data sent in http response: \"/t\"!\n"},
      {"server error body", 9, "Error: no", false, 9, "Internal server error on request: Error: no"},
      {"plain body", 4, "tile", true, 4, nullptr},
  };
  filetest::CaptureLog();
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    filetest::Logged().clear();
    http::Request r;
    r.path = "/t";
    r.content_length = c.content_length;
    qm::vector<unsigned char> bytes;
    if (c.body) {
      bytes.assign(c.body, c.body + strlen(c.body));
      r.buffer = &bytes;
    }
    r.SetState(http::kComplete);
    unsigned size = 0;
    const unsigned char* data = nullptr;
    // The size follows content_length and not the buffer: with -1 it is 0 although "abc" is there,
    // and with no body it is still 100.
    EXPECT_EQ(LocalServer::GetHttpData(&r, size, data), c.ok);
    EXPECT_EQ(size, c.size);
    // The pointer leads into the request's own buffer rather than to a copy, also when the call
    // returns false.
    EXPECT_EQ(data, c.body ? bytes.data() : nullptr);
    if (c.logged) {
      EXPECT_TRUE(filetest::LoggedContaining(c.logged));
    }
    // The vector is declared after r and so is destroyed first; r must not be left pointing at it.
    r.buffer = nullptr;
  }
}

// A binary error body is logged bounded, never read past its end.
TEST(GetHttpData, LongErrorBodyIsLoggedBounded) {
  filetest::CaptureLog();
  http::Request r;
  // No NUL follows the 5000 bytes, so logging them as a C string would read past the end.
  qm::vector<unsigned char> bytes(5000, 'x');
  memcpy(bytes.data(), "Error", 5);
  r.buffer = &bytes;
  r.content_length = 5000;
  r.SetState(http::kComplete);
  unsigned size = 0;
  const unsigned char* data = nullptr;
  EXPECT_FALSE(LocalServer::GetHttpData(&r, size, data));
  // Starts as false, so the test also fails when nothing is logged.
  bool bounded = false;
  for (const auto& line : filetest::Logged()) {
    if (line.msg.find("Internal server error") != std::string::npos) bounded = line.msg.size() < 300;
  }
  EXPECT_TRUE(bounded);
  r.buffer = nullptr;
}

struct TimeCase {
  const char* header;
  bool valid;
  bool warned;
};

// Names match in either case and a wrong weekday is tolerated, but a wrong month, a zone other
// than GMT or UTC, or a cut-off zone makes the date invalid.
TEST(GetHttpTime, Table) {
  const TimeCase cases[] = {
      {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", true, false},
      {"Last-Modified: sun, 06 nov 1994 08:49:37 utc\r\n", true, false},
      {"Last-Modified: Xyz, 06 Nov 1994 08:49:37 GMT\r\n", true, false},
      {"Last-Modified: Sun, 06 Nox 1994 08:49:37 GMT\r\n", false, true},
      {"Last-Modified: Sun, 06 Nov 1994 08:49:37 CET\r\n", false, true},
      {"Last-Modified: Sun, 06 Nov 1994 08:49:37 G\r\n", false, true},  // 28 characters
      {"Content-Length: 5\r\n", false, false},
  };
  filetest::CaptureLog();
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.header);
    filetest::Logged().clear();
    http::Request r;
    r.response_header = c.header;
    core::Date d = LocalServer::GetHttpTime(&r);
    if (c.valid) {
      EXPECT_EQ(d.year, 1994u);
      EXPECT_EQ(d.month, 11u);
      EXPECT_EQ(d.day_of_month, 6u);
      EXPECT_EQ(d.hour, 8u);
      EXPECT_EQ(d.minute, 49u);
      EXPECT_EQ(d.second, 37u);
      EXPECT_EQ(d.day_of_week, 0u);  // Sunday, also when computed
    } else {
      EXPECT_EQ(d, core::Date::invalid);
    }
    // A missing header is normal and stays silent; only a header that cannot be read is logged.
    EXPECT_EQ(filetest::LoggedContaining("Bad time sent from http server"), c.warned);
  }
  EXPECT_EQ(LocalServer::GetHttpTime(nullptr), core::Date::invalid);
}

}  // namespace
