/*
 * Drives a table of ports from one update loop, and supplies them with pooled buffers and cached
 * IPv4 lookups. Destroying a port empties its slot without shrinking the table, so indexes stay
 * valid while the loop runs, and AddPort fills empty slots first. While m_updating is set,
 * destroyed ports gather in m_doomed and are deleted once the outermost update ends. The lock
 * covers the DNS cache alone; the port table and the buffer pool have none.
 */
#include "framework/core/port/port.manager.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "framework/core/debug/log.h"
#include "framework/core/string/escaped.line.h"
#include "framework/core/system/timer.h"

namespace port {

PortManager g_PortMgr;

PortManager::PortManager() : m_measurement_time(core::Timer::Time()) {}

PortManager::~PortManager() { Shutdown(); }

void PortManager::AddPort(Port* port) {
  for (Port*& slot : m_ports) {
    if (!slot) {
      slot = port;
      return;
    }
  }
  m_ports.push_back(port);
}

bool PortManager::HasPort(const Port* port) const {
  return port && std::find(m_ports.begin(), m_ports.end(), port) != m_ports.end();
}

void PortManager::DestroyPort(Port* port) {
  if (!port) return;
  auto it = std::find(m_ports.begin(), m_ports.end(), port);
  if (it == m_ports.end()) return;
  *it = nullptr;
  // The port may be the one whose Update is still on the call stack, so deleting it here would
  // pull the object from under its own code.
  if (m_updating) {
    m_doomed.push_back(port);
  } else {
    delete port;
  }
}

void PortManager::Update() {
  m_updating = true;
  // By index: a port's callback may add ports (the table may grow).
  for (size_t i = 0; i < m_ports.size(); ++i) {
    Port* port = m_ports[i];
    if (!port) continue;
    port->Update();
    // A callback may have emptied or refilled this slot; the bytes of a port destroyed in its own
    // update are not counted.
    if (m_ports[i] == port) m_bytes_since_measurement += port->TakeReceived();
  }
  m_updating = false;
  for (Port* port : m_doomed) delete port;
  m_doomed.clear();

  double now = core::Timer::Time();
  double elapsed = now - m_measurement_time;
  if (elapsed >= 1.0) {
    // Divides by the time that really passed: 3000 bytes over 1.5 seconds give 2000 per second.
    m_bytes_per_second = static_cast<double>(m_bytes_since_measurement) / elapsed;
    m_bytes_since_measurement = 0;
    m_measurement_time = now;
  }
}

unsigned PortManager::UpdatePort(Port* port) {
  if (!HasPort(port)) return 0;
  // When called from a callback inside Update, the outer loop still has ports on the stack, so the
  // flag is restored and the deleting is left to that loop.
  bool nested = m_updating;
  m_updating = true;
  port->Update();
  unsigned received = port->TakeReceived();
  m_updating = nested;
  if (!nested) {
    for (Port* doomed : m_doomed) delete doomed;
    m_doomed.clear();
  }
  return received;
}

void PortManager::Shutdown() {
  // Ports go first, because their destructors hand borrowed buffers back to the pool that the next
  // loop empties.
  for (Port*& port : m_ports) {
    delete port;
    port = nullptr;
  }
  m_ports.clear();
  for (Buffer* buffer : m_buffer_pool) delete buffer;
  m_buffer_pool.clear();
  core::AutoMutex lock(m_dns_lock);
  m_dns_cache.clear();
}

Buffer* PortManager::GetBuffer() {
  if (!m_buffer_pool.empty()) {
    Buffer* buffer = m_buffer_pool.back();
    m_buffer_pool.pop_back();
    return buffer;
  }
  ++m_buffers_made;
  return new Buffer;
}

void PortManager::ReleaseBuffer(Buffer*& buffer) {
  if (!buffer) return;
  buffer->clear();
  m_buffer_pool.push_back(buffer);
  buffer = nullptr;
}

NetAddress PortManager::Resolve(const qm::string& host, unsigned port) {
  if (!host.empty() && host[0] == '[') {
    const NetAddress literal = NetAddress::FromBracketedIpv6(host);
    if (!literal.Valid()) {
      debug::LogError("portman", "\"%s\" is no IPv6 address.\n", core::EscapedLine(host).c_str());
    }
    return literal;
  }
  const uint32_t address = DNSLookup(host, port);
  return address ? NetAddress::FromIpv4(address) : NetAddress();
}

uint32_t LookUpIpv4(const qm::string& host, unsigned port, int* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // "localhost" must not come back as IPv6 first
  hints.ai_socktype = SOCK_STREAM;
  char service[16];
  snprintf(service, sizeof(service), "%u", port);
  addrinfo* result = nullptr;
  const int code = host.empty() ? EAI_NONAME : getaddrinfo(host.c_str(), port ? service : nullptr, &hints, &result);
  uint32_t address = 0;
  if (code == 0) {
    for (addrinfo* a = result; a; a = a->ai_next) {
      if (a->ai_family == AF_INET) {
        address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        break;
      }
    }
  }
  if (result) freeaddrinfo(result);
  if (error) *error = code;
  return address;
}

uint32_t PortManager::DNSLookup(const qm::string& host, unsigned port) {
  {
    core::AutoMutex lock(m_dns_lock);
    // Indexing creates a zero entry for a new host, and zero counts as not resolved, so a failed
    // name is looked up again next time. The key is the host alone; the port plays no part in it.
    uint32_t& cached = m_dns_cache[host];
    if (cached) return cached;
  }
  int error = 0;
  // The lookup can block, so it runs without the lock. Two threads may then resolve the same host
  // at once, and the later one overwrites the entry.
  const uint32_t address = LookUpIpv4(host, port, &error);
  if (!address) {
    char text[512];
    snprintf(text, sizeof(text), "DNS lookup of \"%s\" on port %u failed!\n", core::EscapedLine(host).c_str(), port);
    debug::LogSocketError(error, text);
    return 0;
  }
  core::AutoMutex lock(m_dns_lock);
  m_dns_cache[host] = address;
  return address;
}

}  // namespace port
