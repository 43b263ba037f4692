#pragma once
// The interface that cuts a port's received bytes into records.

namespace port {

class Port;

class IPortReadFilter {
 public:
  // Filters are owned and destroyed through this interface.
  virtual ~IPortReadFilter() = default;
  // `data` is the whole unconsumed buffer; on return `length` is the number of
  // bytes at its end left unconsumed. True when a record was completed. A
  // filter that changes the buffer's size itself has trimmed it as it wants:
  // the port then leaves it as it is.
  virtual bool OnReceive(Port* port, unsigned char const* data, unsigned int& length) = 0;
};

}  // namespace port
