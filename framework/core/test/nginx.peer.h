#pragma once
// A real nginx serving a throw-away folder on a free 127.0.0.1 port, run
// unprivileged from its own config, for end-to-end HTTP tests and benchmarks.
// Stopped, and its folder removed, on destruction. nginx is looked up in
// PATH; when it is missing, Start fails the calling test naming it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class NginxPeer {
 public:
  NginxPeer();  // makes the folder (www/ to serve) and the config; does not start
  ~NginxPeer();
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  // Before Start: text added inside the server block (locations,
  // directives), and one more free port the same server listens on.
  void AddServerConfig(const std::string& text) { m_extra += text + "\n"; }
  unsigned AddPort();
  // Before Start: loads Debian's echo module (echo_sleep and friends).
  void LoadEchoModule() { m_echo = true; }

  // Writes the config, starts nginx and waits (bounded) until it accepts
  // connections on every port. Also starts it again after Kill.
  bool Start();
  // kill -9 by PID (one process: master_process is off) and reap it.
  void Kill();

  const std::string& www() const { return m_www; }
  unsigned port() const { return m_port; }
  pid_t pid() const { return m_pid; }
  // One line per request: "$request|$http_if_modified_since|$status".
  std::string AccessLog() const;

 private:
  void WriteConfig();
  std::string m_dir;
  std::string m_www;
  std::string m_extra;
  unsigned m_port = 0;
  std::vector<unsigned> m_more_ports;
  bool m_echo = false;
  pid_t m_pid = -1;
};

}  // namespace test
