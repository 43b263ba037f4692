#pragma once
// Reads one pack lazily: the directory when it opens, node records only when
// a lookup walks through them. Records read are attached to the live tile
// tree as node data, so they go when the tree drops their node.
//
// Lookups run on the tile server's loading thread; the reader's file position
// is shared, so one thread at a time uses a reader. Every offset, count and
// size read from the file is checked against the file before it is followed:
// a damaged pack gives "not found", never a read past its end.
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/generic/containers.h"
#include "quillmoor/base/node/node.data.h"
#include "quillmoor/base/pack/pack.format.h"

namespace pack {

class PackReader {
 public:
  struct FileEntry {
    core::Date date;
    uint16_t type = 0;
    uint16_t name_length = 0;
    uint32_t size = 0;  // data bytes, counting the 6-byte tile header
    qm::string name;
    uint64_t data_offset = 0;  // where the tile header of the data lies
  };

  // One node record: owned by its parent record (the root by the reader)
  // and attached to the live tree node at the same place, when there is one.
  class PackNode : public base::NodeData {
   public:
    PackNode();
    ~PackNode() override;
    // Destroys child record i and everything below it.
    void release_child2(unsigned index) override;

    uint64_t m_child_offsets[4];
    uint32_t m_chunk_count;
    qm::vector<PackDataHeader> m_chunks;
    qm::vector<uint64_t> m_chunk_offsets;  // file offset of each chunk's tile header
    PackNode* m_children[4];
  };

  // A found chunk; a null node means not found.
  struct ChunkInfo {
    PackNode* node = nullptr;
    uint32_t index = 0;
  };

  PackReader() = default;
  ~PackReader();
  PackReader(const PackReader&) = delete;
  PackReader& operator=(const PackReader&) = delete;

  bool Open(const qm::string& path);
  void Close();
  bool IsOpen() const { return m_open; }
  const qm::string& GetPackFilePath() const { return m_path; }

  // Index of the first directory file with exactly that name and type, or -1.
  int FindFile(const qm::string& name, PackFileType type) const;
  unsigned GetFileCount() const { return unsigned(m_directory.size()); }
  const FileEntry& GetFileInfo(unsigned index) const { return m_directory[index]; }
  // The tile header of directory file `index` (when header is not null) and
  // up to n payload bytes from `offset` (when buffer and n are given).
  // False when the index is out of range or nothing was read.
  bool ReadFileHeader(TileHeader* header, void* buffer, unsigned index, unsigned offset, unsigned n);

  ChunkInfo FindDataChunk(uint64_t id, unsigned file);
  const PackDataHeader* GetDataChunkInfo(const ChunkInfo& chunk) const;
  // The chunk's tile header (when header is not null) and up to n payload
  // bytes from `offset`; header and payload from offset 0 come in one read.
  // False when the chunk was not found or nothing read.
  bool ReadDataChunk(TileHeader* header, void* buffer, const ChunkInfo& chunk, unsigned offset, unsigned n);

 private:
  bool ReadAt(uint64_t offset, void* out, uint64_t count);
  // Adjacent bytes into two buffers, in one read where the file allows.
  bool ReadAt(uint64_t offset, void* first, uint64_t first_count, void* second, uint64_t second_count);
  bool ReadDirectory();
  PackNode* ReadNode(uint64_t offset);
  // The chunk of `file` in child `digit` of `parent`, when the parent has
  // that child and its record was read; else not found. Under the node-data lock.
  static ChunkInfo FindInReadChild(PackNode* parent, unsigned digit, unsigned file);
  void Fail();

  // The record of the parent of the last tile a walk of a file reached:
  // tiles are asked for with their siblings, and a lookup of a child of the
  // same parent in the same file starts there (the walk checked the records
  // above it) while no record was released since. Under the node-data lock.
  struct LastParent {
    PackNode* node = nullptr;
    uint64_t id = 0;
    unsigned file = 0;
    uint64_t released = 0;  // the count of released records when it was taken
  };
  LastParent m_last_parent;

  qm::string m_path;
  core::File m_file;
  uint64_t m_size = 0;
  PackHeader m_header;
  qm::vector<FileEntry> m_directory;
  PackNode* m_root = nullptr;
  bool m_open = false;
};

}  // namespace pack
