// "cache.dat": the index on disk. "QMCI", N names as (u32 length, bytes), the
// u64 total, M records of 20 bytes; little-endian. The reader trusts nothing:
// every count and length is checked against the bytes that are really there.
#include <sys/stat.h>

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/file/le.reader.h"
#include "quillmoor/localserver/cache/cache.h"

namespace server {

bool IndexingOn();

namespace {

const char kMagic[4] = {'Q', 'M', 'C', 'I'};
const char* const kIndexName = "cache.dat";
// Room for about three million records with their names: far more tiles
// than a device's cache holds. A larger file is no index of ours.
const uint64_t kMaxIndexBytes = 64u << 20;
// Dropped records named one by one in the log before only the count is.
const unsigned kNamedDrops = 8;

bool U64(core::LEReader& in, uint64_t& v) {
  uint32_t lo = 0, hi = 0;
  if (in.remaining() < 8 || !in.U32(&lo) || !in.U32(&hi)) return false;
  v = uint64_t(hi) << 32 | lo;
  return true;
}

// Little-endian stores into a buffer sized beforehand: the index of a large
// cache is rewritten every 32nd touch, so no byte is appended one by one.
char* PutU32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out + 4;
}

char* PutU64(char* out, uint64_t v) {
  return PutU32(PutU32(out, static_cast<uint32_t>(v)), static_cast<uint32_t>(v >> 32));
}

}  // namespace

qm::string CacheLoader::Tracker::Serialize() const {
  qm::string out;
  SerializeInto(out);
  return out;
}

void CacheLoader::Tracker::SerializeInto(qm::string& out) const {
  size_t size = 4 + 4 + 8 + 4 + m_records.size() * kRecordBytes;
  for (const qm::string& name : m_names) size += 4 + name.size();
  out.resize(size);  // every byte is written below
  char* at = out.data();
  std::memcpy(at, kMagic, 4);
  at = PutU32(at + 4, static_cast<uint32_t>(m_names.size()));
  for (const qm::string& name : m_names) {
    at = PutU32(at, static_cast<uint32_t>(name.size()));
    std::memcpy(at, name.data(), name.size());
    at += name.size();
  }
  at = PutU64(at, m_total_size);
  at = PutU32(at, static_cast<uint32_t>(m_records.size()));
  m_records.for_each([&](const Info& r) {
    at = PutU64(PutU32(PutU32(at, r.name), r.size), r.uid);
    at[0] = static_cast<char>(r.type_format);
    at[1] = at[2] = at[3] = 0;
    at += 4;
  });
}

bool CacheLoader::Tracker::Parse(const void* bytes, size_t size) {
  core::LEReader in(bytes, size);
  if (size < 4 || std::memcmp(bytes, kMagic, 4) != 0) {
    debug::LogError("cache", "Bad header on cache info file!\n");  // the index stays as it was
    return false;
  }
  Discard();
  in.Skip(4);
  auto corrupt = [this](const char* why) {
    debug::LogError("cache", "Corrupt cache info file (%s); it is discarded and rebuilt.\n", why);
    Discard();
    return false;
  };
  uint32_t n = 0;
  if (!in.U32(&n)) return corrupt("no name count");
  if (n > in.remaining() / 4) return corrupt("more names than bytes");
  qm::vector<bool> usable(n, true);
  m_names.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t length = 0;
    if (!in.U32(&length) || length > in.remaining()) return corrupt("a name runs past the end");
    qm::string name(reinterpret_cast<const char*>(in.cursor()), length);
    in.Skip(length);
    if (m_name_index.count(name)) return corrupt("a name occurs twice");
    // A name that could reach outside the cache folder never becomes a path.
    usable[i] = IsSafeCacheName(name);
    m_names.push_back(name);
    m_name_index[name] = i + 1;
  }
  uint64_t total = 0;
  uint32_t m = 0;
  if (!U64(in, total) || !in.U32(&m)) return corrupt("no record count");
  if (m > in.remaining() / kRecordBytes) return corrupt("more records than bytes");
  uint32_t oversized = 0;
  for (uint32_t i = 0; i < m; ++i) {
    Info r;
    uint32_t pad = 0;
    in.U32(&r.name);
    in.U32(&r.size);
    U64(in, r.uid);
    in.U32(&pad);
    r.type_format = static_cast<uint8_t>(pad & 0xFF);
    if (r.name == 0 || r.name > n) return corrupt("a record names no name");
    unsigned type = r.type_format & 7;
    if (type != kTileFile && type != kLayerFile) return corrupt("a record of an unknown type");
    if (!usable[r.name - 1]) continue;
    if (r.size <= sizeof(TileHeader) || r.size - sizeof(TileHeader) > kMaxTileBytes) {
      // No tile file is that size: the record would only skew the total
      // and evict good tiles.
      ++oversized;
      continue;
    }
    // Two records of one file would count it twice and delete it under the
    // newer one when the older is evicted.
    if (!m_records.push_back(r)) return corrupt("a file is listed twice");
    m_total_size += r.size;
  }
  if (oversized) {
    debug::LogWarning("cache", "Dropped %u cache index records of sizes no tile file can have.\n", oversized);
  }
  // The total is recounted from the records kept, whatever the file said.
  (void)total;
  return true;
}

