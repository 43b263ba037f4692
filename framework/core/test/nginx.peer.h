#pragma once
// A real nginx serving a throw-away folder on a free 127.0.0.1 port, run
// unprivileged from its own config, for end-to-end HTTP tests and benchmarks.
// Stopped, and its folder removed, on destruction. nginx is looked up in
// PATH; when it is missing, Start fails the calling test naming it.
#include <sys/types.h>

#include <string>

namespace test {

class NginxPeer {
 public:
  NginxPeer();  // makes the folder (www/ to serve) and the config; does not start
  ~NginxPeer();
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  // Starts nginx and waits (bounded) until it accepts connections.
  bool Start();

  const std::string& www() const { return m_www; }
  unsigned port() const { return m_port; }

 private:
  std::string m_dir;
  std::string m_www;
  unsigned m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace test
