/*
 * Runs nginx as a direct child on a temporary folder, with the config, logs and scratch files all
 * inside it. The constructor makes the folder and picks a port; ports and text added later reach
 * nginx at the next Start, which rewrites the config, forks and probes until every port accepts. A
 * positive m_pid marks a child still to be stopped and reaped.
 */
#include "framework/core/test/nginx.peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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
  // On failure m_dir stays empty, which makes Start return false and the destructor remove
  // nothing.
  if (!mkdtemp(tmpl)) return;
  m_dir = tmpl;
  m_www = m_dir + "/www";
  mkdir(m_www.c_str(), 0755);
  mkdir((m_dir + "/tmp").c_str(), 0755);
  m_port = UnusedPort();
}

unsigned NginxPeer::AddPort() {
  unsigned p = UnusedPort();
  m_more_ports.push_back(p);
  return p;
}

void NginxPeer::WriteConfig() {
  const std::string& d = m_dir;
  std::ofstream conf(d + "/nginx.conf");
  if (m_echo) conf << "load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;\n";
  conf << "daemon off; master_process off; worker_processes 1; pid " << d << "/nginx.pid; error_log " << d
       << "/error.log;\nevents { worker_connections 256; }\nhttp { client_body_temp_path " << d
       << "/tmp; proxy_temp_path " << d << "/tmp; fastcgi_temp_path " << d << "/tmp; uwsgi_temp_path " << d
       << "/tmp; scgi_temp_path " << d << "/tmp; gzip off;\n log_format peer '$request|$http_if_modified_since|$status';"
       << " access_log " << d << "/access.log peer;\n keepalive_requests 100000; server { listen 127.0.0.1:" << m_port
       << ";";
  for (unsigned p : m_more_ports) conf << " listen 127.0.0.1:" << p << ";";
  // The added text lands inside the server block; the two braces close server and http.
  conf << " root " << m_www << ";\n" << m_extra << " } }\n";
}

std::string NginxPeer::AccessLog() const {
  std::ifstream in(m_dir + "/access.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void NginxPeer::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  // Keeps the destructor from signalling a number the system may since have given to another
  // process.
  m_pid = -1;
}

NginxPeer::~NginxPeer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // Waits for the exit, so that nginx no longer writes into the folder while it is removed.
    waitpid(m_pid, nullptr, 0);
  }
  if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
}

bool NginxPeer::Start() {
  if (m_dir.empty()) return false;
  WriteConfig();
  const std::string binary = RequirePeer("nginx");
  if (binary.empty()) return false;
  m_pid = fork();
  if (m_pid == 0) {
    // A test that dies (a time-out, a crash) takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execl(binary.c_str(), binary.c_str(), "-c", (m_dir + "/nginx.conf").c_str(), "-p", m_dir.c_str(), "-e",
          (m_dir + "/error.log").c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {  // at most 5 s
    bool all = Accepts(m_port);
    // After the first port that refuses, the others are not tried in this round.
    for (unsigned p : m_more_ports) all = all && Accepts(p);
    if (all) return true;
    usleep(10000);
  }
  // The child may still be running here; m_pid stays set, so the destructor stops it.
  return false;
}

}  // namespace test
