#include "framework/pinwheel/platform/page/app/page.resolver.files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/core/file/text.file.h"
#include "framework/core/string/escaped.line.h"

namespace page {

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The domain of this host's name ("b.example" of "a.b.example"), empty
// when it has none.
std::string HostDomain() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  const char* dot = std::strchr(name, '.');
  return dot && dot[1] ? dot + 1 : "";
}

}  // namespace

bool ResolverFiles::Stamp::operator==(const Stamp& o) const {
  return error == o.error && device == o.device && inode == o.inode && mode == o.mode && size == o.size &&
         modified_ns == o.modified_ns && changed_ns == o.changed_ns;
}

ResolverFiles::ResolverFiles(ResolverSources sources, std::function<void(std::string_view)> say)
    : m_sources(std::move(sources)),
      m_say(std::move(say)),
      m_resolv_conf{m_sources.resolv_conf, kMostResolvConfBytes, std::nullopt},
      m_hosts_file{m_sources.hosts, kMostHostsBytes, std::nullopt} {}

std::optional<std::string> ResolverFiles::Changed(Watched* file) {
  // stat() never waits on what the path names, a FIFO's writer included.
  struct stat st;
  Stamp now;
  if (stat(file->path.c_str(), &st) != 0) {
    now.error = errno;
  } else {
    now = Stamp{0, st.st_dev, st.st_ino, st.st_mode, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
  }
  if (file->stamp && *file->stamp == now) return std::nullopt;
  file->stamp = now;
  std::string text;
  if (now.error == ENOENT || now.error == ENOTDIR) return text;
  ++m_reads;
  std::string error;
  if (!core::ReadBoundedFile(file->path, file->most_bytes, &text, &error))
    m_say("resolver: " + core::EscapedLine(error) + "; taken as empty\n");
  return text;
}

void ResolverFiles::Refresh() {
  if (std::optional<std::string> text = Changed(&m_resolv_conf)) {
    ResolverConfig config = ReadResolvConf(*text);
    if (m_sources.localdomain) config = ReadSearchWords(*m_sources.localdomain, config);
    if (m_sources.res_options) config = ReadOptionWords(*m_sources.res_options, config);
    if (config.search.empty()) config = ReadSearchWords(HostDomain(), config);
    m_config = std::move(config);
  }
  if (std::optional<std::string> text = Changed(&m_hosts_file)) m_hosts = HostsFile(*text);
}

}  // namespace page
