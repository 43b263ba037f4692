// What the tile requests read of a finished HTTP transfer: its body and its
// "Last-Modified" date.
#include <strings.h>
#include <algorithm>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/http/request.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

namespace {
// At most this much of an error body goes into the log.
const unsigned kLoggedBody = 200;
}  // namespace

// On success data points into the transfer's own buffer, so it must not outlive that buffer or be
// passed in again, where it would be freed as the caller's block. A response with neither length
// nor body still succeeds, with size 0 and null data.
bool LocalServer::GetHttpData(http::Request* http, unsigned& size, const unsigned char*& data) {
  if (data) {
    mem::freev(const_cast<unsigned char*>(data));
    data = nullptr;
  }
  size = http->content_length == -1 ? 0 : static_cast<unsigned>(http->content_length);
  // Only a completed transfer counts as having a body. A partly filled buffer gives null data, and
  // with a non-zero length the call then fails.
  bool body = http->buffer && !http->buffer->empty() && http->GetState() == http::kComplete;
  data = body ? http->buffer->data() : nullptr;
  if (size != 0 && !data) {
    debug::LogWarning("localserver", "No data sent in http response: \"%s\"!\n", http->path.c_str());
    return false;
  }
  size_t held = data ? http->buffer->size() : 0;
  // The held count keeps memcmp inside the buffer when fewer bytes arrived than were declared.
  if (size > 5 && held >= 5 && std::memcmp(data, "Error", 5) == 0) {
    // The body is binary and unterminated: print a bounded part of it.
    int shown = static_cast<int>(std::min<size_t>({held, size, kLoggedBody}));
    debug::LogWarning("localserver", "Internal server error on request: %.*s", shown,
                      reinterpret_cast<const char*>(data));
    return false;
  }
  return true;
}

core::Date LocalServer::GetHttpTime(http::Request* http) {
  if (!http) return core::Date::invalid;
  qm::string v = http->GetHeaderField("Last-Modified");
  if (v.empty()) return core::Date::invalid;
  auto bad = [&v]() {
    debug::LogWarning("localserver", "Bad time sent from http server: %s\n", v.c_str());
    return core::Date::invalid;
  };
  // Fixed positions of "Sun, 06 Nov 1994 08:49:37 GMT".
  if (v.size() <= 28) return bad();
  // At least 29 characters are present by now, so even the zone at 26 to 28 can be read. The
  // sample date gives day 6, year 1994 and time 8, 49, 37.
  auto number = [&v](size_t at, size_t n) { return core::StringUtil::ToInt(v.substr(at, n)); };
  int weekday = core::Date::FromDayOfWeek(v.c_str());
  int month = core::Date::FromMonth(v.c_str() + 8);
  if (month < 0) return bad();
  if (strncasecmp(v.c_str() + 26, "GMT", 3) != 0 && strncasecmp(v.c_str() + 26, "UTC", 3) != 0) return bad();
  core::Date d;
  d.day_of_month = static_cast<unsigned>(number(5, 2)) & 63;
  d.month = static_cast<unsigned>(month);
  d.year = static_cast<unsigned>(number(12, 4)) & 0xFFFFFF;
  d.hour = static_cast<unsigned>(number(17, 2)) & 31;
  d.minute = static_cast<unsigned>(number(20, 2)) & 63;
  d.second = static_cast<unsigned>(number(23, 2)) & 63;
  d.millisecond = 0;
  // An unreadable weekday does not reject the date: it is derived from d, so day, month and year
  // must be set first.
  if (weekday < 0) {
    core::Date::SetDayOfWeek(d);
  } else {
    d.day_of_week = static_cast<unsigned>(weekday);
  }
  return d;
}

}  // namespace server
