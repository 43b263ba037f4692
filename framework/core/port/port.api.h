#pragma once
// The scriptable port classes. For now each class only holds its fixed class
// id (registered in this order: 11 to 15 after the core's own); the ports
// behind them and their methods come with the networking work.
#include "framework/core/api/qmclass.h"

class qmPort : public qmClass {
 public:
  static unsigned classTag;
  qmPort() : qmClass(classTag) {}

 protected:
  explicit qmPort(unsigned classId) : qmClass(classId) {}
};

class qmSerialPort : public qmPort {
 public:
  static unsigned classTag;
  qmSerialPort() : qmPort(classTag) {}
};

class qmFilePort : public qmPort {
 public:
  static unsigned classTag;
  qmFilePort() : qmPort(classTag) {}
};

class qmTcpPort : public qmPort {
 public:
  static unsigned classTag;
  qmTcpPort() : qmPort(classTag) {}
};

class qmUdpPort : public qmPort {
 public:
  static unsigned classTag;
  qmUdpPort() : qmPort(classTag) {}
};

// Registers qmPort, qmSerialPort, qmFilePort, qmTcpPort and qmUdpPort.
void port_api_init();
