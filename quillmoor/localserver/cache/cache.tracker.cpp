// The cache index in memory: touches, eviction and the hit history.
#include <bitset>
#include <cerrno>
#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/resource/resource.mgr.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/cache/cache.h"

namespace server {

qm::string CachePath(const qm::string& name, unsigned type, unsigned format, uint64_t uid, unsigned level);

namespace {

// A limit as an unsigned 32-bit number; larger or malformed values are
// clamped (and logged) rather than wrapped.
uint32_t ReadLimit(const char* key) {
  qm::string text = global::g_resourcemgr.GetGlobal(key);
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  bool negative = text.find('-') != qm::string::npos;
  if (negative || end == text.c_str()) {
    debug::LogError("cache", "%s \"%s\" is no number; no limit.\n", key, text.c_str());
    return 0;
  }
  if (errno == ERANGE || v > UINT32_MAX) {
    debug::LogWarning("cache", "%s \"%s\" is too large; using %u.\n", key, text.c_str(), UINT32_MAX);
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(v);
}

struct Limits {
  uint32_t tiles;
  uint32_t bytes;
  bool store_info;
};

// Read once per process, on first use.
const Limits& CacheLimits() {
  static const Limits limits = [] {
    Limits l;
    l.tiles = ReadLimit("local_cache_tile_limit");
    l.bytes = ReadLimit("local_cache_size_limit");
    l.store_info = l.tiles != 0 || l.bytes != 0;
    return l;
  }();
  return limits;
}

}  // namespace

bool IndexingOn() { return CacheLimits().store_info; }

bool CacheLoader::Tracker::RecordOf(const qm::string& name, const ITileInfo* info, unsigned type, Info& r) const {
  r.uid = info->uid;
  unsigned format = type == kTileFile ? static_cast<const ImageInfo*>(info)->format : 0;
  r.type_format = static_cast<uint8_t>((type & 7) | (format << 3));
  auto at = m_name_index.find(name);
  if (at == m_name_index.end()) return false;
  r.name = at->second;
  return true;
}

void CacheLoader::Tracker::Touch(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time) {
  // No file of the cache holds more (the loader refuses larger tiles), and
  // the record's 32-bit size must not wrap.
  if (info->size > kMaxTileBytes) return;
  if (!CacheLimits().store_info) {
    RememberFile(name, info, type, file_time);
    return;
  }
  Info r;
  TouchedRecord(name, info, type, file_time, true, r);
  const uint32_t listed = m_records.find(r);
  if (listed != m_records.kNone) {
    Info& record = m_records.at(listed);
    m_total_size -= record.size;
    record.size = r.size;
    record.file_time = r.file_time;
    m_records.move_to_back(listed);
  } else {
    m_records.push_back(r);
  }
  m_total_size += r.size;

  EvictOverLimits();
  if ((++m_touch_count & 31) == 0) m_save_wanted = true;
  // A save that had to wait is looked at again every 8th touch: the clock
  // and the writer's lock cost as much as a touch itself.
  if (m_save_wanted && (m_touch_count & 7) == 0 && m_pacer.Due(m_pacer.Now()) && !m_writer.Busy()) PostSave();
}

bool CacheLoader::Tracker::TouchedRecord(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time,
                                         bool add_name, Info& r) {
  if (!RecordOf(name, info, type, r)) {
    if (!add_name) return false;
    m_names.push_back(name);
    r.name = static_cast<uint32_t>(m_names.size());
    m_name_index[name] = r.name;
  }
  r.size = info->size + 6;
  if (file_time) r.file_time = info->time;
  return true;
}

void CacheLoader::Tracker::RememberFile(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time) {
  Info r;
  // Only a file whose time is known is worth a new name.
  if (!TouchedRecord(name, info, type, file_time, file_time, r)) return;
  const uint32_t listed = m_files_read.find(r);
  if (listed != m_files_read.kNone) {
    m_files_read.at(listed) = r;
    m_files_read.move_to_back(listed);
  } else if (file_time) {
    m_files_read.push_back(r);
    if (m_files_read.size() > kFilesRemembered) m_files_read.pop_front();
  }
}

CacheLoader::Tracker::RecordList& CacheLoader::Tracker::Known() {
  return CacheLimits().store_info ? m_records : m_files_read;
}

const CacheLoader::Tracker::RecordList& CacheLoader::Tracker::Known() const {
  return CacheLimits().store_info ? m_records : m_files_read;
}

bool CacheLoader::Tracker::Lookup(const qm::string& name, const ITileInfo* info, unsigned type, uint32_t& file_bytes,
                                  core::Date& time) const {
  const RecordList& known = Known();
  Info r;
  if (known.empty() || !RecordOf(name, info, type, r)) return false;
  const uint32_t listed = known.find(r);
  if (listed == known.kNone) return false;
  const Info& record = known.at(listed);
  if (record.file_time == core::Date::invalid) return false;
  file_bytes = record.size;
  time = record.file_time;
  return true;
}

void CacheLoader::Tracker::ForgetTime(const qm::string& name, const ITileInfo* info, unsigned type) {
  RecordList& known = Known();
  Info r;
  if (known.empty() || !RecordOf(name, info, type, r)) return;
  const uint32_t listed = known.find(r);
  if (listed != known.kNone) known.at(listed).file_time = core::Date::invalid;
}

void CacheLoader::Tracker::EvictOverLimits() {
  const Limits& limits = CacheLimits();
  // The tile limit evicts first, the size limit continues from there (a tile
  // alone above the size limit goes too, with every older record).
  while (!m_records.empty() &&
         ((limits.tiles && m_records.size() > limits.tiles) || (limits.bytes && m_total_size > limits.bytes))) {
    const Info& oldest = m_records.front();
    qm::string path = GetPath(m_names[oldest.name - 1], oldest);
    if (!path.empty()) core::FileMgr::Delete(m_cache_path + path);
    m_total_size -= oldest.size;
    m_records.pop_front();
  }
}

size_t CacheLoader::Tracker::RecordTraits::Hash(const Info& r) {
  uint64_t h = r.uid * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t(r.name) << 8 | r.type_format) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  // The table takes the low bits: fold the well-mixed high ones down.
  return static_cast<size_t>(h ^ (h >> 32));
}

void CacheLoader::Tracker::Update(bool hit) {
  m_history_bit <<= 1;
  if (!m_history_bit) m_history_bit = 1;
  if (hit) {
    m_history.fetch_or(m_history_bit, std::memory_order_relaxed);
  } else {
    m_history.fetch_and(~m_history_bit, std::memory_order_relaxed);
  }
}

double CacheLoader::Tracker::GetRatio() const {
  return static_cast<double>(std::bitset<64>(m_history.load(std::memory_order_relaxed)).count()) * 0.015625;
}

qm::string CacheLoader::Tracker::GetPath(const qm::string& name, const Info& record) const {
  return CachePath(name, record.type_format & 7, record.type_format >> 3, record.uid,
                   base::Node::compute_depth(record.uid));
}

void CacheLoader::Tracker::Clear() {
  m_writer.Stop();
  Discard();
  m_history = 0;
  m_history_bit = 1;
  m_touch_count = 0;
  m_save_wanted = false;
  m_pacer.Reset();
}

void CacheLoader::Tracker::Discard() {
  m_name_index.clear();
  m_names.clear();
  m_records.clear();
  m_files_read.clear();
  m_total_size = 0;
}

}  // namespace server
