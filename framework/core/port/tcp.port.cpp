/*
 * Runs one TCP stream over non-blocking sockets, either connecting out or accepting a peer on a
 * listener. Connect and ConnectTo meet in Open, which drops what the new request cannot reuse and
 * lets ReConnect create the socket. Update must then be called repeatedly: it completes the
 * connect or accepts a peer, sends pending bytes and receives new ones into the base class's
 * buffer, log and filter. The data socket and the listener are separate, so a listening port can
 * take its next peer after a disconnect, one at a time.
 */
#include "framework/core/port/tcp.port.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "framework/core/debug/log.h"
#include "framework/core/port/net.buffer.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/socket.util.h"
#include "framework/core/string/escaped.line.h"

namespace port {

namespace {

// Bounds one update's receive loop (64 KiB per round).
const int kMaxReceiveRounds = 256;

}  // namespace

TcpPort::TcpPort(PortManager* manager, bool externalBuffersOnly) : Port(manager, externalBuffersOnly) {}

TcpPort::~TcpPort() {
  if (m_socket != -1) CloseSocket(m_socket);
  StopListening();
}

void TcpPort::StopListening() {
  if (m_listener == -1) return;
  CloseSocket(m_listener);
  debug::LogDebug("tcpport", "TCP port %u stopped listening.\n", m_port);
}

bool TcpPort::Connect(unsigned port, const qm::string& location, const qm::string& mode) {
  NetAddress address;
  // Listening needs no remote address, so the lookup, which can block, is skipped.
  if (mode.find('l') == qm::string::npos && m_manager) address = m_manager->Resolve(location, port);
  return Open(port, address, location, mode);
}

bool TcpPort::ConnectTo(unsigned port, const NetAddress& address, const qm::string& mode) {
  if (mode.find('l') != qm::string::npos) return false;
  return Open(port, address, address.Text(), mode);
}

bool TcpPort::Open(unsigned port, const NetAddress& address, const qm::string& shown, const qm::string& mode) {
  // A listener is never reused: even a request for the same port number closes it and binds a new
  // one.
  if (m_listening) {
    if (m_connected || m_connecting) Disconnect();
    StopListening();
    m_listening = false;
  }
  ParseMode(mode);
  m_listening = mode.find('l') != qm::string::npos;

  if (!m_listening && !address.Valid()) {
    // A failed lookup also ends the current connection, so the port does not go on talking to its
    // former peer.
    if (m_connected || m_connecting) Disconnect();
    return false;
  }
  if (m_connected || m_connecting) {
    // An attempt still in progress is reused too. The new mode was parsed above, so its read and
    // write rights already apply to the old socket.
    if (address == m_remote && port == m_port) {
      debug::LogDebug("tcpport", "Connection of TCP port %i to %s was reused for %s.\n", port,
                      core::EscapedLine(shown).c_str(), ModeText());
      return true;
    }
    Disconnect();
  }
  m_port = port;
  m_remote = address;
  debug::LogDebug("tcpport", "Opening TCP port %i to %s for %s.\n", port, core::EscapedLine(shown).c_str(), ModeText());
  return ReConnect();
}

bool TcpPort::Fail(const char* message) {
  // Must directly follow the failed call, as CheckSocket reads errno. CheckSocket lets EAGAIN pass
  // as no error and leaves the socket open, which is why the next line closes it.
  CheckSocket(m_socket, -1, message, true);
  if (m_socket != -1) CloseSocket(m_socket);
  return false;
}

bool TcpPort::ReConnect() {
  if (m_listening) {
    if (m_listener == -1) {
      m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (m_listener == -1) {
        debug::LogSocketError(errno, "Failed to create TCP listener socket!");
        m_listening = false;
        return false;
      }
      int one = 1;
      // Lets the port be bound again while connections of an earlier listener linger in TIME_WAIT.
      setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_ANY);
      // A port number never set becomes 0, for which the system picks a free port; getsockname
      // below stores the real number in m_port.
      local.sin_port = htons(static_cast<uint16_t>(m_port == 0xFFFFFFFFu ? 0 : m_port));
      const char* failure = nullptr;
      if (bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == -1) {
        failure = "Failed to bind TCP listener socket!";
      } else if (listen(m_listener, 1) == -1) {
        failure = "TCP socket listen failed!";
      }
      if (failure) {
        debug::LogSocketError(errno, failure);
        CloseSocket(m_listener);
        m_listening = false;
        return false;
      }
      socklen_t size = sizeof(local);
      if (getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &size) == 0) m_port = ntohs(local.sin_port);
    }
    debug::LogDebug("tcpport", "Listening on TCP port %i...\n", m_port);
    // Its answer is ignored: no peer is connected yet, but listening already counts as success
    // here.
    Port::ReConnect();
    return true;
  }

  m_established = false;
  m_polled = Polled::kUnknown;  // no poll has seen the socket made here
  m_readable_bytes = 1;         // the kernel's default for a new socket
  sockaddr_storage remote;
  const socklen_t remote_size = m_remote.ToSockaddr(m_port, &remote);
  if (remote_size == 0) return false;
  m_socket = socket(remote.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_socket == -1) return Fail("Failed to create TCP socket!");
  int result = connect(m_socket, reinterpret_cast<sockaddr*>(&remote), remote_size);
  // EINPROGRESS is the normal answer of a non-blocking connect. One that succeeds at once is also
  // marked as connecting, and the next Update finds it done.
  if (result == -1 && errno != EINPROGRESS) return Fail("Failed to connect TCP port!");
  m_connecting = true;
  debug::LogDebug("tcpport", "Waiting for connection on TCP port %i...\n", m_port);
  return Port::ReConnect();
}

