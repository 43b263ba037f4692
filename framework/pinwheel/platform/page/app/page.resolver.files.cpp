#include "framework/pinwheel/platform/page/app/page.resolver.files.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/core/file/text.file.h"
#include "framework/core/string/escaped.line.h"

namespace page {

namespace {

// Past this, an index built or replaced gives its heap back at once.
constexpr size_t kBigIndex = 1 << 20;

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
      m_resolv_conf{m_sources.resolv_conf, m_sources.most_resolv_conf_bytes, std::nullopt},
      m_hosts_file{m_sources.hosts, m_sources.most_hosts_bytes, std::nullopt} {}

ResolverFiles::Change ResolverFiles::Changed(Watched* file) {
  // stat() never waits on what the path names, a FIFO's writer included.
  struct stat st;
  Stamp now;
  if (stat(file->path.c_str(), &st) != 0) {
    now.error = errno;
  } else {
    now = Stamp{0, st.st_dev, st.st_ino, st.st_mode, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
  }
  if (file->stamp && *file->stamp == now) return Change::kNone;
  file->stamp = now;
  return now.error == ENOENT || now.error == ENOTDIR ? Change::kMissing : Change::kRead;
}

void ResolverFiles::ReadLines(const Watched& file, const std::function<void(std::string_view)>& line) {
  ++m_reads;
  core::LinesRead read;
  std::string error;
  const core::TextFileBounds bounds{file.most_bytes, kLongestResolverLine};
  if (!core::ReadBoundedLines(file.path, bounds, line, &read, &error))
    m_say("resolver: " + core::EscapedLine(error) +
          (read.bytes ? "; the lines before are used\n" : "; taken as empty\n"));
  if (read.cut)
    m_say("resolver: " +
          core::EscapedLine(file.path + ": expected at most " + std::to_string(file.most_bytes) +
                            " bytes, found more; the lines within them are used") +
          "\n");
  if (read.long_lines)
    m_say("resolver: " +
          core::EscapedLine(file.path + ":" + std::to_string(read.first_long_line) + ": expected a line of at most " +
                            std::to_string(kLongestResolverLine) + " bytes, found more; passed over (" +
                            std::to_string(read.long_lines) + (read.long_lines == 1 ? " line)" : " lines)")) +
          "\n");
}

void ResolverFiles::Refresh() {
  if (const Change change = Changed(&m_resolv_conf); change != Change::kNone) {
    ResolverConfig config;
    std::string text;
    if (change == Change::kRead) {
      ReadLines(m_resolv_conf, [&](std::string_view line) {
        text.assign(line);
        ReadResolvConfLine(text, &config);
      });
    }
    if (m_sources.localdomain) config = ReadSearchWords(*m_sources.localdomain, config);
    if (m_sources.res_options) config = ReadOptionWords(*m_sources.res_options, config);
    if (config.search.empty()) config = ReadSearchWords(HostDomain(), config);
    m_config = std::move(config);
  }
  if (const Change change = Changed(&m_hosts_file); change != Change::kNone) {
    HostsFile hosts;
    if (change == Change::kRead) {
      hosts.Reserve(std::min<uint64_t>(uint64_t(m_hosts_file.stamp->size), m_hosts_file.most_bytes));
      ReadLines(m_hosts_file, [&hosts](std::string_view line) { hosts.AddLine(line); });
    }
    const bool big = hosts.Bytes() + m_hosts.Bytes() > kBigIndex;
    m_hosts = std::move(hosts);
    // The tables the index outgrew as it was built, and the index it
    // replaces, go back to the system rather than stay in the heap: a big
    // file would otherwise hold about twice its index.
    if (big) malloc_trim(0);
  }
}

}  // namespace page
