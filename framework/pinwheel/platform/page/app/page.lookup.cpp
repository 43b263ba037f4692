#include "framework/pinwheel/platform/page/app/page.lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "framework/core/string/escaped.line.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/standard.lines.h"
#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

namespace page {

namespace {

using core::Clock::MonotonicMicroseconds;

// `name` as `localhost` is matched: its ASCII letters in lower case and
// one last dot left off ("LocalHost." is "localhost").
std::string FoldedName(std::string_view name) {
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

uint64_t Microseconds(double seconds) { return uint64_t(std::max(seconds, 0.0) * 1e6); }

// c-ares opens its sockets without close-on-exec; a program started by
// this process must not hold them.
int CloseOnExec(ares_socket_t socket, int, void*) {
  fcntl(socket, F_SETFD, FD_CLOEXEC);
  return ARES_SUCCESS;
}

// `servers` as c-ares takes them: a list, linked through the vector.
std::vector<ares_addr_port_node> ServerNodes(const std::vector<ServerAddress>& servers) {
  std::vector<ares_addr_port_node> nodes(servers.size());
  for (size_t i = 0; i < servers.size(); ++i) {
    ares_addr_port_node& node = nodes[i];
    node.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    const bool ipv4 = servers[i].address.family == port::NetAddress::kIpv4;
    node.family = ipv4 ? AF_INET : AF_INET6;
    std::memcpy(ipv4 ? static_cast<void*>(&node.addr.addr4) : static_cast<void*>(&node.addr.addr6),
                servers[i].address.bytes, ipv4 ? 4 : 16);
    node.udp_port = node.tcp_port = servers[i].port;
  }
  return nodes;
}

}  // namespace

// A lookup on the resolver's thread: a channel of its own, so that
// cancelling it (ares_destroy; c-ares cancels a whole channel at once)
// ends this name's lookup and no other. Only the thread touches it.
struct Names::Query {
  Names* names = nullptr;
  uint64_t lookup = 0;
  ares_channel channel = nullptr;
  bool answered = false;  // its callback came: the channel is to go
};

namespace {

std::function<void(std::string_view)> SayOrStandardError(std::function<void(std::string_view)> say) {
  if (say) return say;
  return [](std::string_view line) { core::StandardLines::Err().Line(line); };
}

ResolverSources SourcesOf(const NameServers& servers) {
  ResolverSources sources;
  if (!servers.resolv_conf.empty()) sources.resolv_conf = servers.resolv_conf;
  if (!servers.hosts.empty()) sources.hosts = servers.hosts;
  // Read here, on the caller's thread: no thread of ours reads the
  // environment while another may change it.
  if (const char* words = std::getenv("RES_OPTIONS")) sources.res_options = words;
  if (const char* words = std::getenv("LOCALDOMAIN")) sources.localdomain = words;
  return sources;
}

}  // namespace

Names::Names(NameServers servers)
    : m_servers([&servers] {
        servers.say = SayOrStandardError(std::move(servers.say));
        return std::move(servers);
      }()),
      m_files(SourcesOf(m_servers), m_servers.say),
      m_table(Microseconds(m_servers.keep_seconds), Microseconds(m_servers.keep_failed_seconds)),
      m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Once for the process, never undone, as the library asks.
  static const int initialized = ares_library_init(ARES_LIB_INIT_ALL);
  (void)initialized;
  std::string why;
  if (!m_servers.servers.empty() && !ReadServerList(m_servers.servers, &m_listed, &why))
    m_servers.say("resolver: the name servers \"" + core::EscapedLine(m_servers.servers) + "\" (QM_NAME_SERVERS) " +
                  why + "; resolv.conf's are asked instead\n");
}

Names::~Names() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ending = true;
  }
  Wake();
  if (m_thread.joinable()) m_thread.join();
  if (m_wake >= 0) close(m_wake);
}

size_t Names::Running() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_table.Running();
}

