#pragma once
// resolv.conf and the hosts file as the resolver reads them for every
// lookup, so that no file put in their place can hold a lookup: each is
// read as a regular file only, opened without waiting, so a FIFO, a device
// (/dev/zero), a folder or one that cannot be read is taken as empty and
// said once, until it changes, through `say`. Each is read a block at a
// time, a line at a time into what is made of it (the hosts file's index,
// the configuration), so a file of any size costs what its lines give,
// never the whole file at once: a line longer than kLongestResolverLine is
// passed over, and reading stops at a bound far past any real file
// (kMostResolvConfBytes, kMostHostsBytes), the lines within it used; each
// said once. Each is read again only when it changed (its device, inode,
// size, mode, modification or change time, to the nanosecond), so lookups
// cost a stat() each, not a read. A missing file is empty and said nothing
// of, as the system's resolver takes it.
// The resolver's thread alone calls it; it owns what it read.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

namespace page {

// Hosts files that block advertisers' names run to tens of megabytes.
constexpr uint64_t kMostResolvConfBytes = uint64_t(16) << 20;
constexpr uint64_t kMostHostsBytes = uint64_t(256) << 20;
constexpr size_t kLongestResolverLine = 64 << 10;

// Where the resolver reads, and the environment's words over the file.
struct ResolverSources {
  std::string resolv_conf = "/etc/resolv.conf";
  std::string hosts = "/etc/hosts";
  std::optional<std::string> res_options;  // RES_OPTIONS
  std::optional<std::string> localdomain;  // LOCALDOMAIN
  uint64_t most_resolv_conf_bytes = kMostResolvConfBytes;
  uint64_t most_hosts_bytes = kMostHostsBytes;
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
  // Whether `file` changed since it was last read, and is to be read (a
  // missing one is not: it is empty).
  enum class Change { kNone, kMissing, kRead };
  Change Changed(Watched* file);
  // Each line of `file` handed to `line`; what was refused or passed over
  // said.
  void ReadLines(const Watched& file, const std::function<void(std::string_view)>& line);

  const ResolverSources m_sources;
  const std::function<void(std::string_view)> m_say;
  Watched m_resolv_conf, m_hosts_file;
  ResolverConfig m_config;
  HostsFile m_hosts;
  size_t m_reads = 0;
};

}  // namespace page
