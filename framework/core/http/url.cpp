/*
 * Splits a request URL into host, port and path by searching a private copy of the text for
 * separators, and formats a calendar date as an HTTP header value. The two functions are
 * independent and keep no state between calls.
 */
#include "framework/core/http/url.h"

#include <cstdio>

namespace http {

bool ParseGetRequest(const qm::string& url, qm::string& host, unsigned& port, qm::string& path) {
  qm::string rest = url;
  size_t scheme = rest.find("://");
  if (scheme != qm::string::npos) rest.erase(0, scheme + 3);

  size_t slash = rest.find_first_of("/\\");
  // An IPv6 literal's colons are inside its brackets: the port's comes after.
  const size_t close = rest.empty() || rest[0] != '[' ? qm::string::npos : rest.find(']');
  // The bracket must close before the first slash, or a ']' inside the path would be taken for the
  // end of the host.
  const bool bracketed = close != qm::string::npos && (slash == qm::string::npos || close < slash);
  // In "[::1]:8080/x" the bracket closes at index 4, so the search skips the address's own colons
  // and finds the one at 5.
  size_t colon = rest.find(':', bracketed ? close : 0);
  port = 80;
  if (colon == qm::string::npos || (slash != qm::string::npos && colon > slash)) {
    if (slash == qm::string::npos) {
      host = rest;
      path.clear();
    } else {
      host = rest.substr(0, slash);
      path = rest.substr(slash);
    }
    return true;
  }
  host = rest.substr(0, colon);
  size_t i = colon + 1;
  unsigned long value = 0;
  bool digits = false;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
    // Digits past the limit are still consumed, so the path starts after the whole run.
    if (value <= 0xFFFFFFFFul / 10) value = value * 10 + static_cast<unsigned>(rest[i] - '0');
    digits = true;
    ++i;
  }
  // With no digits, as in "host:/x", the port stays 80 and the path is "/x".
  path = rest.substr(i);
  if (!digits) return true;
  // Cut to 16 bits when the socket opens, ":65616" would reach port 80.
  if (value == 0 || value > 65535) {
    port = 0;
    return false;
  }
  port = static_cast<unsigned>(value);
  return true;
}

qm::string GetHttpTimeString(const core::Date& date) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = date.day_of_week < 7 ? days[date.day_of_week] : "???";
  const char* month = date.month >= 1 && date.month <= 12 ? months[date.month - 1] : "???";
  char text[64];
  // RFC 7231 IMF-fixdate: two-digit day, so servers parse If-Modified-Since.
  snprintf(text, sizeof(text), "%s, %.2u %s %.4u %.2u:%.2u:%.2u GMT", day, static_cast<unsigned>(date.day_of_month),
           month, static_cast<unsigned>(date.year), static_cast<unsigned>(date.hour),
           static_cast<unsigned>(date.minute), static_cast<unsigned>(date.second));
  return text;
}

}  // namespace http