bool Names::Started() {
  if (m_thread.joinable()) return true;
  if (m_wake < 0) return false;
  try {
    m_thread = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Names::Wake() const {
  if (m_wake >= 0) eventfd_write(m_wake, 1);
}

port::NetAddress Names::AnswerOfFiles(const std::string& host) const {
  if (m_servers.lookups.find('f') != std::string::npos) {
    const port::NetAddress address = m_files.Hosts().Find(host);
    if (address.Valid()) return address;
  }
  const std::string name = FoldedName(host);
  if (name == "localhost" || (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0))
    return port::NetAddress::FromIpv4(htonl(INADDR_LOOPBACK));
  return port::NetAddress();
}

void Names::StartQuery(uint64_t lookup, const std::string& host, std::vector<std::unique_ptr<Query>>* running) {
  m_files.Refresh();
  const port::NetAddress known = AnswerOfFiles(host);
  if (known.Valid() || m_servers.lookups.find('b') == std::string::npos) return Tell(lookup, known);

  // Everything c-ares would read resolv.conf for is given, so it reads no
  // file (it reads resolv.conf unless servers, search list, ndots, sort
  // list and lookups all are), and lookups "b" keeps it off the hosts
  // file, which was answered above.
  const ResolverConfig& config = m_files.Config();
  std::vector<char*> search;
  for (const std::string& domain : config.search) search.push_back(const_cast<char*>(domain.c_str()));
  ares_options options{};
  options.nservers = 0;
  options.domains = search.data();
  options.ndomains = int(search.size());
  options.ndots = config.ndots;
  options.lookups = const_cast<char*>("b");
  options.nsort = 0;
  options.timeout = config.timeout_seconds * 1000;
  options.tries = config.attempts;
  const int mask = ARES_OPT_SERVERS | ARES_OPT_DOMAINS | ARES_OPT_NDOTS | ARES_OPT_LOOKUPS | ARES_OPT_SORTLIST |
                   ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;

  // The servers listed, else resolv.conf's, else this host's own, as the
  // system's resolver asks when resolv.conf names none.
  std::vector<ServerAddress> servers = !m_listed.empty() ? m_listed : config.servers;
  if (servers.empty()) servers.push_back(ServerAddress{port::NetAddress::FromIpv4(htonl(INADDR_LOOPBACK)), 53});
  std::vector<ares_addr_port_node> nodes = ServerNodes(servers);

  auto query = std::make_unique<Query>();
  query->names = this;
  query->lookup = lookup;
  if (ares_init_options(&query->channel, &options, mask) != ARES_SUCCESS ||
      ares_set_servers_ports(query->channel, nodes.data()) != ARES_SUCCESS) {
    if (query->channel) ares_destroy(query->channel);
    return Tell(lookup, port::NetAddress());
  }
  ares_set_socket_configure_callback(query->channel, CloseOnExec, nullptr);
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_INET;  // IPv6 only as a literal, as the client connects
  hints.ai_flags = ARES_AI_NOSORT;
  ares_getaddrinfo(query->channel, host.c_str(), nullptr, &hints, &Names::Answered, query.get());
  running->push_back(std::move(query));
}

void Names::Answered(void* arg, int status, int, ares_addrinfo* answer) {
  const port::NetAddress address = AddressOfAnswer(status, answer);
  if (answer) ares_freeaddrinfo(answer);
  // Its channel destroyed: no one waits for it.
  if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED) return;
  auto* query = static_cast<Query*>(arg);
  query->answered = true;
  query->names->Tell(query->lookup, address);
}

void Names::Tell(uint64_t lookup, const port::NetAddress& address) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const NameTable::Asker asker : m_table.Answer(lookup, address, MonotonicMicroseconds()))
    reinterpret_cast<HostLookup*>(asker)->Tell(address);
}

