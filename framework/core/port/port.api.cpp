#include "framework/core/port/port.api.h"

#include "framework/core/system/memory.h"

unsigned qmPort::classTag = 0;
unsigned qmSerialPort::classTag = 0;
unsigned qmFilePort::classTag = 0;
unsigned qmTcpPort::classTag = 0;
unsigned qmUdpPort::classTag = 0;

namespace {
qmClass* qmPort_alloc() { return mem::pool_new<qmPort>(); }
qmClass* qmSerialPort_alloc() { return mem::pool_new<qmSerialPort>(); }
qmClass* qmFilePort_alloc() { return mem::pool_new<qmFilePort>(); }
qmClass* qmTcpPort_alloc() { return mem::pool_new<qmTcpPort>(); }
qmClass* qmUdpPort_alloc() { return mem::pool_new<qmUdpPort>(); }
}  // namespace

void port_api_init() {
  qmPort::classTag = APIManager::registerClass("qmPort", &qmPort_alloc);
  qmSerialPort::classTag = APIManager::registerClass("qmSerialPort", &qmSerialPort_alloc);
  APIManager::registerBaseMethods(qmSerialPort::classTag, qmPort::classTag);
  qmFilePort::classTag = APIManager::registerClass("qmFilePort", &qmFilePort_alloc);
  APIManager::registerBaseMethods(qmFilePort::classTag, qmPort::classTag);
  qmTcpPort::classTag = APIManager::registerClass("qmTcpPort", &qmTcpPort_alloc);
  APIManager::registerBaseMethods(qmTcpPort::classTag, qmPort::classTag);
  qmUdpPort::classTag = APIManager::registerClass("qmUdpPort", &qmUdpPort_alloc);
  APIManager::registerBaseMethods(qmUdpPort::classTag, qmPort::classTag);
}