void TcpPort::Disconnect() {
  m_polled = Polled::kUnknown;  // the poll was of the socket closed here
  if (m_connected || m_connecting) {
    CloseSocket(m_socket);
    // Unsent bytes were meant for this peer and must not reach the next one. Received bytes stay
    // in the buffer for ReadData.
    m_pending.clear();
    debug::LogDebug("tcpport", "TCP port %i is disconnected.\n", m_port);
    if (m_listening) debug::LogDebug("tcpport", "Listening on TCP port %i...\n", m_port);
  }
  // Comes last because it clears the flags tested above.
  Port::Disconnect();
}

void TcpPort::Established() {
  m_connecting = false;
  m_connected = true;
  m_established = true;
  debug::LogDebug("tcpport", "Connection established on TCP port %i.\n", m_port);
}

void TcpPort::Update() {
  // A poll result serves one update; it is cleared at once so that a stale one cannot suppress a
  // later receive.
  const Polled polled = m_polled;
  m_polled = Polled::kUnknown;
  if (!m_connected && !m_connecting && m_listening && m_listener != -1) {
    sockaddr_in peer{};
    socklen_t size = sizeof(peer);
    int s = accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s == -1) {
      if (errno != EWOULDBLOCK && errno != EAGAIN) debug::LogSocketError(errno, "Error attempting to accept a TCP connection!");
      return;
    }
    m_socket = s;
    m_readable_bytes = 1;
    m_remote = NetAddress::FromIpv4(peer.sin_addr.s_addr);
    m_connected = true;
    char dotted[16];
    debug::LogDebug("tcpport", "Incoming connection accepted from '%s' on TCP port %i!\n",
                    DottedAddress(m_remote.Ipv4(), dotted), m_port);
  }
  if (m_connecting) {
    int error = 0;
    int state = PollConnect(m_socket, error);
    if (state == 1) return;
    if (state == -1) {
      // A refused or failed connect: report it, do not pretend to be connected.
      debug::LogSocketError(error, "Failed to connect TCP port!");
      Disconnect();
      return;
    }
    Established();
  }
  if (!m_connected) return;
  FlushPending();
  // FlushPending may have disconnected the port, hence the second test. Without a poll result the
  // receive is simply tried.
  if (m_connected && m_readable && polled != Polled::kQuiet) Receive(polled == Polled::kReadable);
}

