/*
 * Sends and receives IPv4 datagrams through one non-blocking socket. Connect resolves the
 * destination and records port and mode, then ReConnect builds the socket from those stored
 * values, so it can be repeated after a receive error without another lookup. Update drains
 * waiting datagrams into the buffer inherited from Port and runs the filter after each one, while
 * WriteData sends straight to the stored destination.
 */
#include "framework/core/port/udp.port.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "framework/core/debug/log.h"
#include "framework/core/port/net.buffer.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/socket.util.h"

namespace port {

namespace {

// Bounds one update's receive loop.
const int kMaxDatagrams = 1024;

}  // namespace

UdpPort::UdpPort(PortManager* manager, bool externalBuffersOnly) : Port(manager, externalBuffersOnly) {}

UdpPort::~UdpPort() { CloseSocket(m_socket); }

bool UdpPort::Connect(unsigned port, const qm::string& location, const qm::string& mode) {
  if (m_connected) Disconnect();
  // Zero doubles as the failure value: without a manager, or when the lookup yields 0, nothing is
  // opened.
  uint32_t address = m_manager ? m_manager->DNSLookup(location, port) : 0;
  if (!address) return false;
  m_port = port;
  m_destination = address;
  ParseMode(mode);
  m_echo = mode.find('e') != qm::string::npos;
  debug::LogDebug("udpport", "Opening UDP port %i to %s for %s.\n", port, location.c_str(),
                  ModeText());
  return ReConnect();
}

bool UdpPort::ReConnect() {
  CloseSocket(m_socket);
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_socket == -1) {
    debug::LogSocketError(errno, "Failed to create UDP socket!");
    return false;
  }
  int one = 1;
  // Failing to share the address is logged and tolerated, unlike a failed bind or broadcast
  // option, which closes the socket and fails the call.
  if (setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == -1)
    debug::LogSocketError(errno, "Failed to enable address reuse for UDP socket!");
  // A reader needs the fixed port so that peers can reach it, on any local interface. A write-only
  // port stays unbound and the kernel picks its source port at the first send.
  if (m_readable) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(m_port));
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == -1) {
      debug::LogSocketError(errno, "Failed to bind UDP socket!");
      CloseSocket(m_socket);
      return false;
    }
  }
  // Without this option the kernel refuses a send to a broadcast address.
  if (m_writable && setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == -1) {
    debug::LogSocketError(errno, "Failed to enable broadcast for UDP socket!");
    CloseSocket(m_socket);
    return false;
  }
  m_connected = true;
  debug::LogDebug("udpport", "UDP port %i is connected.\n", m_port);
  return Port::ReConnect();
}

void UdpPort::Disconnect() {
  if (m_connected) {
    CloseSocket(m_socket);
    debug::LogDebug("udpport", "UDP port %i is disconnected.\n", m_port);
  }
  Port::Disconnect();
}

void UdpPort::Update() {
  if (!m_readable || !m_connected) return;
  NetBuffer block;
  for (int i = 0; i < kMaxDatagrams; ++i) {
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    ssize_t n = recvfrom(m_socket, block.data, NetBuffer::kSize, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) {
      // An empty queue is the normal end of the loop. An interrupted call ends it too; what still
      // waits stays in the kernel for the next Update.
      if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return;
      debug::LogSocketError(errno, "Error during UDP receive!");
      Disconnect();
      ReConnect();
      return;
    }
    // Our own datagrams come back from our port on one of our addresses.
    bool own = ntohs(from.sin_port) == m_port && IsOwnAddress(from.sin_addr.s_addr);
    // A zero-length datagram is legal in UDP and does not mean the peer closed, so the loop goes
    // on. Skipped datagrams still count towards kMaxDatagrams.
    if (n == 0 || (own && !m_echo)) continue;
    // Taken before the append, so that Log is given the offset where this datagram begins.
    unsigned start = GetDataSize();
    m_received += static_cast<unsigned>(n);
    AppendBuffer(block.data, static_cast<unsigned>(n));
    Log(start);
    debug::LogDebug("udpport", "UDP port %i received %i bytes.\n", m_port, static_cast<int>(n));
    DoFilter();
  }
}

bool UdpPort::Wait(double seconds) {
  if (!m_readable || !m_connected) return false;
  pollfd p{m_socket, POLLIN, 0};
  // Fractions of a millisecond are cut off: 0.25 s waits 250 ms, 0.0005 s becomes 0 and polls
  // without waiting.
  int ms = seconds > 0 ? static_cast<int>(seconds * 1000.0) : 0;
  // With a wait of zero or less the answer is true whether or not data has arrived; with a
  // positive wait it is true when poll reports an event.
  return poll(&p, 1, ms) > 0 || seconds <= 0;
}

void UdpPort::WriteData(const char* data, unsigned length) {
  if (!m_writable || !m_connected) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = m_destination;
  to.sin_port = htons(static_cast<uint16_t>(m_port));
  // One call makes one datagram. Nothing is queued: when the send fails, even because the socket
  // would block, the data is logged as an error and dropped.
  ssize_t n = sendto(m_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  if (n < 0) {
    debug::LogSocketError(errno, "Error during UDP sendto!");
    return;
  }
  debug::LogDebug("udpport", "UDP port %i wrote %i bytes.\n", m_port, static_cast<int>(n));
}

}  // namespace port
