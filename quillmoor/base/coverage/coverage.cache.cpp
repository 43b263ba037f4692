// The coverage cache file beside the footprint shapefile: finding or making
// it, and reading and writing node records.
//
// A cache is only ever trusted after its header and each record it gives have
// been checked; anything that does not check out is recomputed. A new or
// replaced cache appears whole (header written under a temporary name, then
// renamed). Records are appended completely before the parent's child
// offsets point at them, so a torn write leaves an unreferenced tail.
#include <cstdio>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "quillmoor/base/coverage/coverage.record.h"
#include "quillmoor/base/coverage/image.map.h"

namespace base {

namespace {
const unsigned kCacheNames = 32;
}

bool ImageMap::LoadCacheFile() {
  m_cache_unusable = true;
  for (unsigned n = 0; n < kCacheNames; ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, n == 0 ? ".cache" : ".%u.cache", n);
    const qm::string name = m_path + suffix;
    if (core::FileMgr::Find(name) == 0) {
      if (StartCache(name)) return true;
      continue;
    }
    m_cache.SetPath(name);
    if (!m_cache.Open()) continue;  // another process holds it: try the next name
    if (VerifyCacheHeader()) {
      m_cache_unusable = false;
      return true;
    }
    debug::LogInfo("imagemap", "Bad header in imagemap cache file: %s\n", m_path.c_str());
    // It is this program's own file, so a stale or damaged one is replaced
    // rather than left behind for the next name.
    m_cache.Close();
    if (StartCache(name)) return true;
  }
  return false;
}

void ImageMap::KillCache() {
  // The nodes in memory may name records of the file that goes.
  if (m_root) RecycleNode(m_root);
  m_root = nullptr;
  core::AutoMutex lock(m_map_lock);
  if (CacheOpen()) {
    const qm::string old = m_cache.GetPath();
    m_cache_view = nullptr;
    m_cache_view_size = 0;
    m_cache.Close();
    core::FileMgr::Delete(old);
  }
  if (!LoadCacheFile()) {
    debug::LogError("imagemap", "Failed to create imagemap cache file: %s!\n", (m_path + ".cache").c_str());
  }
}

bool ImageMap::StartCache(const qm::string& name) {
  unsigned char header[kCoverageHeaderSize];
  WriteCoverageHeader(m_newest, header);
  m_cache_view = nullptr;
  m_cache_view_size = 0;
  m_cache.Close();
  if (!core::WriteFileAtomically(name, header, sizeof header)) return false;
  m_cache.SetPath(name);
  if (!m_cache.Open()) return false;
  m_cache_unusable = false;
  return true;
}

bool ImageMap::VerifyCacheHeader() {
  unsigned char header[kCoverageHeaderSize];
  m_cache.SeekFromBegin(0);
  if (m_cache.Read(sizeof header, header) != sizeof header) return false;
  if (header[0] != 'Q' || header[1] != 'M' || header[2] != 'C' || header[3] != 'M') {
    const char fourcc[5] = {char(header[0]), char(header[1]), char(header[2]), char(header[3]), 0};
    debug::LogWarning("imagemap", "Imagemap cache file has bad fourcc: (fourcc: %s) %s\n", fourcc,
                      m_cache.GetPath().c_str());
    return false;
  }
  bool stale = false;
  if (CheckCoverageHeader(header, sizeof header, m_newest, &stale)) return true;
  if (stale) {
    debug::LogInfo("imagemap", "Imagemap cache file is out of date and will be recreated: %s\n",
                   m_cache.GetPath().c_str());
  }
  return false;
}

const unsigned char* ImageMap::MapCache(uint64_t size) {
  if (m_cache_view && m_cache_view_size == size) return m_cache_view;
  m_cache_view = static_cast<const unsigned char*>(m_cache.Map());
  m_cache_view_size = m_cache_view ? size : 0;
  return m_cache_view;
}

bool ImageMap::LoadNode(Node* node, uint64_t offset) {
  node->ClearLoad();
  if (!CacheOpen()) return false;
  const uint64_t size = m_cache.GetFileSize();
  const unsigned char* bytes = MapCache(size);
  CoverageRecord record;
  if (!bytes || !ReadCoverageRecord(bytes, size, offset, GetMapCount(), record)) return false;
  node->offset = offset;
  for (int i = 0; i < 4; ++i) node->child_offsets[i] = record.children[i];
  for (uint32_t m : record.maps) node->entries.push_back(ImgStackEntry{m, 0});
  node->footprints.swap(record.footprints);
  ++m_cache_loads;
  return true;
}

void ImageMap::SaveNode(Node* node) {
  if (!CacheOpen()) return;
  qm::vector<uint32_t> maps;
  for (const ImgStackEntry& e : node->entries) maps.push_back(e.map);
  qm::vector<unsigned char> bytes;
  WriteCoverageRecord(node->child_offsets, maps, node->footprints, bytes);
  const uint64_t at = node->offset ? m_cache.SeekFromBegin(node->offset) : m_cache.SeekFromEnd(0);
  if (m_cache.Write(bytes.size(), bytes.data()) == bytes.size()) {
    node->offset = at;
  } else if (!node->offset) {
    debug::LogError("imagemap", "Failed to write imagemap cache file: %s!\n", m_cache.GetPath().c_str());
  }
}

void ImageMap::SaveChildPositions(Node* node) {
  if (!CacheOpen() || !node->offset) return;
  unsigned char bytes[32];
  WriteCoverageChildren(node->child_offsets, bytes);
  m_cache.SeekFromBegin(node->offset);
  m_cache.Write(sizeof bytes, bytes);
}

}  // namespace base
