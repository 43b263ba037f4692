#pragma once
// What the page loader makes of the answer the HTTP client holds for one
// of its requests: more to come, a page, a redirect to follow, or a failure
// in a few words. It only reads the request (which stays the caller's) and
// keeps nothing, so it is the same reading whether the loader's client
// filled the request or a fuzz target did. Any thread.
#include <cstddef>
#include <string>

namespace http {
class Request;
}

namespace page {

constexpr int kMaxRedirects = 5;

struct AnswerReading {
  enum class Is { kComing, kPage, kRedirect, kFailed };
  Is is = Is::kComing;
  unsigned status = 0;       // of a final answer (0: none came, or it timed out)
  std::string error;         // kFailed: why, in a few words
  std::string next;          // kRedirect: the address it leads to, absolute
  std::string content_type;  // kPage; its body is what the request received
};

// `address` is the one asked for (a Location is resolved against it),
// `redirects` how many were followed before it; a body over `body_bytes`
// (announced or grown) fails; `seconds` is the load's time, for the
// time-out's words.
AnswerReading ReadAnswer(const http::Request& answer, const std::string& address, int redirects, size_t body_bytes,
                         double seconds);

// "no answer within 10 s": a load whose time ran out with a server asked.
std::string NoAnswerWithin(double seconds);
// "the host NAME could not be looked up within 10 s": one whose time ran
// out while its host was looked up.
std::string NotLookedUpWithin(const std::string& host, double seconds);

// A response header field's value, its name matched in any case ("" when absent).
std::string HeaderField(const std::string& header, const std::string& name);

}  // namespace page
