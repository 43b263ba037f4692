/*
 * Interprets socket results for the ports: errors, the progress of a connect, and which IPv4
 * addresses belong to this machine. CheckSocket and CloseSocket take the descriptor by reference
 * and set it to -1 on closing, so the caller's variable cannot lead to a second close. Addresses
 * stay in network order and are converted just to inspect their first octet.
 */
#include "framework/core/port/socket.util.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

#include "framework/core/debug/log.h"

namespace port {

int GetSocketError() { return errno; }

bool CheckSocket(int& socket, int result, const char* message, bool close) {
  if (socket != -1 && result != -1) return true;
  // errno is read first, so callers must come here straight from the failed call.
  int error = GetSocketError();
  if (socket != -1 && (error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS)) return true;
  debug::LogSocketError(error, message ? message : "");
  if (close && socket != -1) CloseSocket(socket);
  return false;
}

void CloseSocket(int& socket) {
  if (socket == -1) return;
  // A listener or a socket that never connected has nothing to shut down and reports ENOTCONN,
  // which is expected.
  if (shutdown(socket, SHUT_RDWR) == -1 && errno != ENOTCONN) debug::LogSocketError(errno, "Failed to shut down socket!");
  if (close(socket) == -1) debug::LogSocketError(errno, "Error closing socket!");
  socket = -1;
}

int PollConnect(int socket, int& error) {
  error = 0;
  // A TCP socket tells its state in one call: still sending its SYN, past
  // the handshake, or closed (refused, reset, timed out: SO_ERROR says why).
  tcp_info info;
  socklen_t info_size = sizeof(info);
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &info_size) == 0 &&
      info_size > offsetof(tcp_info, tcpi_state)) {
    if (info.tcpi_state == TCP_SYN_SENT) return 1;
    // Any other state is past the handshake, even if the peer has closed its side since; a later
    // receive finds that out.
    if (info.tcpi_state != TCP_CLOSE) return 0;
    socklen_t size = sizeof(error);
    // Reading SO_ERROR also clears it, so the caller gets the reason once, through `error`.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == -1) error = errno;
    return error ? -1 : 0;
  }
  // Not TCP: writable means connected, or failed.
  pollfd p{socket, POLLOUT, 0};
  int n = poll(&p, 1, 0);
  if (n == 0) return 1;
  if (n < 0) {
    error = errno;
    return -1;
  }
  // Writable also means "failed": SO_ERROR tells which.
  socklen_t size = sizeof(error);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == -1) error = errno;
  return error ? -1 : 0;
}

uint32_t GetLocalIP() {
  static std::atomic<uint32_t> cached{0xFFFFFFFFu};
  uint32_t address = cached.load(std::memory_order_relaxed);
  if (address != 0xFFFFFFFFu) return address;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      uint32_t ip = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
      if ((ntohl(ip) >> 24) == 127) continue;
      address = ip;
      break;
    }
    freeifaddrs(list);
  }
  // Just a found address is kept, so a machine without a network yet is asked again on the next
  // call. Once stored, later interface changes go unnoticed.
  if (address != 0xFFFFFFFFu) cached.store(address, std::memory_order_relaxed);
  return address;
}

// The interfaces are listed afresh on each call; testing for loopback first spares that work.
bool IsOwnAddress(uint32_t address) {
  if ((ntohl(address) >> 24) == 127) return true;
  bool own = false;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a && !own; a = a->ifa_next) {
      if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
        own = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == address;
    }
    freeifaddrs(list);
  }
  return own;
}

const char* DottedAddress(uint32_t address, char (&text)[16]) {
  in_addr a;
  a.s_addr = address;
  if (!inet_ntop(AF_INET, &a, text, sizeof(text))) text[0] = 0;
  return text;
}

}  // namespace port
