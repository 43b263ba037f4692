#pragma once
// Splitting request URLs and writing dates the way HTTP headers want them.
#include "framework/core/system/date.h"
#include "framework/generic/containers.h"

namespace http {

// "scheme://host:port/path": any scheme is dropped; port 80 when none is given.
// A ':' ends the host only before the first '/' or '\', so a query holding
// another URL does not break the host. A host "[...]" (an IPv6 literal)
// keeps its brackets, and the port follows the ']'.
// False (port 0) when the URL names a port outside 1..65535.
bool ParseGetRequest(const qm::string& url, qm::string& host, unsigned& port, qm::string& path);

// "Sun, 05 Mar 2023 07:08:09 GMT". The date needs its day of week (0-6) and
// month (1-12); out-of-range fields print as "???".
qm::string GetHttpTimeString(const core::Date& date);

}  // namespace http
