#pragma once
// The scriptable port classes (ids 11 to 15, registered in this order after
// the core's own). Each object owns one port in port::g_PortMgr; records its
// read filter completes reach the script callback as qmString objects.
#include "framework/core/api/qmclass.h"

class qmAPIContext;
class NMEASentence;

namespace port {
class Port;
}

class qmPort : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmPort() : qmClass(classTag) {}
  ~qmPort() override;

  bool setOnRead(qmAPIContext* ctx, unsigned callback, unsigned user);
  bool destroy(qmAPIContext* ctx);
  bool open(qmAPIContext* ctx, unsigned port, const char* location, const char* mode);
  bool close(qmAPIContext* ctx);
  // `data` must hold `length` bytes (zeros included), as for memcpy.
  bool write(qmAPIContext* ctx, const char* data, unsigned length);
  bool read(qmAPIContext* ctx, unsigned maxlength);
  bool getDataSize(qmAPIContext* ctx);
  bool setLogFile(qmAPIContext* ctx, const char* file, unsigned binary_only);
  bool getIsConnected(qmAPIContext* ctx);
  bool getTimestamp(qmAPIContext* ctx);
  bool setFilter(qmAPIContext* ctx, const char* filter_name);
  bool setSyncBytes(qmAPIContext* ctx, unsigned syncBytesStart, const char* syncBytes, unsigned syncBytesLength);
  bool update(qmAPIContext* ctx);

  port::Port* GetPort() const { return m_port; }

 protected:
  explicit qmPort(unsigned classId) : qmClass(classId) {}
  // The port, or null (and forgotten) when there is none or the manager has
  // already destroyed it (after its shutdown).
  port::Port* Live();
  void Forget();

  port::Port* m_port = nullptr;
  unsigned m_callback_token = 0;
};

class qmSerialPort : public qmPort {
 public:
  static unsigned classTag;
  qmSerialPort();
};

class qmFilePort : public qmPort {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmFilePort();

  bool setEmuFreq(qmAPIContext* ctx, unsigned frequency);
  bool seek(qmAPIContext* ctx, unsigned position);
  bool peek(qmAPIContext* ctx);
  bool getFileSize(qmAPIContext* ctx);
  bool setPause(qmAPIContext* ctx, unsigned paused);
  // `data` must hold `length` bytes; the port replays a private copy.
  bool openRamDisk(qmAPIContext* ctx, const char* data, unsigned length);
};

class qmTcpPort : public qmPort {
 public:
  static unsigned classTag;
  qmTcpPort();
};

class qmUdpPort : public qmPort {
 public:
  static unsigned classTag;
  qmUdpPort();
};

// The delivery functions of the scripting ports' filters.
void qmPort_onPortRead(const unsigned char* bytes, unsigned length, port::Port* port);
void qmPort_onPortReadNMEA(NMEASentence& sentence, port::Port* port);

// Registers qmPort, qmSerialPort, qmFilePort, qmTcpPort and qmUdpPort.
void port_api_init();