void Names::Serve() {
  pthread_setname_np(pthread_self(), "page resolver");
  std::vector<std::unique_ptr<Query>> running;
  std::vector<pollfd> fds;
  std::vector<size_t> owners;  // each descriptor's lookup in `running`, after the wake's
  std::vector<bool> read;      // lookups that read a socket in this turn
  const auto drop_answered = [&running] {
    for (auto q = running.begin(); q != running.end();) {
      if ((*q)->answered) {
        ares_destroy((*q)->channel);
        q = running.erase(q);
      } else {
        ++q;
      }
    }
  };
  for (;;) {
    // Drained before the orders are taken, so an order given after is
    // woken for.
    eventfd_t woken;
    eventfd_read(m_wake, &woken);
    std::vector<std::pair<uint64_t, std::string>> start;
    std::vector<uint64_t> cancel;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_ending) break;
      start.swap(m_to_start);
      cancel.swap(m_to_cancel);
    }
    for (const uint64_t lookup : cancel) {
      const auto asked = std::find_if(start.begin(), start.end(), [&](const auto& s) { return s.first == lookup; });
      if (asked != start.end()) {
        start.erase(asked);  // left before it was made
        continue;
      }
      const auto q = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r->lookup == lookup; });
      if (q == running.end()) continue;  // answered meanwhile
      ares_destroy((*q)->channel);
      running.erase(q);
    }
    for (const auto& s : start) StartQuery(s.first, s.second, &running);
    drop_answered();
    m_queries.store(running.size(), std::memory_order_relaxed);

    fds.assign(1, pollfd{m_wake, POLLIN, 0});
    owners.clear();
    int timeout_ms = -1;
    for (size_t r = 0; r < running.size(); ++r) {
      Query* q = running[r].get();
      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      const int bits = ares_getsock(q->channel, sockets, ARES_GETSOCK_MAXNUM);
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        const short events = short((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) | (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
        if (!events) continue;
        fds.push_back(pollfd{sockets[i], events, 0});
        owners.push_back(r);
      }
      timeval next;
      if (ares_timeout(q->channel, nullptr, &next)) {
        const int ms = int(std::min<long>(next.tv_sec, 3600) * 1000 + (next.tv_usec + 999) / 1000);
        timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
      }
    }
    poll(fds.data(), fds.size(), timeout_ms);

    // Each lookup reads what came on its sockets, and the time-outs of the
    // others run (a retry sent, or the lookup given up as resolv.conf says).
    read.assign(running.size(), false);
    for (size_t i = 1; i < fds.size(); ++i) {
      Query* q = running[owners[i - 1]].get();
      if (!fds[i].revents || q->answered) continue;
      read[owners[i - 1]] = true;
      const bool in = fds[i].revents & (POLLIN | POLLERR | POLLHUP), out = fds[i].revents & POLLOUT;
      ares_process_fd(q->channel, in ? fds[i].fd : ARES_SOCKET_BAD, out ? fds[i].fd : ARES_SOCKET_BAD);
    }
    for (size_t r = 0; r < running.size(); ++r)
      if (!read[r] && !running[r]->answered) ares_process_fd(running[r]->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    drop_answered();
    m_queries.store(running.size(), std::memory_order_relaxed);
  }
  for (const auto& q : running) ares_destroy(q->channel);
}

const std::shared_ptr<Names>& SystemNames() {
  // Never freed: lookups may be dropped as the process ends.
  static const auto* const names = [] {
    NameServers servers;
    if (const char* test_servers = std::getenv("QM_NAME_SERVERS")) servers.servers = test_servers;
    return new std::shared_ptr<Names>(std::make_shared<Names>(servers));
  }();
  return *names;
}

port::NetAddress AddressOfAnswer(int status, const ares_addrinfo* answer) {
  if (status != ARES_SUCCESS || !answer) return port::NetAddress();
  for (const ares_addrinfo_node* node = answer->nodes; node; node = node->ai_next) {
    if (node->ai_family != AF_INET || !node->ai_addr || node->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in address;
    std::memcpy(&address, node->ai_addr, sizeof address);
    if (address.sin_family != AF_INET) continue;
    return port::NetAddress::FromIpv4(address.sin_addr.s_addr);
  }
  return port::NetAddress();
}

HostLookup::HostLookup(const std::shared_ptr<Names>& names, const std::string& host)
    : m_names(names), m_host(host), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  Names& n = *m_names;
  std::lock_guard<std::mutex> hold(n.m_lock);
  const NameTable::Asked asked = n.m_table.Ask(host, NameTable::Asker(this), MonotonicMicroseconds());
  if (asked.answered) {
    Tell(asked.address);
    return;
  }
  if (!asked.start) return;  // it joins the name's lookup
  if (!n.Started()) {
    n.m_table.Leave(host, NameTable::Asker(this));
    m_refused = true;
    if (m_fd >= 0) eventfd_write(m_fd, 1);
    return;
  }
  n.m_to_start.emplace_back(asked.start, host);
  n.Wake();
}

HostLookup::~HostLookup() {
  {
    // An answer that came was told under the lock: past it, the resolver
    // writes to this lookup no more.
    std::lock_guard<std::mutex> hold(m_names->m_lock);
    if (!m_refused && !m_done.load(std::memory_order_relaxed)) {
      const uint64_t cancel = m_names->m_table.Leave(m_host, NameTable::Asker(this));
      if (cancel) {
        m_names->m_to_cancel.push_back(cancel);
        m_names->Wake();
      }
    }
  }
  if (m_fd >= 0) close(m_fd);
}

void HostLookup::Tell(const port::NetAddress& address) {
  m_address = address;
  m_done.store(true, std::memory_order_release);
  if (m_fd >= 0) eventfd_write(m_fd, 1);
}

}  // namespace page
