/*
 * Opens a pack and finds tiles by walking its node records down from the root. Open checks the
 * header and the directory; FindDataChunk then has ReadNode parse a record the first time a walk
 * needs it, and hangs it under its parent record. ReadDataChunk copies bytes from the chunk that
 * was found. Walks and the destruction of records share the node-data lock, and a count of
 * destroyed records tells a lookup whether its remembered parent may still be used.
 */
#include "quillmoor/base/pack/pack.reader.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/node/node.h"

namespace pack {

namespace {
const char kChannel[] = "packreader";

// The low word comes first: words 1 and 2 give 0x200000001. A false ok stays false and stops
// further reads, so a caller can test it once after several calls.
uint64_t Le64(core::LEReader& r, bool* ok) {
  uint32_t lo = 0, hi = 0;
  *ok = *ok && r.U32(&lo) && r.U32(&hi);
  return uint64_t(lo) | (uint64_t(hi) << 32);
}
// Records released since the process started; under the node-data lock. A
// record remembered across lookups is used only while this has not moved.
uint64_t g_records_released = 0;

// The index of the record's chunk of `file`; its chunk count when none.
uint32_t ChunkOf(const PackReader::PackNode* node, unsigned file) {
  // With two chunks of the same file in a record, the first is found.
  uint32_t chunk = 0;
  while (chunk < node->m_chunk_count && node->m_chunks[chunk].file != file) ++chunk;
  return chunk;
}

}  // namespace

PackReader::PackNode::PackNode() : m_chunk_count(0) {
  for (unsigned i = 0; i < 4; ++i) {
    m_child_offsets[i] = 0;
    m_children[i] = nullptr;
  }
}

PackReader::PackNode::~PackNode() {
  // The lock must be recursive: release_child2 takes it again, and so does the destructor of each
  // child it frees.
  std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
  ++g_records_released;
  for (unsigned i = 0; i < 4; ++i) release_child2(i);
}

void PackReader::PackNode::release_child2(unsigned index) {
  if (index >= 4 || !m_children[index]) return;
  std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
  PackNode* child = m_children[index];
  // The parent forgets the child before the child is destroyed, so no walk can reach it through
  // this pointer afterwards.
  m_children[index] = nullptr;
  mem::_do_free(child);
}

PackReader::~PackReader() { Close(); }

// Also works on a reader that was never opened. The path is kept, but every ChunkInfo handed out
// before points to a destroyed record afterwards.
void PackReader::Close() {
  m_open = false;
  m_last_parent = LastParent();
  m_file.Close();
  m_directory.clear();
  m_size = 0;
  m_header = PackHeader();
  if (m_root) {
    std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
    mem::_do_free(m_root);
    m_root = nullptr;
  }
}

// Undoes a partly done Open. The records need no care here, because Open began with Close and
// reads none itself.
void PackReader::Fail() {
  m_file.Close();
  m_directory.clear();
  m_size = 0;
}

bool PackReader::Open(const qm::string& path) {
  // Opening again starts from nothing; m_open stays false until the last check has passed.
  Close();
  m_path = path;
  m_file.SetPath(path);
  if (!m_file.Exists() || !m_file.OpenReadOnly()) {
    m_file.Close();
    return false;
  }
  m_size = m_file.GetFileSize();
  // Seeks are not honoured inside a zip entry: parse a private copy instead.
  if (m_file.IsZipEntry()) {
    qm::vector<unsigned char> bytes;
    bool whole = m_file.CopyZipEntry(bytes);
    m_file.Close();
    if (!whole) {
      debug::LogError(kChannel, "\"%s\" does not hold the %llu bytes its archive declares!\n", path.c_str(),
                      static_cast<unsigned long long>(m_size));
      Fail();
      return false;
    }
    if (!m_file.OpenReadOnly(bytes.data(), bytes.size())) {
      Fail();
      return false;
    }
  }

  unsigned char raw[kPackHeaderSize];
  // A file shorter than the 24 header bytes fails here too.
  if (!ReadAt(0, raw, sizeof(raw)) || std::memcmp(raw, kPackMagic, 4) != 0) {
    debug::LogError(kChannel, "\"%s\" has an invalid pack header!\n", path.c_str());
    Fail();
    return false;
  }
  // The 20 bytes after the magic are exactly 2 + 2 + 8 + 8, so these reads cannot run short.
  core::LEReader r(raw + 4, sizeof(raw) - 4);
  bool ok = r.U16(&m_header.version) && r.U16(&m_header.count);
  m_header.root = Le64(r, &ok);
  m_header.directory = Le64(r, &ok);
  if (m_header.version != kPackVersion) {
    debug::LogWarning(kChannel, "\"%s\" has an invalid version number!\n", path.c_str());
    Fail();
    return false;
  }
  if (m_header.root == 0) {
    debug::LogError(kChannel, "\"%s\" has no root!\n", path.c_str());
    Fail();
    return false;
  }
  if (!ReadDirectory()) {
    debug::LogError(kChannel, "\"%s\" has a damaged directory!\n", path.c_str());
    Fail();
    return false;
  }
  m_open = true;
  return true;
}

bool PackReader::ReadAt(uint64_t offset, void* out, uint64_t count) {
  // Subtracting avoids a sum that could wrap. In a file of 100 bytes, offset 90 allows a count of
  // up to 10.
  if (offset > m_size || count > m_size - offset) return false;
  return m_file.ReadAt(offset, count, out) == count;
}

bool PackReader::ReadAt(uint64_t offset, void* first, uint64_t first_count, void* second, uint64_t second_count) {
  // Each subtraction relies on the test before it. With 100 bytes, offset 90 and a first part of
  // 6, the second part may take 4.
  if (offset > m_size || first_count > m_size - offset || second_count > m_size - offset - first_count) return false;
  const int fd = m_file.GetHandle();
  if (fd >= 0) {
    struct iovec parts[2] = {{first, first_count}, {second, second_count}};
    ssize_t got;
    // A signal may interrupt the call before it has read anything; then it is simply repeated.
    do {
      got = preadv(fd, parts, 2, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got >= 0 && uint64_t(got) == first_count + second_count) return true;
  }
  // A copy in memory, or a short read: the two parts one by one.
  return ReadAt(offset, first, first_count) && ReadAt(offset + first_count, second, second_count);
}

bool PackReader::ReadDirectory() {
  uint64_t pos = m_header.directory;
  // Every entry takes at least 16 bytes: a count the file cannot hold is
  // refused before anything is reserved for it.
  if (pos > m_size || uint64_t(m_header.count) * kDirectoryEntrySize > m_size - pos) return false;
  m_directory.reserve(m_header.count);
  for (unsigned i = 0; i < m_header.count; ++i) {
    unsigned char raw[kDirectoryEntrySize];
    if (!ReadAt(pos, raw, sizeof(raw))) return false;
    core::LEReader r(raw, sizeof(raw));
    FileEntry e;
    bool ok = true;
    e.date = core::Date::FromPacked(Le64(r, &ok));
    ok = ok && r.U16(&e.type) && r.U16(&e.name_length) && r.U32(&e.size);
    if (!ok) return false;
    pos += kDirectoryEntrySize;
    qm::string name(e.name_length, '\0');
    if (!ReadAt(pos, &name[0], e.name_length)) return false;
    e.name = name.c_str();  // a zero byte inside ends the name
    // Padding follows the length, not the file position. A 5-byte name takes 8 bytes, so the data
    // starts 24 bytes after the entry; 10 data bytes then take 12, and the next entry starts at
    // 36.
    pos += e.name_length + PadTo4(e.name_length);
    e.data_offset = pos;
    // Only the data must fit. The last entry may lack its padding, and an entry after that would
    // fail in ReadAt.
    if (pos > m_size || e.size > m_size - pos) return false;
    pos += e.size + PadTo4(e.size);
    m_directory.push_back(std::move(e));
  }
  return true;
}

PackReader::PackNode* PackReader::ReadNode(uint64_t offset) {
  // A record inside the header would make the header its own data.
  if (offset < kPackHeaderSize) return nullptr;
  unsigned char raw[kNodeRecordSize];
  if (!ReadAt(offset, raw, sizeof(raw))) return nullptr;
  core::LEReader r(raw, sizeof(raw));
  uint64_t children[4];
  bool ok = true;
  for (uint64_t& c : children) c = Le64(r, &ok);
  uint32_t count = 0;
  // A record has at most as many chunks as the directory has files, which bounds the two arrays
  // before they are allocated.
  if (!ok || !r.U32(&count) || count == 0 || count > m_directory.size()) return nullptr;

  qm::vector<PackDataHeader> chunks(count);
  qm::vector<uint64_t> offsets(count);
  uint64_t pos = offset + kNodeRecordSize;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char head[kChunkHeaderSize];
    if (!ReadAt(pos, head, sizeof(head))) return nullptr;
    core::LEReader h(head, sizeof(head));
    PackDataHeader& c = chunks[i];
    if (!h.U32(&c.size) || !h.U16(&c.file) || !h.Bytes(c.header.m_bytes, 6)) return nullptr;
    pos += kChunkHeaderSize;
    // The tile header is the last 6 of the 12 chunk header bytes, directly before the payload. For
    // a record at 100 the first chunk starts at 136, its tile header at 142 and its payload at
    // 148.
    offsets[i] = pos - 6;
    // A payload running past the end would make its reader allocate and
    // read bytes the file does not have.
    if (c.size > m_size - pos) return nullptr;
    pos += c.size + PadTo4(c.size);
  }
  // Made only after every check, so no early return has a record to free.
  PackNode* node = mem::make<PackNode>();
  for (unsigned i = 0; i < 4; ++i) node->m_child_offsets[i] = children[i];
  node->m_chunk_count = count;
  node->m_chunks.swap(chunks);
  node->m_chunk_offsets.swap(offsets);
  return node;
}

int PackReader::FindFile(const qm::string& name, PackFileType type) const {
  for (size_t i = 0; i < m_directory.size(); ++i)
    if (m_directory[i].type == type && m_directory[i].name == name) return int(i);
  return -1;
}

bool PackReader::ReadFileHeader(TileHeader* header, void* buffer, unsigned index, unsigned offset, unsigned n) {
  if (!m_open || index >= m_directory.size()) return false;
  const FileEntry& e = m_directory[index];
  // The size counts the 6-byte tile header; a smaller one would wrap in the subtraction below.
  if (e.size <= 5) return false;
  bool read = false;
  if (header) {
    if (!ReadAt(e.data_offset, header->m_bytes, 6)) return false;
    read = true;
  }
  uint64_t payload = e.size - 6;
  if (buffer && n && offset < payload) {
    // The count is cut at the end of the payload: with 100 bytes, offset 90 and n 50, 10 are read.
    // The caller is not told the count and must work it out from the entry's size.
    uint64_t count = std::min<uint64_t>(n, payload - offset);
    if (!ReadAt(e.data_offset + 6 + offset, buffer, count)) return false;
    read = true;
  }
  return read;
}

// The result points into a record, so it holds only until that record is released.
PackReader::ChunkInfo PackReader::FindDataChunk(uint64_t id, unsigned file) {
  ChunkInfo none;
  if (!m_open || file >= m_directory.size()) return none;
  // The branch digits from the tile up; no allocation per lookup.
  uint8_t digits[base::Node::kMaxDigits];
  const size_t depth = base::Node::collect_digits(id, digits);

  // The walk reads live child pointers and attaches records: both belong to
  // the main thread too.
  std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
  const LastParent& last = m_last_parent;
  // Child c of node n has id 4n + 1 + c, so tile 7 has parent (7 - 1) >> 2 = 1 and digit 2. The
  // root has no parent, hence the test of depth.
  if (depth > 0 && last.node && last.id == (id - 1) >> 2 && last.file == file && last.released == g_records_released) {
    ChunkInfo found = FindInReadChild(last.node, unsigned(digits[0]), file);
    // A miss here may only mean that the child's record is still unread, so the full walk decides.
    if (found.node) return found;
  }
  base::Node* live = global::root_node;
  if (!m_root) {
    m_root = ReadNode(m_header.root);
    if (!m_root) return none;
    if (live) m_root->attach(live);
  }
  PackNode* node = m_root;
  // The digits run from the leaf up, so the walk takes them from the end. Tile 7 has digits 2, 0:
  // step 2 goes to child 0 of the root, step 1 to its child 2, and step 0 is the tile.
  for (size_t step = depth;; --step) {
    const uint32_t chunk = ChunkOf(node, file);
    if (chunk == node->m_chunk_count) return none;
    if (step == 0) {
      ChunkInfo found;
      found.node = node;
      found.index = chunk;
      return found;
    }
    // Noted before the child is read, so that a sibling can start here even when this lookup
    // fails.
    if (step == 1) m_last_parent = LastParent{node, (id - 1) >> 2, file, g_records_released};
    unsigned d = digits[step - 1];
    // The mask comes from this file's own chunk; a child that it lacks is not followed, whatever
    // the record's offset says.
    if (!((node->m_chunks[chunk].header.GetChildMask() >> d) & 1)) return none;
    // Once the live tree has no node here, it stays null for the rest of the walk, and deeper
    // records are owned by their parent record alone.
    live = live ? live->m_children[d] : nullptr;
    if (!node->m_children[d]) {
      PackNode* child = ReadNode(node->m_child_offsets[d]);
      if (!child) return none;
      node->m_children[d] = child;
      if (live) child->attach(live);
    }
    node = node->m_children[d];
  }
}

// Reads nothing from the file: it sees only records that an earlier walk has attached to the
// parent.
PackReader::ChunkInfo PackReader::FindInReadChild(PackNode* parent, unsigned digit, unsigned file) {
  ChunkInfo found;
  const uint32_t at = ChunkOf(parent, file);
  if (at == parent->m_chunk_count || !((parent->m_chunks[at].header.GetChildMask() >> digit) & 1)) return found;
  PackNode* child = parent->m_children[digit];
  const uint32_t chunk = child ? ChunkOf(child, file) : 0;
  if (!child || chunk == child->m_chunk_count) return found;
  found.node = child;
  found.index = chunk;
  return found;
}

// The pointer goes into the record's own array and lives no longer than the record.
const PackDataHeader* PackReader::GetDataChunkInfo(const ChunkInfo& chunk) const {
  if (!chunk.node || chunk.index >= chunk.node->m_chunk_count) return nullptr;
  return &chunk.node->m_chunks[chunk.index];
}

bool PackReader::ReadDataChunk(TileHeader* header, void* buffer, const ChunkInfo& chunk, unsigned offset,
                               unsigned n) {
  const PackDataHeader* info = GetDataChunkInfo(chunk);
  if (!m_open || !info) return false;
  uint64_t at = chunk.node->m_chunk_offsets[chunk.index];
  // Header and payload from the start lie side by side: one read.
  if (header && buffer && n > 0 && offset == 0) {
    // An empty payload gives a count of 0, and the header is still read.
    uint64_t count = std::min<uint64_t>(n, info->size);
    return ReadAt(at, header->m_bytes, 6, buffer, count);
  }
  bool read = false;
  if (header) {
    if (!ReadAt(at, header->m_bytes, 6)) return false;
    read = true;
  }
  if (buffer && n > 0 && offset < info->size) {
    // Cut at the payload's end: with size 100, offset 64 and n 64, 36 bytes are read. An offset at
    // or past the end reads none, and the result is then true only if the header was read.
    uint64_t count = std::min<uint64_t>(n, info->size - offset);
    if (!ReadAt(at + 6 + offset, buffer, count)) return false;
    read = true;
  }
  return read;
}

}  // namespace pack
