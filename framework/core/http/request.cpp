/*
 * Builds the text of a GET request and turns the raw bytes of its answer into a status, a body
 * length and keep-alive information. BuildHeader produces what is sent; DetectHeader then looks
 * for the end of the header in the receive buffer, and HeaderUsable runs ProcessHeader once over
 * response_header and remembers the verdict. Parsing also writes to the connection, whose
 * requests_left follows the server's Keep-Alive and Connection lines. TakeBody moves body bytes
 * out of the buffer for an owner that keeps them itself, and Clear resets the per-request fields
 * for the next use.
 */
#include "framework/core/http/request.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/debug/log.h"
#include "framework/core/http/connection.h"
#include "framework/core/http/url.h"
#include "framework/core/string/escaped.line.h"

namespace http {

// The extern declaration in the header gives this const external linkage; without it each source
// file would need its own copy.
const Range<unsigned> no_range(0, 0);

namespace {

// Headers larger than this are refused instead of buffered without end.
const size_t kMaxHeaderBytes = 64 * 1024;

bool StartsNoCase(const char* line, const char* prefix) {
  return strncasecmp(line, prefix, strlen(prefix)) == 0;
}

// Leading blanks, optional sign, decimal digits. False on overflow or when a
// negative value is given; no digits reads 0.
bool ReadCount(const char* text, long long& value) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    // Checked after each digit, so value is at most INT_MAX before the next multiplication and the
    // long long cannot overflow.
    if (value > INT_MAX) return false;
  }
  // "-0" passes as 0, while "-5" is refused.
  return !negative || value == 0;
}

}  // namespace

const char* ReadLine(const char*& cursor) {
  // The next call on the same thread overwrites the returned text, so a caller must finish with
  // one line before reading another.
  static thread_local char line[256];
  while (*cursor == '\r' || *cursor == '\n') ++cursor;
  size_t n = 0;
  while (n < 255 && *cursor && *cursor != '\r' && *cursor != '\n') line[n++] = *cursor++;
  line[n] = 0;
  return line;
}

Request::Request()
    : timeout(5.0),
      range(no_range),
      content_length(-1),
      bytes_written(0),
      bytes_dropped(0),
      address(),
      port(0),
      target_file(nullptr),
      socket(nullptr),
      buffer(nullptr),
      callback(nullptr),
      user_data(nullptr),
      state(kNew),
      status(0),
      write_failed(false),
      reached_server(false),
      refused(false),
      header_verdict(-1),
      close_delimited(false),
      body_taken_out(false),
      behind_busy_slots(false),
      handoff(0) {}

// Fields not listed here keep their values, the buffer pointer among them.
void Request::Clear() {
  path.clear();
  response_header.clear();
  host.clear();
  range = no_range;
  content_length = -1;
  status = 0;
  bytes_written = 0;
  bytes_dropped = 0;
  port = 0;
  callback = nullptr;
  user_data = nullptr;
  write_failed = false;
  reached_server = false;
  refused = false;
  header_verdict = -1;
  limits = Limits();
  close_delimited = false;
  body_taken_out = false;
  behind_busy_slots = false;
  // Relaxed is enough because the release store of the state below publishes it to a reader that
  // sees kNew through GetState.
  handoff.store(0, std::memory_order_relaxed);
  SetState(kNew);
}

size_t Request::TakeBody(qm::string* body) {
  const unsigned s = GetState();
  if (!buffer || buffer->empty() || (s != kTransferring && s != kComplete)) return 0;
  const size_t n = buffer->size();
  body->append(reinterpret_cast<const char*>(buffer->data()), n);
  // Counting the moved bytes before the buffer is emptied keeps the received total unchanged: with
  // 100 written and 40 buffered it is 140 before and after.
  bytes_written += static_cast<uint32_t>(n);
  buffer->clear();
  return n;
}

qm::string Request::BuildHeader(bool keepalive, const qm::string& extra) const {
  // The port too when it is not HTTP's own, so a server that builds
  // addresses from Host sends the reader back to this one.
  qm::string text = "GET " + path + " HTTP/1.1\r\nHost: " + host;
  // Port 8080 gives "Host: name:8080"; 0 counts as not set and adds nothing.
  if (port != 80 && port != 0) text += ":" + std::to_string(port);
  text += "\r\nConnection: ";
  text += keepalive ? "Keep-Alive" : "close";
  if (!IsNoRange(range)) {
    char part[64];
    snprintf(part, sizeof(part), "\r\nRange: bytes=%u-%u/*", range.min, range.max);
    text += part;
  }
  if (if_modified_since != core::Date::invalid) {
    core::Date date = if_modified_since;
    // A weekday outside 0 to 6 is worked out on the local copy, since this method is const and the
    // date text needs it.
    if (date.day_of_week > 6) core::Date::SetDayOfWeek(date);
    text += "\r\nIf-Modified-Since: " + GetHttpTimeString(date);
  }
  // Extra lines must bring their own line ends: "A: b\r\n" or an empty string both leave the blank
  // line that closes the header.
  text += "\r\n" + extra + "\r\n";
  return text;
}

