/*
 * Collects directory files and tiles in memory, then lays them out as one pack: header, directory,
 * node records. Build checks all its input before it writes a byte, so a refused pack leaves the
 * output empty. WriteNode works bottom up from the root, which puts the root record last; its
 * offset is therefore patched into the header at the end. Tiles name their file by the index
 * AddFile returned, and that index is checked only in Build.
 */
#include "quillmoor/base/pack/pack.writer.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"

namespace pack {

namespace {
const char kChannel[] = "packwriter";

// Low byte first: 0x1234 in two bytes becomes 34 12. Higher bytes are dropped silently, so Build
// checks counts and sizes before they get here.
void Put(qm::vector<unsigned char>& out, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void PutAt(qm::vector<unsigned char>& out, size_t at, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}
void PutBytes(qm::vector<unsigned char>& out, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  out.insert(out.end(), p, p + size);
}
// The count depends on the block's length, not on the buffer's position, so a block stays aligned
// only if it began aligned.
void Pad(qm::vector<unsigned char>& out, uint64_t n) { out.insert(out.end(), size_t(PadTo4(n)), 0); }
// Numbers the tree level by level: node 0 has children 1 to 4, node 1 has 5 to 8. Build goes back
// up with (id - 1) >> 2, which takes 8 to 1.
uint64_t ChildId(uint64_t id, unsigned c) { return 4 * id + 1 + c; }
}  // namespace

unsigned PackWriter::AddFile(const qm::string& name, PackFileType type, core::Date date, const TileHeader* header,
                             const void* payload, uint32_t size) {
  File f;
  f.name = name;
  f.type = type;
  f.date = date;
  if (header) {
    f.has_data = true;
    f.header = *header;
    if (payload && size) f.payload.assign(static_cast<const unsigned char*>(payload),
                                          static_cast<const unsigned char*>(payload) + size);
  }
  m_files.push_back(std::move(f));
  return unsigned(m_files.size() - 1);
}

void PackWriter::AddChunk(unsigned file, uint64_t id, const TileHeader& header, const void* payload, uint32_t size) {
  Chunk& c = m_nodes[id][file];
  c.header = header;
  const unsigned char* p = static_cast<const unsigned char*>(payload);
  c.payload.assign(p, p + (p ? size : 0));
}

// Children first, so every record knows its children's offsets when it is
// written; returns the record's offset.
uint64_t PackWriter::WriteNode(qm::vector<unsigned char>& out, uint64_t id) const {
  uint64_t children[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c < 4; ++c)
    if (m_nodes.count(ChildId(id, c))) children[c] = WriteNode(out, ChildId(id, c));

  const qm::map<unsigned, Chunk>& chunks = m_nodes.at(id);
  // Taken after the recursion, which has grown the buffer. Offset 0 belongs to the pack header, so
  // a zero child offset can only mean no child.
  uint64_t at = out.size();
  for (uint64_t c : children) Put(out, c, 8);
  Put(out, chunks.size(), 4);
  for (const auto& entry : chunks) {
    TileHeader header = entry.second.header;
    if (!m_keep_masks) {
      unsigned mask = 0;
      // A bit is set only when that child has a chunk of the same file: chunks in children 0 and 2
      // give mask 5.
      for (unsigned c = 0; c < 4; ++c) {
        auto child = m_nodes.find(ChildId(id, c));
        if (child != m_nodes.end() && child->second.count(entry.first)) mask |= 1u << c;
      }
      header.SetChildMask(mask);
    }
    const qm::vector<unsigned char>& payload = entry.second.payload;
    Put(out, payload.size(), 4);
    Put(out, entry.first, 2);
    PutBytes(out, header.m_bytes, 6);
    PutBytes(out, payload.data(), payload.size());
    Pad(out, payload.size());
  }
  return at;
}

bool PackWriter::Build(qm::vector<unsigned char>& out) const {
  out.clear();
  if (m_files.size() > 0xFFFF) {
    debug::LogError(kChannel, "Too many files for one pack: %zu!\n", m_files.size());
    return false;
  }
  // Readers refuse a pack without a root record.
  if (!m_nodes.count(0)) {
    debug::LogError(kChannel, "A pack needs a tile at the root node!\n");
    return false;
  }
  for (const File& f : m_files) {
    if (f.name.size() > 0xFFFF || f.payload.size() > 0xFFFFFFFFull - 6) {
      debug::LogError(kChannel, "File \"%.64s\" is too big for a pack!\n", f.name.c_str());
      return false;
    }
  }
  for (const auto& node : m_nodes) {
    for (const auto& chunk : node.second) {
      if (chunk.first >= m_files.size()) {
        debug::LogError(kChannel, "Tile %llu names the unknown file %u!\n", (unsigned long long)node.first, chunk.first);
        return false;
      }
    }
    // WriteNode reaches a node only through its parent, so a gap in the chain would silently lose
    // the tile. Tile 6 is checked through 1 and then 0.
    for (uint64_t id = node.first; id != 0;) {
      id = (id - 1) >> 2;
      if (!m_nodes.count(id)) {
        debug::LogError(kChannel, "Tile %llu lies below node %llu, which has no tile!\n",
                        (unsigned long long)node.first, (unsigned long long)id);
        return false;
      }
    }
  }

  PutBytes(out, kPackMagic, 4);
  Put(out, kPackVersion, 2);
  Put(out, m_files.size(), 2);
  Put(out, 0, 8);                 // root, patched below
  Put(out, kPackHeaderSize, 8);  // the directory follows the header
  for (const File& f : m_files) {
    uint64_t size = f.has_data ? 6 + f.payload.size() : 0;
    Put(out, f.date.packed(), 8);
    Put(out, f.type, 2);
    Put(out, f.name.size(), 2);
    Put(out, size, 4);
    PutBytes(out, f.name.data(), f.name.size());
    Pad(out, f.name.size());
    if (f.has_data) {
      PutBytes(out, f.header.m_bytes, 6);
      PutBytes(out, f.payload.data(), f.payload.size());
    }
    Pad(out, size);
  }
  // Offset 8 follows the magic, version and file count (4 + 2 + 2 bytes). WriteNode has finished
  // growing the buffer before PutAt indexes it.
  PutAt(out, 8, WriteNode(out, 0), 8);
  return true;
}

bool PackWriter::Write(const qm::string& path) const {
  qm::vector<unsigned char> bytes;
  if (!Build(bytes)) return false;
  return core::WriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace pack
