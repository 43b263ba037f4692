// Finding, reading and storing one tile of the disk cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/cache/file.ring.h"

namespace server {

qm::string CacheLoader::m_cache_path;
CacheLoader::Tracker CacheLoader::m_tracker;

namespace {

const char* const kImageryExt = ".eif";
const char* const kLayerFolder = "layers/";
const char* const kTileHead = "header";
const char* const kLayerExt = ".elt";
const unsigned kHeaderBytes = sizeof(TileHeader);

// Reads count bytes at offset; false when the file holds fewer.
bool ReadFully(int fd, void* out, size_t count, off_t offset) {
  unsigned char* at = static_cast<unsigned char*>(out);
  while (count > 0) {
    ssize_t n = pread(fd, at, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// The tile header and the payload after it, in one call when the file
// gives them at once (it does for a regular file), else piece by piece.
bool ReadHeaderAndPayload(int fd, TileHeader& header, unsigned char* payload, size_t size) {
  struct iovec parts[2] = {{&header, kHeaderBytes}, {payload, size}};
  ssize_t n;
  do {
    n = preadv(fd, parts, 2, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  const size_t got = static_cast<size_t>(n);
  if (got < kHeaderBytes) {
    return ReadFully(fd, reinterpret_cast<unsigned char*>(&header) + got, kHeaderBytes - got, off_t(got)) &&
           ReadFully(fd, payload, size, kHeaderBytes);
  }
  return ReadFully(fd, payload + (got - kHeaderBytes), size - (got - kHeaderBytes), off_t(got));
}

// A new payload buffer, rounded up to whole 32-bit words in 64 bits (the
// ceiling keeps the result far below 2^32).
unsigned char* NewPayload(uint32_t size) {
  return static_cast<unsigned char*>(mem::allocv(1, static_cast<uint32_t>((uint64_t(size) + 3) & ~uint64_t(3))));
}

// A tile size above the ceiling is a damaged or hostile source: refused
// (and logged) before anything is allocated for it.
bool TooLarge(uint64_t payload, const qm::string& where) {
  if (payload <= kMaxTileBytes) return false;
  debug::LogError("cache", "A tile of %llu bytes in \"%s\" is larger than a tile can be (%u bytes); refused.\n",
                  static_cast<unsigned long long>(payload), where.c_str(), kMaxTileBytes);
  return true;
}

}  // namespace

CacheLoader::~CacheLoader() { CloseCached(); }

void CacheLoader::CloseCached() {
  if (m_payload) mem::freev(m_payload);
  m_payload = nullptr;
  m_payload_size = 0;
}

// Shared by CacheLoader::GetPath and Tracker::GetPath, so eviction deletes
// exactly the file a save wrote.
qm::string CachePath(const qm::string& name, unsigned type, unsigned format, uint64_t uid, unsigned level) {
  if (!IsSafeCacheName(name)) return qm::string();
  if (type == kTileFile) return base::Node::compute_path(name.c_str(), format, uid, level) + kImageryExt;
  if (type == kLayerFile) {
    qm::string node = uid == kHeaderUid ? qm::string(kTileHead) : base::Node::compute_path(uid, level);
    return core::FormattedString::Build("%s%s/%s%s", kLayerFolder, name.c_str(), node.c_str(), kLayerExt);
  }
  return qm::string();
}

bool CacheLoader::Set(ITileInfo* info, unsigned type) {
  m_info = info;
  m_type = type;
  if (!info) return false;
  if (type == kTileFile) {
    // Imagery is stored under the names of its stack's maps, joined with ",".
    unsigned stack = static_cast<ImageInfo*>(info)->stack;
    m_name = global::local_server ? global::local_server->GetClientmap().GetStackString(stack) : qm::string();
  } else {
    m_name = static_cast<LayerInfo*>(info)->name;
  }
  m_file.Close();
  CloseCached();
  m_file.SetPath(qm::string());  // a pack tile has no cache file to update
  bool found = FindPacked() || FindCached();
  m_tracker.Update(found);
  return found;
}

bool CacheLoader::FindPacked() {
  const bool whole = m_info->uid == kHeaderUid;
  for (size_t i = 0; i < pack::g_pack_mgr.GetCount(); ++i) {
    pack::PackReader* reader = pack::g_pack_mgr.GetPack(i);
    int f = reader->FindFile(m_name, static_cast<pack::PackFileType>(m_type));
    if (f < 0) continue;
    if (whole) {
      const pack::PackReader::FileEntry& e = reader->GetFileInfo(static_cast<unsigned>(f));
      // An empty entry (or one too short for its tile header) hides the
      // file in every later pack: the cache is searched next.
      if (e.size <= kHeaderBytes) return false;
      if (TooLarge(e.size - kHeaderBytes, reader->GetPackFilePath())) continue;
      m_chunk = pack::PackReader::ChunkInfo();
      m_chunk.index = static_cast<uint32_t>(f);
      m_source = Source::Pack;
      m_pack = static_cast<unsigned>(i);
      m_info->time = e.date;
      m_info->size = e.size - kHeaderBytes;
      reader->ReadFileHeader(&m_info->header, nullptr, m_chunk.index, 0, 0);
      return true;
    }
    pack::PackReader::ChunkInfo chunk = reader->FindDataChunk(m_info->uid, static_cast<unsigned>(f));
    const pack::PackDataHeader* data = chunk.node ? reader->GetDataChunkInfo(chunk) : nullptr;
    if (!data) continue;
    m_chunk = chunk;
    m_source = Source::Pack;
    m_pack = static_cast<unsigned>(i);
    m_info->time = reader->GetFileInfo(static_cast<unsigned>(f)).date;
    uint32_t size;
    std::memcpy(&size, &data->size, sizeof(size));  // may lie unaligned
    if (TooLarge(size, reader->GetPackFilePath())) continue;
    m_info->size = size;
    // The reader keeps the chunk's header with its record: no read needed.
    std::memcpy(&m_info->header, data->header.m_bytes, sizeof(TileHeader));
    return true;
  }
  return false;
}

bool CacheLoader::FindCached() {
  qm::string relative = GetPath();
  if (relative.empty()) return false;
  qm::string p = m_cache_path + relative;
  m_file.Close();
  m_file.SetPath(p);
  CloseCached();
  // One open answers everything: a missing file fails it quietly, and one
  // read brings the header and the payload, kept for Load. It does not
  // block: a FIFO in the tile's place must not stall the loading thread.
  TileHeader header;
  uint32_t size = 0;
  core::Date time;
  const uint32_t known_bytes = KnownFileBytes(time);
  // A known file on the thread's ring: open, read and close in one call.
  const bool ringed = known_bytes != 0 && FileRing::Available();
  unsigned char* payload = ringed ? ReadAsKnown(p.c_str(), -1, known_bytes, header, size) : nullptr;
  int fd = -1;
  if (!payload) fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!payload && fd < 0) return false;
  // A read on the ring that did not match needs no second try on the descriptor.
  if (!payload && known_bytes != 0 && !ringed) payload = ReadAsKnown(nullptr, fd, known_bytes, header, size);
  if (!payload) {
    // The kind, size and date from the open file.
    struct stat st;
    const bool tile = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kHeaderBytes &&
                      !TooLarge(uint64_t(st.st_size) - kHeaderBytes, p);
    size = tile ? static_cast<uint32_t>(uint64_t(st.st_size) - kHeaderBytes) : 0;
    payload = tile ? NewPayload(size) : nullptr;
    if (payload && !ReadHeaderAndPayload(fd, header, payload, size)) {
      mem::freev(payload);
      payload = nullptr;
    }
    if (payload) time = core::Date::FromFileTime(static_cast<uint64_t>(st.st_mtime));
  }
  if (fd >= 0) close(fd);
  if (!payload) return false;
  m_payload = payload;
  m_payload_size = size;
  m_source = Source::Cache;
  m_info->time = time;
  m_info->size = size;
  m_info->header = header;
  return true;
}

uint32_t CacheLoader::KnownFileBytes(core::Date& time) const {
  uint32_t file_bytes = 0;
  if (!m_tracker.Lookup(m_name, m_info, m_type, file_bytes, time)) return 0;
  if (file_bytes <= kHeaderBytes || file_bytes - kHeaderBytes > kMaxTileBytes) return 0;
  return file_bytes;
}

unsigned char* CacheLoader::ReadAsKnown(const char* path, int fd, uint32_t file_bytes, TileHeader& header,
                                        uint32_t& size) const {
  // One byte more than the known size is asked for, so a file that grew
  // reads long, one that shrank reads short, and a FIFO or folder reads
  // nothing. Any of these leaves the file to the stat.
  size = file_bytes - kHeaderBytes;
  unsigned char* payload = NewPayload(size);
  unsigned char beyond;
  struct iovec parts[3] = {{&header, kHeaderBytes}, {payload, size}, {&beyond, 1}};
  ssize_t n;
  if (fd < 0) {
    n = FileRing::ReadWhole(path, parts, 3);
  } else {
    do {
      n = preadv(fd, parts, 3, 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n == ssize_t(file_bytes)) return payload;
  mem::freev(payload);
  return nullptr;
}

bool CacheLoader::OpenTileFile() { return m_file.OpenRegular(uint64_t(kMaxTileBytes) + kHeaderBytes); }

qm::string CacheLoader::GetPath() const {
  if (!m_info) return qm::string();
  unsigned format = m_type == kTileFile ? static_cast<const ImageInfo*>(m_info)->format : 0;
  return CachePath(m_name, m_type, format, m_info->uid, m_info->depth);
}

bool CacheLoader::Load() {
  if (!m_info || m_info->size == 0) return false;
  if (m_source != Source::Cache && m_source != Source::Pack) return false;
  const uint32_t size = m_info->size;
  if (TooLarge(size, m_name)) return false;
  if (m_source == Source::Cache && m_payload && m_payload_size == size) {
    // What the find read: handed out, no second read.
    m_info->data = m_payload;
    m_payload = nullptr;
    m_payload_size = 0;
    m_tracker.Touch(m_name, m_info, m_type, true);
    return true;
  }
  unsigned char* buffer = NewPayload(size);
  m_info->data = buffer;
  if (m_source == Source::Pack) {
    pack::PackReader* reader = m_pack < pack::g_pack_mgr.GetCount() ? pack::g_pack_mgr.GetPack(m_pack) : nullptr;
    if (!reader) return false;
    if (m_info->uid == kHeaderUid) return reader->ReadFileHeader(nullptr, buffer, m_chunk.index, 0, size);
    // A chunk that cannot be read is a failure, not a buffer of whatever the
    // allocation held.
    return reader->ReadDataChunk(nullptr, buffer, m_chunk, 0, size);
  }
  // A second load, or a size changed since the find: read by path.
  CloseCached();
  bool ok = OpenTileFile() && m_file.SeekFromBegin(kHeaderBytes) == kHeaderBytes && m_file.Read(size, buffer) == size;
  m_file.Close();
  m_tracker.Touch(m_name, m_info, m_type);
  return ok;
}

bool CacheLoader::Save() {
  if (!m_info || m_info->size == 0 || !m_info->data) return false;
  if (TooLarge(m_info->size, m_name)) return false;
  qm::string relative = GetPath();
  if (relative.empty()) {
    debug::LogError("cache", "No cache path for the tile \"%s\"; not saved.\n", m_name.c_str());
    return false;
  }
  qm::string p = m_cache_path + relative;
  m_file.Close();
  CloseCached();
  m_file.SetPath(p);
  core::AtomicFile out(p);
  if (!out.Open()) return false;
  if (!out.Write(kHeaderBytes, &m_info->header) || !out.Write(m_info->size, m_info->data)) {
    out.Discard();
    return false;
  }
  out.GetFile().SetFileTime(m_info->time);
  if (!out.Commit()) return false;
  m_tracker.Touch(m_name, m_info, m_type);
  return true;
}

void CacheLoader::Remove() {
  if (m_source != Source::Cache || m_file.GetPath().empty()) return;
  m_file.Close();
  core::FileMgr::Delete(m_file.GetPath());
}

bool CacheLoader::UpdateHeader() {
  if (!m_info) return false;
  if (!m_file.Open()) return false;
  bool ok = m_file.SeekFromBegin(0) == 0 && m_file.Write(kHeaderBytes, &m_info->header) == kHeaderBytes;
  m_file.Close();
  m_tracker.ForgetTime(m_name, m_info, m_type);
  return ok && m_file.SetFileTime(m_info->time);
}

bool CacheLoader::LoadImageryHeader(base::Eif::Header& header) {
  if (!m_info || m_type != kTileFile || m_info->size == 0) return false;
  const unsigned n = base::Eif::kHeaderSize;
  if (m_info->data) {
    if (m_info->size < n) return false;
    std::memcpy(&header, m_info->data, n);
    return true;
  }
  if (m_source == Source::Pack) {
    pack::PackReader* reader = m_pack < pack::g_pack_mgr.GetCount() ? pack::g_pack_mgr.GetPack(m_pack) : nullptr;
    return reader && m_chunk.node && reader->ReadDataChunk(nullptr, &header, m_chunk, 0, n);
  }
  if (m_source != Source::Cache) return false;
  if (m_payload) {
    if (m_payload_size < n) return false;
    std::memcpy(&header, m_payload, n);
    return true;
  }
  bool ok = OpenTileFile() && m_file.SeekFromBegin(kHeaderBytes) == kHeaderBytes && m_file.Read(n, &header) == n;
  m_file.Close();
  return ok;
}

}  // namespace server
