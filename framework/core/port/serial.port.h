#pragma once
// Serial devices are not reachable on this platform: the port never connects.
#include "framework/core/file/file.h"
#include "framework/core/port/port.h"

namespace port {

class SerialPort : public Port {
 public:
  SerialPort(PortManager* manager, bool externalBuffersOnly) : Port(manager, externalBuffersOnly) {}
  bool Connect(unsigned, const qm::string&, const qm::string&) override { return false; }
  bool ReConnect() override { return false; }
  void Disconnect() override {}
  void Update() override {}
  bool Wait(double) override { return false; }
  void WriteData(const char*, unsigned) override {}

 private:
  core::File m_device;  // never opened
};

}  // namespace port
