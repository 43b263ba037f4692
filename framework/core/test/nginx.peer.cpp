#include "framework/core/test/nginx.peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "framework/core/test/scripted.server.h"
#include "framework/core/test/test.peer.h"

namespace test {
namespace {

bool Accepts(unsigned port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(port);
  bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(s);
  return up;
}

}  // namespace

NginxPeer::NginxPeer() {
  char tmpl[] = "/tmp/qm-nginx-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  m_dir = tmpl;
  m_www = m_dir + "/www";
  mkdir(m_www.c_str(), 0755);
  mkdir((m_dir + "/tmp").c_str(), 0755);
  m_port = UnusedPort();
  const std::string& d = m_dir;
  std::ofstream conf(d + "/nginx.conf");
  conf << "daemon off; master_process off; worker_processes 1; pid " << d << "/nginx.pid; error_log " << d
       << "/error.log;\nevents { worker_connections 256; }\nhttp { access_log off; client_body_temp_path " << d
       << "/tmp; proxy_temp_path " << d << "/tmp; fastcgi_temp_path " << d << "/tmp; uwsgi_temp_path " << d
       << "/tmp; scgi_temp_path " << d << "/tmp;\n keepalive_requests 100000; server { listen 127.0.0.1:" << m_port
       << "; root " << m_www << "; } }\n";
}

NginxPeer::~NginxPeer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
}

bool NginxPeer::Start() {
  if (m_dir.empty()) return false;
  const std::string binary = RequirePeer("nginx");
  if (binary.empty()) return false;
  m_pid = fork();
  if (m_pid == 0) {
    execl(binary.c_str(), binary.c_str(), "-c", (m_dir + "/nginx.conf").c_str(), "-p", m_dir.c_str(), "-e",
          (m_dir + "/error.log").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {  // at most 5 s
    if (Accepts(m_port)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace test
