#pragma once
// One keep-alive HTTP connection: the TCP port it owns and the request it
// serves. It is the port's read filter, splitting header from body.
#include "framework/core/port/read.filter.h"

namespace port {
class TcpPort;
}

namespace http {

class Request;

class Connection : public port::IPortReadFilter {
 public:
  bool OnReceive(port::Port* port, unsigned char const* data, unsigned int& length) override;

  // Time of the latest event of the current request (data, header sent, connect).
  double LatestEvent() const {
    if (last_data_time >= 0) return last_data_time;
    return header_time >= 0 ? header_time : connect_time;
  }

  Request* request = nullptr;
  double connect_time = -1.0;
  double header_time = -1.0;
  double last_data_time = -1.0;
  double keepalive_left = 5.0;
  port::TcpPort* port = nullptr;
  bool idle = true;
  unsigned requests_left = 1;
};

}  // namespace http
