// The start-up walk of the cache folder. A crash leaves two kinds of
// leftovers: temporary files of writes that never finished, and tiles that
// reached the disk after the index was last saved. The first go; the second
// are taken into the index (or removed when their path names no tile), so
// the limits count every tile file there is.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/cache/cache.index.spare.h"

namespace server {

bool IndexingOn();
qm::string CachePath(const qm::string& name, unsigned type, unsigned format, uint64_t uid, unsigned level);

namespace {

const char* const kTileFolders[] = {"imagery/", "terrain/", "layers/"};

bool Decimal(const qm::string& text, unsigned& value) {
  if (text.empty() || text.size() > 2) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return true;
}

bool Hex(const qm::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = unsigned(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = unsigned(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | d;
  }
  return true;
}

qm::vector<qm::string> Split(const qm::string& path) {
  qm::vector<qm::string> parts;
  size_t at = 0;
  for (;;) {
    size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == qm::string::npos ? qm::string::npos : slash - at));
    if (slash == qm::string::npos) return parts;
    at = slash + 1;
  }
}

qm::string Join(const qm::vector<qm::string>& parts, size_t from, size_t to) {
  qm::string out;
  for (size_t i = from; i < to; ++i) out += (i > from ? "/" : "") + parts[i];
  return out;
}

}  // namespace

// The record a tile file's path stands for: the path is read back into a
// name, a node and a format, and taken only when writing that record would
// give exactly this path again.
bool CacheLoader::Tracker::RecordOfPath(const qm::string& relative, qm::string& name, Info& record) const {
  const bool layer = relative.compare(0, 7, "layers/") == 0;
  const char* ext = layer ? ".elt" : ".eif";
  if (relative.size() < 5 || relative.compare(relative.size() - 4, 4, ext) != 0) return false;
  qm::vector<qm::string> parts = Split(relative.substr(0, relative.size() - 4));
  const size_t first = layer ? 1 : 2;  // "layers/" or "imagery/<format>/"
  unsigned type = layer ? kLayerFile : kTileFile;
  unsigned format = layer ? 0 : base::Eif::GetFormat(parts.size() > 1 ? parts[1].c_str() : "");
  if (!layer && format == 0) return false;
  auto matches = [&](const qm::string& n, uint64_t uid) {
    if (CachePath(n, type, format, uid, base::Node::compute_depth(uid)) != relative) return false;
    name = n;
    record.uid = uid;
    record.type_format = static_cast<uint8_t>((type & 7) | (format << 3));
    return true;
  };
  if (layer && parts.size() > first + 1 && parts.back() == "header" &&
      matches(Join(parts, first, parts.size() - 1), kHeaderUid)) {
    return true;
  }
  // The node path is the level, then its index in hexadecimal in groups of
  // three digits: try each count of groups.
  for (size_t groups = 1; groups <= 6 && parts.size() >= first + 2 + groups; ++groups) {
    const size_t level_at = parts.size() - 1 - groups;
    unsigned level = 0;
    uint64_t index = 0;
    qm::string digits;
    for (size_t i = level_at + 1; i < parts.size(); ++i) digits += parts[i];
    // Levels past the id table have no paths of their own.
    if (!Decimal(parts[level_at], level) || level > 15 || !Hex(digits, index)) continue;
    if (matches(Join(parts, first, level_at), base::g_offset_table[level] + index)) return true;
  }
  return false;
}

CacheSweep CacheLoader::Tracker::Sweep(unsigned temporaryAge) {
  CacheSweep result;
  const bool indexed = IndexingOn();
  std::unordered_set<qm::string> named;
  if (indexed) {
    named.reserve(m_records.size() * 2);
    m_records.for_each([&](const Info& r) { named.insert(GetPath(m_names[r.name - 1], r)); });
  }
  qm::string folder = m_cache_path;
  core::FileMgr::RemoveEndSlash(folder);
  const size_t prefix = m_cache_path.size();
  core::FileMgr::FindFiles(
      folder, "*",
      [&](const qm::string& path) {
        if (core::IsTemporaryName(path)) {
          if (RemoveLeftoverSpare(path) || core::RemoveIfStaleTemporary(path, temporaryAge)) ++result.temporaries;
          return;
        }
        if (!indexed || path.size() <= prefix) return;
        const qm::string relative = path.substr(prefix);
        bool tile_folder = false;
        for (const char* f : kTileFolders) tile_folder = tile_folder || relative.compare(0, strlen(f), f) == 0;
        if (!tile_folder || named.count(relative)) return;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        qm::string name;
        Info r;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (S_ISREG(st.st_mode) && size > sizeof(TileHeader) && size - sizeof(TileHeader) <= kMaxTileBytes &&
            RecordOfPath(relative, name, r)) {
          auto at = m_name_index.find(name);
          if (at == m_name_index.end()) {
            m_names.push_back(name);
            at = m_name_index.emplace(name, static_cast<uint32_t>(m_names.size())).first;
          }
          r.name = at->second;
          r.size = static_cast<uint32_t>(size);
          // Of unknown age: placed among the oldest, evicted first.
          if (m_records.push_front(r)) {
            m_total_size += r.size;
            ++result.adopted;
            return;
          }
        }
        // No tile of ours is stored under that name.
        if (unlink(path.c_str()) == 0) ++result.removed;
      },
      true);
  if (result.adopted) {
    EvictOverLimits();
    Save();
  }
  return result;
}

}  // namespace server
