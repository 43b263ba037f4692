#pragma once
// A data port: a byte stream received into a buffer, optionally logged with a
// time stamp per chunk, and cut into records by a read filter.
#include <cstdint>
#include <cstdio>

#include "framework/core/port/read.filter.h"
#include "framework/generic/containers.h"

class qmCallback;

namespace core {
class EventSync;
}

namespace port {

class PortManager;

typedef qm::vector<unsigned char> Buffer;

class Port {
 public:
  Port(PortManager* manager, bool externalBuffersOnly);
  virtual ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // True when the port is connected or connecting afterwards.
  virtual bool Connect(unsigned port, const qm::string& location, const qm::string& mode) = 0;
  virtual bool ReConnect();
  virtual void Disconnect();
  virtual void Update() = 0;
  virtual bool Wait(double seconds) = 0;
  virtual void WriteData(const char* data, unsigned length) = 0;
  // The event an owner sleeps on, kept once here for every kind. Never
  // signalled: socket activity does not wake it on this platform (the
  // owner polls the descriptors itself).
  virtual void AttachEvent(core::EventSync* event) { m_event = event; }
  virtual void DetachEvent() { m_event = nullptr; }

  void SetLogFile(const qm::string& path, bool raw);
  void SetExternalBuffer(Buffer* buffer);
  void AppendBuffer(const unsigned char* data, unsigned length);
  // Stamps the port and logs the buffer's bytes from `from` on.
  void Log(unsigned from);
  bool DoFilter();
  unsigned ReadData(char* dest, unsigned max);
  unsigned GetDataSize() const { return m_buffer ? static_cast<unsigned>(m_buffer->size()) : 0; }

  bool IsConnected() const { return m_connected; }
  bool IsConnecting() const { return m_connecting; }
  unsigned GetPortNumber() const { return m_port; }
  double GetTimestamp() const { return m_timestamp; }
  Buffer* GetBuffer() const { return m_buffer; }
  PortManager* GetManager() const { return m_manager; }

  IPortReadFilter* GetFilter() const { return m_filter; }
  // A filter owned elsewhere (it outlives the port).
  void SetFilter(IPortReadFilter* filter);
  // A filter the port owns and deletes. One replaced from inside its own
  // delivery lives until that delivery has returned.
  void ReplaceFilter(IPortReadFilter* filter);

  unsigned TakeReceived() {
    unsigned n = m_received;
    m_received = 0;
    return n;
  }

  // The script callback of received records; owned by the port once set.
  qmCallback* read_callback = nullptr;

 protected:
  void ParseMode(const qm::string& mode);
  // "reading and writing", "reading" or "writing", as the mode letters set.
  const char* ModeText() const;
  bool OpenLog();

  qm::string m_log_path;
  std::FILE* m_log = nullptr;
  double m_timestamp = 0;
  Buffer* m_buffer = nullptr;
  unsigned m_port = 0xFFFFFFFFu;
  PortManager* m_manager;
  core::EventSync* m_event = nullptr;
  IPortReadFilter* m_filter = nullptr;
  IPortReadFilter* m_retired_filter = nullptr;
  bool m_owns_filter = false;
  bool m_filtering = false;
  unsigned m_received = 0;
  bool m_readable = false;
  bool m_writable = false;
  bool m_listening = false;
  bool m_echo = false;
  bool m_connected = false;
  bool m_log_open = false;
  bool m_connecting = false;
  bool m_external_buffer;
  bool m_raw_log = false;
};

// Removes the first n bytes of the buffer.
void TrimBufferFront(Buffer& buffer, unsigned n);

}  // namespace port
