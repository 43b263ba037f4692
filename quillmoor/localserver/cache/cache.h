#pragma once
// The disk cache. CacheLoader finds a tile (in the pack files, then in the
// cache folder), reads it, and stores it below the cache folder as its 6-byte
// header followed by its payload. Tracker is the cache's index "cache.dat":
// the files by last use, evicted by a file-count and a byte-size limit, and
// the history of the last 64 lookups.
#include <atomic>
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/generic/containers.h"
#include "interfaces/localserver.h"
#include "interfaces/tileinfo.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/localserver/cache/cache.index.writer.h"
#include "quillmoor/localserver/cache/lru.records.h"
#include "quillmoor/localserver/cache/save.pacer.h"

namespace base {
namespace Eif {
struct Header;
}
}  // namespace base

namespace server {

// File types of tiles, as pack directories label them.
const unsigned kTileFile = pack::kPackImagery;
const unsigned kLayerFile = pack::kPackLayer;

// What the start-up walk of the cache folder did.
struct CacheSweep {
  unsigned temporaries = 0;  // stale temporary files removed
  unsigned adopted = 0;      // tile files the index did not name, now indexed
  unsigned removed = 0;      // files in the tile folders that name no tile
};

class CacheLoader {
 public:
  class Tracker;

  CacheLoader() = default;
  ~CacheLoader();
  CacheLoader(const CacheLoader&) = delete;
  CacheLoader& operator=(const CacheLoader&) = delete;

  // Binds the description, looks in the packs, then in the cache, and
  // records the lookup in the hit history; true when found.
  bool Set(ITileInfo* info, unsigned type);
  bool FindPacked();
  bool FindCached();
  // The bound tile's path below the cache folder; "" for an unknown type or
  // a name that would leave the folder.
  qm::string GetPath() const;
  // Reads the payload of what Set found into a new buffer of the description.
  bool Load();
  // Writes the tile under a temporary name, checks it and renames it into
  // place, then touches the index. False, with nothing indexed, on failure.
  bool Save();
  // Deletes the cache file that the last find bound (a copy that turned out
  // unusable); its index record goes when the index next meets it.
  void Remove();
  // Rewrites the header and time of the cached file in place.
  bool UpdateHeader();
  // The 28-byte EIF header that starts an imagery tile's payload, without
  // reading the rest of the payload.
  bool LoadImageryHeader(base::Eif::Header& header);
  // Frees the payload a find read and no load handed out.
  void CloseCached();

  Source source() const { return m_source; }

  // The cache folder; always ends with "/". Set by the server's Initialize.
  static qm::string m_cache_path;
  // The index, one per process.
  static Tracker m_tracker;

 private:
  // The bound cache file, read-only, if it is a regular file no larger than
  // a tile's: a FIFO there must not block the loading thread.
  bool OpenTileFile();
  // The size of the bound cache file and its time as the index (without a
  // limit: the files read last) saw them last; 0 when unknown or not a
  // tile's size.
  uint32_t KnownFileBytes(core::Date& time) const;
  // Reads the cache file expected to hold `file_bytes`: through the open
  // `fd`, or with fd -1 at `path` on the thread's ring. The payload (its
  // size in `size`), or null when the file no longer holds that many bytes
  // or nothing could read it.
  unsigned char* ReadAsKnown(const char* path, int fd, uint32_t file_bytes, TileHeader& header,
                             uint32_t& size) const;

  ITileInfo* m_info = nullptr;
  unsigned m_type = 0;
  Source m_source = Source::None;
  qm::string m_name;
  core::File m_file;
  // The payload a find read together with the header, kept for the load
  // that usually follows: a cached tile costs one open and one read (and an
  // fstat when neither the index nor the files read last know it). Null
  // when none; freed unless a load handed it out.
  unsigned char* m_payload = nullptr;
  uint32_t m_payload_size = 0;
  unsigned m_pack = 0;                  // index of the reader in the pack registry
  pack::PackReader::ChunkInfo m_chunk;  // a whole file uses only the index: its directory entry
};

class CacheLoader::Tracker {
 public:
  // One index record: 20 bytes in "cache.dat", little-endian.
  struct Info {
    uint32_t name = 0xFFFFFFFFu;  // 1-based index into the name table
    uint32_t size = 0;            // file bytes: payload + 6
    uint64_t uid = ~uint64_t(0);
    uint8_t type_format = 0;  // bits 0-2 file type, bits 3-7 data format
    // Not saved: the file's modification time as a stat of it last gave it,
    // invalid when unknown (a find then asks the file).
    core::Date file_time;
  };
  static const size_t kRecordBytes = 20;
  // Without a limit there is no index; the sizes and times of the files
  // read last, this many at most, stand in for it so a find of a tile read
  // before need not ask the file for them either.
  static const size_t kFilesRemembered = 4096;

  Tracker() = default;