void CacheLoader::Tracker::Load() {
  m_writer.Stop();
  if (!IndexingOn()) return;
  qm::string path = m_cache_path + kIndexName;
  if (core::FileMgr::Find(path) != 1) return;
  core::File file;
  file.SetPath(path);
  // Never blocks (a FIFO in its place) and never reads more than an index
  // can be.
  if (!file.OpenRegular(kMaxIndexBytes)) {
    debug::LogError("cache", "Unable to read cache info file %s!\n", path.c_str());
    return;
  }
  uint64_t size = file.GetFileSize();
  qm::string bytes(static_cast<size_t>(size), '\0');
  bool read = file.Read(size, bytes.data()) == size;
  file.Close();
  if (!read) {
    debug::LogError("cache", "Unable to read cache info file %s!\n", path.c_str());
    return;
  }
  if (Parse(bytes.data(), bytes.size())) DropRecordsUnlikeTheirFiles();
}

void CacheLoader::Tracker::DropRecordsUnlikeTheirFiles() {
  // The index is saved now and then, the files change in between (and a
  // hostile index may claim anything): a record counts only when its file
  // is there as a regular file of the size it says.
  unsigned dropped = 0;
  m_records.erase_if([&](Info& r) {
    qm::string path = GetPath(m_names[r.name - 1], r);
    struct stat st;
    bool same = !path.empty() && lstat((m_cache_path + path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<uint64_t>(st.st_size) == r.size;
    if (same) {
      // The stat gives the file's time too: a find of the tile need not ask
      // for it again.
      r.file_time = core::Date::FromFileTime(static_cast<uint64_t>(st.st_mtime));
      return false;
    }
    if (dropped++ < kNamedDrops) {
      debug::LogWarning("cache", "Cache index record of \"%s\" (%u bytes) does not match its file; dropped.\n",
                        path.c_str(), r.size);
    }
    m_total_size -= r.size;
    return true;
  });
  if (dropped > kNamedDrops) {
    debug::LogWarning("cache", "%u cache index records did not match their files; dropped.\n", dropped);
  }
}

void CacheLoader::Tracker::WaitForSaves() {
  if (m_save_wanted) PostSave();
  m_writer.Stop();
}

void CacheLoader::Tracker::PostSave() {
  m_save_wanted = false;
  if (m_records.empty()) return;
  const SavePacer::Clock::time_point start = m_pacer.Now();
  SerializeInto(m_save_bytes);
  // A small index is written here, on this thread, which costs several
  // calls to the kernel: the pacer counts them with the serializing.
  m_writer.Post(m_cache_path + kIndexName, m_save_bytes);
  m_pacer.Served(start, m_pacer.Now());
}

void CacheLoader::Tracker::Save() {
  // An older index still on its way must not land over this one.
  m_writer.Stop();
  m_save_wanted = false;  // this save writes the index as it is now
  if (m_records.empty()) return;
  qm::string bytes = Serialize();
  if (!core::WriteFileAtomically(m_cache_path + kIndexName, bytes.data(), bytes.size())) {
    debug::LogError("cache", "Unable to save cache information!\n");
  }
}

}  // namespace server
