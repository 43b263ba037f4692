#pragma once
// resolv.conf and the hosts file as the resolver reads them for every
// lookup, so that no file put in their place can hold a lookup: each is
// read as a regular file only (opened without waiting, at most
// kMostResolvConfBytes or kMostHostsBytes), so a FIFO, a device
// (/dev/zero), a folder, a file too big or one that cannot be read is
// taken as empty and said once, until it changes, through `say`. Each is
// read again only when it changed (its device, inode, size, mode,
// modification or change time), so lookups cost a stat() each, not a
// read. A missing file is empty and said nothing of, as the system's
// resolver takes it.
// The resolver's thread alone calls it; it owns what it read.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

namespace page {

constexpr uint64_t kMostResolvConfBytes = 64 << 10;
constexpr uint64_t kMostHostsBytes = 1 << 20;

// Where the resolver reads, and the environment's words over the file.
struct ResolverSources {
  std::string resolv_conf = "/etc/resolv.conf";
  std::string hosts = "/etc/hosts";
  std::optional<std::string> res_options;  // RES_OPTIONS
  std::optional<std::string> localdomain;  // LOCALDOMAIN
};

class ResolverFiles {
 public:
  // `say` takes a line (its end included) for standard error.
  ResolverFiles(ResolverSources sources, std::function<void(std::string_view)> say);

  // Each file read again if it changed since it was last read.
  void Refresh();
  // resolv.conf's configuration with the environment's over it; with no
  // search list given, the domain of this host's name as the search list,
  // as the system's resolver takes it.
  const ResolverConfig& Config() const { return m_config; }
  const HostsFile& Hosts() const { return m_hosts; }
  // The files read so far, for tests.
  size_t Reads() const { return m_reads; }

 private:
  struct Stamp {
    int error = 0;  // of stat(); the rest is 0 then
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const Stamp& o) const;
  };
  struct Watched {
    std::string path;
    uint64_t most_bytes;
    std::optional<Stamp> stamp;  // when read last
  };
  // The file's text when it changed since it was last read (empty when it
  // is refused), else nothing.
  std::optional<std::string> Changed(Watched* file);

  const ResolverSources m_sources;
  const std::function<void(std::string_view)> m_say;
  Watched m_resolv_conf, m_hosts_file;
  ResolverConfig m_config;
  HostsFile m_hosts;
  size_t m_reads = 0;
};

}  // namespace page