  // Reads "cache.dat" below the cache folder (only when a limit is set).
  void Load();
  // Walks the cache folder once, after Load: removes the temporary files of
  // writers that died at least `temporaryAge` seconds ago, the index's
  // spare files of ended writers whatever their age, and, while
  // indexing, indexes (as the oldest) or removes every tile file no record
  // names, then evicts down to the limits. Only for a writable cache.
  CacheSweep Sweep(unsigned temporaryAge);
  // Writes "cache.dat" under a temporary name and renames it into place,
  // on the calling thread, after any save still on the writer thread.
  void Save();
  // The loading thread, or any thread while it is stopped: returns once the
  // saves Touch asked for (one still waiting for the writer included) are
  // on disk (tests).
  void WaitForSaves();
  // `file_time`: info->time is the file's own, as a stat of it gave it; the
  // record keeps it so the next find need not ask the file. Without a limit
  // only that size and time are remembered (see kFilesRemembered).
  void Touch(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time = false);
  // The loading side: the file size and time the record of the tile holds
  // (without a limit: the size and time last remembered for its file);
  // false when none is known or its time is unknown.
  bool Lookup(const qm::string& name, const ITileInfo* info, unsigned type, uint32_t& file_bytes,
              core::Date& time) const;
  // The file's time changed behind the index: the next find asks the file.
  void ForgetTime(const qm::string& name, const ITileInfo* info, unsigned type);
  void Update(bool hit);
  double GetRatio() const;
  qm::string GetPath(const qm::string& name, const Info& record) const;

  // Replaces the index with the one in `bytes`; false (logged, index emptied)
  // when the bytes are no consistent index.
  bool Parse(const void* bytes, size_t size);
  qm::string Serialize() const;
  // The same into `out`, reusing its storage.
  void SerializeInto(qm::string& out) const;

  // A copy of the records, least recently touched first (tests, the fuzzer).
  qm::vector<Info> Records() const {
    qm::vector<Info> out;
    out.reserve(m_records.size());
    m_records.for_each([&](const Info& r) { out.push_back(r); });
    return out;
  }
  const Info* Oldest() const { return m_records.empty() ? nullptr : &m_records.front(); }
  const qm::vector<qm::string>& Names() const { return m_names; }
  uint64_t TotalSize() const { return m_total_size; }
  // Tests: the spacing of the periodic saves (its clock).
  SavePacer& Pacer() { return m_pacer; }
  // Tests: forget everything, as at process start (the limits stay).
  void Clear();

 private:
  // Two records are the same cache file by name, uid and the type-and-format
  // byte (the size is not compared).
  struct RecordTraits {
    static size_t Hash(const Info& r);
    static bool Same(const Info& a, const Info& b) {
      return a.name == b.name && a.uid == b.uid && a.type_format == b.type_format;
    }
  };

  using RecordList = LruRecords<Info, RecordTraits>;

  void Discard();
  // The record of the tile as a touch leaves it: its size, and its time when
  // `file_time`. An unindexed name is indexed when `add_name`, else false.
  bool TouchedRecord(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time, bool add_name,
                     Info& r);
  // Touch without a limit: remembers the file's size and time, forgetting
  // the longest unused file beyond kFilesRemembered; a touch without the
  // time forgets the time remembered.
  void RememberFile(const qm::string& name, const ITileInfo* info, unsigned type, bool file_time);
  // Where a file's size and time are looked up: the index, or without a
  // limit the files remembered.
  RecordList& Known();
  const RecordList& Known() const;
  // The record the tile is filed under, its size and time not filled in;
  // false, with r.name left unset, when the name was never indexed.
  bool RecordOf(const qm::string& name, const ITileInfo* info, unsigned type, Info& r) const;
  // The record whose path (below the cache folder) `relative` is; false
  // when that path is none a tile is stored under.
  bool RecordOfPath(const qm::string& relative, qm::string& name, Info& record) const;
  // Evicts the oldest records, deleting their files, until both limits hold.
  void EvictOverLimits();
  // Drops (and logs) every record whose file is missing, no regular file, or
  // of another size than the record says.
  void DropRecordsUnlikeTheirFiles();
  // Touch's periodic save: the index, serialized now, goes to the writer
  // (which writes a small one at once).
  void PostSave();

  qm::map<qm::string, uint32_t> m_name_index;
  qm::vector<qm::string> m_names;
  // Least recently touched first; a touch finds a file's record and moves it
  // to the end without searching.
  LruRecords<Info, RecordTraits> m_records;
  // Without a limit (m_records then stays empty): the files read last, by
  // last use; never saved, and nothing is deleted when one is forgotten.
  RecordList m_files_read;
  std::atomic<uint64_t> m_history{0};  // written on the loading side, read on the main thread
  uint64_t m_history_bit = 1;
  uint64_t m_total_size = 0;
  uint32_t m_touch_count = 0;
  // A 32nd touch came while the writer was still busy or before the pacer's
  // spacing had passed: the next touch that finds both clear serializes the
  // index. Serializing a large index takes long, so the loading thread does
  // it at most once per write and spaced by its cost.
  bool m_save_wanted = false;
  // Spaces the periodic saves by what serializing the index (and writing a
  // small one) costs the loading thread.
  SavePacer m_pacer;
  // What Touch's saves serialize into: a buffer kept, and swapped with the
  // writer's, so its pages are not faulted in again for every save.
  qm::string m_save_bytes;
  // Writes Touch's periodic saves without waiting for the disk (a large
  // index on its own thread). Declared last: it stops (writing what is
  // pending) first.
  IndexWriter m_writer;
};

// True for a name that may become part of a path below the cache folder: no
// "..", no leading "/" or "\", no control bytes.
bool IsSafeCacheName(const qm::string& name);

}  // namespace server
