#pragma once
// Owns ports in a slot table, polls them, measures throughput, lends receive
// buffers and caches DNS answers.
#include <cstdint>

#include "framework/core/port/net.address.h"
#include "framework/core/port/port.h"
#include "framework/core/system/thread.h"
#include "framework/generic/containers.h"

namespace port {

class PortManager {
 public:
  PortManager();
  ~PortManager();
  PortManager(const PortManager&) = delete;
  PortManager& operator=(const PortManager&) = delete;

  template <typename Kind>
  Kind* CreatePort(bool externalBuffersOnly) {
    Kind* port = new Kind(this, externalBuffersOnly);
    AddPort(port);
    return port;
  }
  // Unknown ports are ignored. Inside Update the port is only unlinked and
  // destroyed when the loop ends, so read callbacks may destroy ports.
  void DestroyPort(Port* port);
  bool HasPort(const Port* port) const;
  void Update();
  // Updates one port as Update would; answers and clears its received count.
  unsigned UpdatePort(Port* port);
  void Shutdown();

  Buffer* GetBuffer();
  void ReleaseBuffer(Buffer*& buffer);

  // IPv4 address in network order, 0 on failure (failures are not cached).
  // Callable from any thread.
  uint32_t DNSLookup(const qm::string& host, unsigned port);
  // What a TCP connection to `host` reaches: a bracketed IPv6 literal
  // ("[::1]") as itself, anything else as DNSLookup resolves it (invalid
  // on failure). Callable from any thread.
  NetAddress Resolve(const qm::string& host, unsigned port);

  double GetBytesPerSecond() const { return m_bytes_per_second; }
  unsigned GetBuffersMade() const { return m_buffers_made; }
  size_t GetSlotCount() const { return m_ports.size(); }

  static void InitWinsock() {}
  static void ShutdownWinsock() {}

 private:
  void AddPort(Port* port);

  qm::vector<Buffer*> m_buffer_pool;
  qm::vector<Port*> m_ports;
  qm::vector<Port*> m_doomed;
  qm::map<qm::string, uint32_t> m_dns_cache;
  core::Mutex m_dns_lock;
  unsigned m_buffers_made = 0;
  uint64_t m_bytes_since_measurement = 0;
  double m_measurement_time;
  double m_bytes_per_second = 0;
  bool m_updating = false;
};

// `host`'s first IPv4 address in network order, as getaddrinfo finds it, 0
// when there is none (`error`, when given, gets getaddrinfo's code). Logs
// and keeps nothing: any thread, at any time.
uint32_t LookUpIpv4(const qm::string& host, unsigned port, int* error = nullptr);

// The process-wide manager of the scripts' ports.
extern PortManager g_PortMgr;

}  // namespace port