// Reads until the queue is empty, the bound is used up or the rounds run out. With until_short, a
// read of 1200 bytes where 65536 were wanted ends the loop and saves a further call that would
// just report EAGAIN.
void TcpPort::Receive(bool until_short) {
  NetBuffer block;
  // A bound of 100000 bytes asks for 65536 first and for at most 34464 after that. Without a bound
  // the limit is 256 rounds of 64 KiB, or 16 MiB.
  size_t left = m_receive_bound ? m_receive_bound : size_t(kMaxReceiveRounds) * NetBuffer::kSize;
  for (int round = 0; round < kMaxReceiveRounds && left > 0; ++round) {
    const size_t wanted = std::min<size_t>(left, NetBuffer::kSize);
    ssize_t n = recv(m_socket, block.data, wanted, 0);
    // At least one byte was asked for, so zero means that the peer closed its side. Unlike an
    // error, this does not reconnect.
    if (n == 0) {
      Disconnect();
      return;
    }
    if (n < 0) {
      if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return;
      debug::LogSocketError(errno, "Error during TCP receive!");
      Disconnect();
      // On a listening port this keeps the listener and waits for another peer; otherwise it
      // starts a new connect to the same address.
      ReConnect();
      return;
    }
    // Taken before the append, so that Log writes this chunk and not the older bytes still waiting
    // in the buffer.
    unsigned start = GetDataSize();
    m_received += static_cast<unsigned>(n);
    AppendBuffer(block.data, static_cast<unsigned>(n));
    Log(start);
    debug::LogDebug("tcpport", "TCP port %i received %i bytes.\n", m_port, static_cast<int>(n));
    DoFilter();
    left -= static_cast<size_t>(n);
    // A stream socket reads short only once its queue is empty.
    if (until_short && static_cast<size_t>(n) < wanted) return;
  }
}

// Sets how many bytes must be queued before a poll reports the socket readable. The last accepted
// value is remembered to spare repeated system calls, and a failed call leaves it unchanged so the
// next one tries again.
void TcpPort::SetReadableBytes(int bytes) {
  bytes = std::max(bytes, 1);
  if (m_socket == -1 || bytes == m_readable_bytes) return;
  if (setsockopt(m_socket, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof(bytes)) == 0) m_readable_bytes = bytes;
}

bool TcpPort::ProbeAlive() {
  if (!m_connected || m_socket == -1) return m_connecting;
  pollfd p{m_socket, POLLIN, 0};
  // Nothing to read gives no sign of a close, so the connection counts as alive.
  if (poll(&p, 1, 0) <= 0) return true;
  char byte;
  // Peeking leaves the byte queued for the next Receive; zero bytes or a real error means the
  // connection is gone.
  ssize_t n = recv(m_socket, &byte, 1, MSG_PEEK);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return true;
  Disconnect();
  return false;
}

bool TcpPort::Wait(double seconds) {
  if (!m_readable || !m_connected) return false;
  pollfd p{m_socket, POLLIN, 0};
  // Fractions of a millisecond are cut off: 0.25 seconds wait 250 ms, 0.0005 do not wait. For zero
  // or less the answer is true even with no data.
  int ms = seconds > 0 ? static_cast<int>(seconds * 1000.0) : 0;
  return poll(&p, 1, ms) > 0 || seconds <= 0;
}

void TcpPort::WriteData(const char* data, unsigned length) {
  if (!m_writable || !m_connected || length == 0) return;
  // Queued behind bytes still unsent, which keeps the stream in order; what the system does not
  // take now goes out in a later Update.
  m_pending.append(data, length);
  FlushPending();
}

void TcpPort::FlushPending() {
  size_t sent = 0;
  while (sent < m_pending.size()) {
    // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE, which
    // would by default end the process.
    ssize_t n = send(m_socket, m_pending.data() + sent, m_pending.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
      debug::LogSocketError(errno, "Error during TCP send!");
      Disconnect();
      // Disconnect has emptied m_pending, so `sent` no longer fits it and the erase below must not
      // run.
      return;
    }
    sent += static_cast<size_t>(n);
    debug::LogDebug("tcpport", "TCP port %i wrote %i bytes.\n", m_port, static_cast<int>(n));
  }
  // If 600 of 1000 pending bytes were taken, the remaining 400 move to the front for the next
  // attempt.
  m_pending.erase(0, sent);
}

}  // namespace port
