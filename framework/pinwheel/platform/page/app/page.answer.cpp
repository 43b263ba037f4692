/*
 * Sorts the state of an HTTP request into still coming, page, redirect or failure. ReadAnswer
 * tests in a fixed order, and the first test that applies decides: size while running, time-out,
 * redirect, error status, incomplete transfer, final size. It holds nothing between calls, so the
 * caller asks again while the answer is coming and counts the redirects itself.
 */
#include "framework/pinwheel/platform/page/app/page.answer.h"

#include <cctype>
#include <cstdio>

#include "framework/core/http/request.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace page {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string MiB(size_t bytes) {
  // Only exact multiples are shortened: 2097152 gives "2 MiB", 1500000 gives "1500000 bytes".
  return bytes % (1u << 20) ? std::to_string(bytes) + " bytes" : std::to_string(bytes >> 20) + " MiB";
}

AnswerReading Failed(unsigned status, const std::string& error) {
  AnswerReading reading;
  reading.is = AnswerReading::Is::kFailed;
  reading.status = status;
  reading.error = error;
  return reading;
}

}  // namespace

namespace {

// "10", "0.5": as a person writes seconds.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

std::string NoAnswerWithin(double seconds) { return "no answer within " + Seconds(seconds) + " s"; }

std::string NotLookedUpWithin(const std::string& host, double seconds) {
  return "the host " + host + " could not be looked up within " + Seconds(seconds) + " s";
}

std::string HeaderField(const std::string& header, const std::string& name) {
  const std::string wanted = Lower(name);
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    std::string line = header.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    // The whole name before the colon must match, so "Content-Location" is not taken for
    // "Location". The first matching line wins.
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      return line.substr(v);
    }
    start = end + 1;
  }
  return "";
}

AnswerReading ReadAnswer(const http::Request& q, const std::string& address, int redirects, size_t body_bytes,
                         double seconds) {
  const unsigned state = q.GetState();
  // The body is watched as it comes: a page over the bound ends its request.
  const size_t received = q.bytes_written + (q.buffer ? q.buffer->size() : 0);
  if (!http::IsFinal(state)) {
    // An announced length over the bound fails before the body has come; without a positive
    // length, only the bytes received are judged.
    if ((q.content_length > 0 && static_cast<size_t>(q.content_length) > body_bytes) || received > body_bytes)
      return Failed(0, "the page is larger than " + MiB(body_bytes));
    return AnswerReading();
  }
  if (state == http::kTimedOut) return Failed(0, NoAnswerWithin(seconds));
  const unsigned status = q.status;
  // Tested before the completeness check below, so a redirect is followed even if its body broke
  // off.
  if (status >= 300 && status < 400) {
    const std::string location = HeaderField(q.response_header, "Location");
    if (location.empty())
      return Failed(status, "the server answered " + std::to_string(status) + " without a Location");
    // With a limit of 5, the fifth redirect is read with `redirects` at 4 and followed; the sixth,
    // at 5, fails.
    if (redirects >= kMaxRedirects) return Failed(status, "more than " + std::to_string(kMaxRedirects) + " redirects");
    AnswerReading reading;
    std::string why;
    if (!ResolveAddress(address, location, &reading.next, &why))
      return Failed(status, "the server answered " + std::to_string(status) + " with a Location that does not parse (" +
                                why + ")");
    // A Location without a fragment keeps the one asked for, as browsers
    // keep it: "/manual#intro" sent on to "/manual/" opens at its target.
    // It is resolved as a reference, so the parser escapes what it holds.
    std::string fragment, kept;
    // A fragment in the Location itself ends this chain at its first test. If resolving fails,
    // reading.next stays as it was, without a fragment.
    if (!FragmentOf(reading.next, &fragment) && FragmentOf(address, &fragment) &&
        ResolveAddress(reading.next, "#" + fragment, &kept, &why))
      reading.next = kept;
    reading.is = AnswerReading::Is::kRedirect;
    reading.status = status;
    return reading;
  }
  // Status 0 means no status came; it passes on to the connection messages below.
  if (status && (status < 200 || status >= 300)) return Failed(status, "the server answered " + std::to_string(status));
  // Comes before the general test, which would report the same answer merely as broken off.
  if (state != http::kComplete &&
      Lower(HeaderField(q.response_header, "Transfer-Encoding")).find("chunked") != std::string::npos)
    return Failed(status, "the server sent its answer in chunks, which the client does not read");
  if (state != http::kComplete || !q.buffer) {
    if (status) return Failed(status, "the answer broke off");
    return Failed(status, q.reached_server ? "the server closed the connection without answering"
                                           : "no connection to the server");
  }
  // Needed again here: a request can become final between two calls, and the earlier size test
  // covers only a running one.
  if (received > body_bytes) return Failed(status, "the page is larger than " + MiB(body_bytes));
  AnswerReading reading;
  reading.is = AnswerReading::Is::kPage;
  reading.status = status;
  reading.content_type = HeaderField(q.response_header, "Content-Type");
  return reading;
}

}  // namespace page
