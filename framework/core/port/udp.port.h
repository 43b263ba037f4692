#pragma once
// Datagrams to and from one address and port, IPv4, non-blocking, broadcast
// allowed. Without the mode letter "e" the port drops its own datagrams.
#include <cstdint>

#include "framework/core/port/port.h"

namespace port {

class UdpPort : public Port {
 public:
  UdpPort(PortManager* manager, bool externalBuffersOnly);
  ~UdpPort() override;

  // Mode letters: "r" read (binds `port`), "w" write, "e" keep own datagrams.
  bool Connect(unsigned port, const qm::string& location, const qm::string& mode) override;
  bool ReConnect() override;
  void Disconnect() override;
  void Update() override;
  bool Wait(double seconds) override;
  void WriteData(const char* data, unsigned length) override;

 private:
  int m_socket = -1;
  uint32_t m_destination = 0;
};

}  // namespace port
