#pragma once
// A loopback HTTP peer for tests: answers each request with scripted bytes,
// or misbehaves on purpose (stalls, lies, resets). Runs on its own thread;
// every loop is bounded by the stop flag and short poll time-outs.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct Reply {
  std::string bytes;
  bool close = true;   // close the connection after sending
  bool reset = false;  // abort with RST after sending
  std::string later{};  // sent after a pause, so it comes as a packet of its own
};

class ScriptedServer {
 public:
  // `address`: any of 127.0.0.0/8 (another one than 127.0.0.1 stands for a
  // second machine), or "::1"; Port() is 0 when it cannot be bound.
  explicit ScriptedServer(std::function<Reply(const std::string& request)> handler,
                          const char* address = "127.0.0.1");
  ~ScriptedServer();
  unsigned Port() const { return m_port; }
  int Connections() const { return m_connections.load(); }
  std::vector<std::string> Requests();

 private:
  void Run();
  std::function<Reply(const std::string&)> m_handler;
  int m_listener = -1;
  unsigned m_port = 0;
  std::atomic<int> m_connections{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// A whole HTTP/1.1 response: the status line with its reason phrase, the
// Content-Length of `body`, the `extra` header lines (each ending "\r\n"),
// the blank line, then `body`.
std::string HttpResponse(int status, const std::string& body, const std::string& extra = std::string());

// 127.0.0.1 on `port`.
sockaddr_in LoopbackAddress(unsigned port);
// A socket of `type` bound to a free port of 127.0.0.1 (or `address`, "::1"
// included), stored in `port`.
int BindLoopback(int type, unsigned& port, const char* address = "127.0.0.1");
// A port on 127.0.0.1 nobody uses, for TCP (SOCK_STREAM) or UDP (SOCK_DGRAM).
unsigned UnusedPort(int type = SOCK_STREAM);

}  // namespace test