int Request::DetectHeader() const {
  size_t size = buffer ? buffer->size() : 0;
  // Twelve bytes are the shortest status line, "HTTP/1.x nnn"; nothing is judged before that many
  // have arrived.
  if (bytes_written + size < 12) return 0;
  if (size < 7 || memcmp(buffer->data(), "HTTP/1.", 7) != 0) return -1;
  const unsigned char* data = buffer->data();
  size_t limit = size < kMaxHeaderBytes ? size : kMaxHeaderBytes;
  // Each call scans from the start, so an end mark split between two receives is still found. For
  // "HTTP/1.1 200 OK\r\n\r\n" the match is at 15 and the result 19.
  for (size_t i = 0; i + 4 <= limit; ++i) {
    if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
      return static_cast<int>(i + 4);
    }
  }
  return size >= kMaxHeaderBytes ? -2 : 0;
}

// Stops at the first line it must refuse, so fields set before that point, such as status, keep
// their new values even when it returns false.
bool Request::ProcessHeader() {
  const qm::string& h = response_header;
  // Status line: "HTTP/1.x nnn" at least, then the line end.
  if (h.size() < 12 || h.compare(0, 7, "HTTP/1.") != 0 || (h[7] != '0' && h[7] != '1')) {
    debug::LogError("http", "Response to \"%s\" is not an HTTP/1.0 or 1.1 response.\n", core::EscapedLine(path).c_str());
    return false;
  }
  if (h[8] != ' ' || !isdigit(static_cast<unsigned char>(h[9])) || !isdigit(static_cast<unsigned char>(h[10])) ||
      !isdigit(static_cast<unsigned char>(h[11]))) {
    debug::LogError("http", "Malformed status line in the response to \"%s\".\n", core::EscapedLine(path).c_str());
    return false;
  }
  status = static_cast<uint16_t>((h[9] - '0') * 100 + (h[10] - '0') * 10 + (h[11] - '0'));
  // From -1 to -2: processed, but no length seen yet. ReadCount yields no negative value, so -2
  // cannot be mistaken for an announced length.
  content_length = -2;

  // The reason phrase may be missing: the status line ends at the first line end.
  const char* cursor = h.c_str() + 12;
  while (*cursor && *cursor != '\r' && *cursor != '\n') ++cursor;
  while (*cursor) {
    const char* line = ReadLine(cursor);
    // The line ends that close the header leave one empty line at the end of the text.
    if (!*line) continue;
    if (StartsNoCase(line, "Content-Length: ")) {
      long long value = 0;
      if (!ReadCount(line + 16, value)) {
        debug::LogError("http", "Invalid Content-Length in the response to \"%s\".\n", core::EscapedLine(path).c_str());
        return false;
      }
      // A repeated line with the same length is accepted.
      if (content_length != -2 && content_length != value) {
        // Two lengths that differ: the body's end is unknown (RFC 9112 6.3).
        debug::LogError("http", "Conflicting Content-Length lines in the response to \"%s\".\n",
                        core::EscapedLine(path).c_str());
        return false;
      }
      content_length = static_cast<int32_t>(value);
      continue;
    }
    if (StartsNoCase(line, "Transfer-Encoding: ") && strcasestr(line + 19, "chunked")) {
      // Chunk framing would end up in the body: refuse rather than hand on corrupt data.
      debug::LogError("http", "Chunked response to \"%s\" is not supported.\n", core::EscapedLine(path).c_str());
      return false;
    }
    if (StartsNoCase(line, "Keep-Alive: ")) {
      const char* max = strstr(line, "max=");
      if (max && socket) {
        long long value = 0;
        // "max=100" sets requests_left to 100; an unreadable count leaves it as it was.
        if (ReadCount(max + 4, value)) socket->requests_left = static_cast<unsigned>(value) & 0x7FFFFFFFu;
      }
    } else if (socket && socket->requests_left > 0 && StartsNoCase(line, "Connection: close")) {
      socket->requests_left = 0;
    }
  }
  return true;
}

bool Request::HeaderUsable() {
  // Running ProcessHeader again would reset content_length and overwrite the connection's
  // requests_left, hence the stored verdict.
  if (header_verdict < 0) header_verdict = ProcessHeader() ? 1 : 0;
  return header_verdict == 1;
}

// Takes the first case-sensitive match and skips colons and blanks after it: "Location" on
// "Location: /a" gives "/a". A missing field and an empty name both give an empty string.
qm::string Request::GetHeaderField(const qm::string& name) const {
  if (name.empty()) return qm::string();
  size_t at = response_header.find(name);
  if (at == qm::string::npos) return qm::string();
  at += name.size();
  while (at < response_header.size() && (response_header[at] == ' ' || response_header[at] == ':')) ++at;
  size_t end = response_header.find('\r', at);
  if (end == qm::string::npos) end = response_header.size();
  return response_header.substr(at, end - at);
}

}  // namespace http
