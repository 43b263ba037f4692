/*
 * Answers requests on a port the kernel picks with whatever a test's handler returns, using one
 * background thread that polls the listener and its clients. The constructor binds and listens
 * before it starts the thread, so clients can connect as soon as it returns. Each request is
 * recorded under the lock and then given to the handler on the server's thread; the Reply decides
 * what is sent and whether the connection is closed or reset. The free functions bind sockets,
 * find a port for another process and build response text.
 */
#include "framework/core/test/scripted.server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>

namespace test {

ScriptedServer::ScriptedServer(std::function<Reply(const std::string&)> handler, const char* address)
    : m_handler(std::move(handler)) {
  m_listener = BindLoopback(SOCK_STREAM | SOCK_CLOEXEC, m_port, address);
  listen(m_listener, 16);
  m_thread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  m_stop = true;
  m_thread.join();
  // The loop notices m_stop after at most one 10 ms poll once it is idle. The listener may be
  // closed only after the join, because Run polls it until then.
  close(m_listener);
}

std::vector<std::string> ScriptedServer::Requests() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_requests;
}

void ScriptedServer::Run() {
  struct Client {
    int fd;
    std::string in;
  };
  std::vector<Client> clients;
  while (!m_stop) {
    // Entry 0 is the listener and entry i belongs to clients[i - 1]. A client accepted below gets
    // its entry in the next round, and a closed one is only marked with -1 until the loop is over,
    // so the pairing holds.
    std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
    for (Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 10) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept(m_listener, nullptr, nullptr);
      if (fd != -1) {
        clients.push_back({fd, ""});
        ++m_connections;
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      Client& c = clients[i - 1];
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      ssize_t n = recv(c.fd, chunk, sizeof(chunk), 0);
      if (n <= 0) {
        close(c.fd);
        c.fd = -1;
        continue;
      }
      c.in.append(chunk, n);
      size_t end;
      // One read may bring several requests or only part of one; a part waits in c.in. Bytes after
      // the blank line count as the start of the next request.
      while (c.fd != -1 && (end = c.in.find("\r\n\r\n")) != std::string::npos) {
        std::string request = c.in.substr(0, end + 4);
        c.in.erase(0, end + 4);
        {
          // The lock ends before the handler runs, so the handler may call Requests() and finds
          // the current request in it.
          std::lock_guard<std::mutex> lock(m_lock);
          m_requests.push_back(request);
        }
        Reply reply = m_handler(request);
        if (!reply.bytes.empty()) send(c.fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (!reply.later.empty()) {
          usleep(20000);
          send(c.fd, reply.later.data(), reply.later.size(), MSG_NOSIGNAL);
        }
        if (reply.reset) {
          // Lingering with a time of 0 makes close send a reset instead of the normal end of the
          // connection.
          linger l{1, 0};
          setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        }
        if (reply.close || reply.reset) {
          close(c.fd);
          c.fd = -1;
        }
      }
    }
    std::vector<Client> open;
    for (Client& c : clients)
      if (c.fd != -1) open.push_back(c);
    clients.swap(open);
  }
  for (Client& c : clients) close(c.fd);
}

sockaddr_in LoopbackAddress(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

int BindLoopback(int type, unsigned& port, const char* address) {
  if (std::strchr(address, ':')) {
    int s = socket(AF_INET6, type, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &a.sin6_addr);
    socklen_t size = sizeof(a);
    // Port 0 tells the caller there is no such address here.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      a.sin6_port = 0;
    port = ntohs(a.sin6_port);
    return s;
  }
  int s = socket(AF_INET, type, 0);
  sockaddr_in a = LoopbackAddress(0);
  inet_pton(AF_INET, address, &a.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t size = sizeof(a);
  // The bind asked for port 0, which lets the kernel choose, so the real port has to be read back.
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return s;
}

namespace {

// The kernel's range of ports for outgoing connections and bind(0).
void EphemeralPorts(unsigned* low, unsigned* high) {
  *low = 32768;
  *high = 60999;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned l = 0, h = 0;
  if (range >> l >> h && l <= h) {
    *low = l;
    *high = h;
  }
}

bool Bindable(int type, unsigned port) {
  int s = socket(AF_INET, type, 0);
  if (s < 0) return false;
  sockaddr_in a = LoopbackAddress(port);
  bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(s);
  return free;
}

}  // namespace

// The port is for another process (nginx, a name server) to listen on
// later, so it is picked outside the ephemeral range: a port bind(0) hands
// out may meanwhile be taken by any outgoing connection on the machine (a
// test beside this one), and the peer then fails to bind it. From a
// random place, so that tests running side by side pick apart.
unsigned UnusedPort(int type) {
  unsigned low = 0, high = 0;
  EphemeralPorts(&low, &high);
  // Above 10080, the last of the ports browsers keep pages off.
  unsigned first = 10100, last = low > first ? low - 1 : 0;
  // With low = 32768 the ports are 10100 to 32767. If too few lie below the ephemeral range, those
  // above it are tried: high = 60999 gives 61000 to 65535.
  if (last < first + 1000) {
    first = high + 1;
    last = 65535;
  }
  if (last >= first + 1000) {
    const unsigned count = last - first + 1;
    const unsigned start = std::random_device()() % count;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned port = first + (start + i) % count;
      if (Bindable(type, port)) return port;
    }
  }
  // Nothing outside the range was free, so the kernel's own choice has to do.
  unsigned port = 0;
  close(BindLoopback(type, port));
  return port;
}

// `extra` must consist of whole header lines, each ending in CRLF, because the blank line that
// ends the headers follows it directly.
std::string HttpResponse(int status, const std::string& body, const std::string& extra) {
  const char* reason = status == 200 ? "OK" : status == 304 ? "Not Modified" : status == 404 ? "Not Found" : "Error";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

}  // namespace test
