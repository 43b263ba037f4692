#pragma once
// Writes ".qmp" packs: whole files into the directory and tiles as chunks of
// the node records. The pack is built in memory and written through a
// temporary file, so a failed write leaves any old pack as it was.
#include <cstdint>

#include "framework/core/system/date.h"
#include "framework/generic/containers.h"
#include "quillmoor/base/pack/pack.format.h"

namespace pack {

class PackWriter {
 public:
  // A directory file; returns its index. With data, the header and payload
  // are its whole-file contents (a layer header file); tile sets have none.
  unsigned AddFile(const qm::string& name, PackFileType type, core::Date date, const TileHeader* header = nullptr,
                   const void* payload = nullptr, uint32_t size = 0);
  // The tile of node `id` for directory file `file`; a second tile of the same
  // node and file replaces the first.
  void AddChunk(unsigned file, uint64_t id, const TileHeader& header, const void* payload, uint32_t size);
  // Off by default: the child masks are taken as given instead of being set
  // from the chunks present (only to build damaged packs on purpose).
  void KeepChildMasks(bool keep) { m_keep_masks = keep; }

  // The pack's bytes. False, logged, when a tile's node has an ancestor
  // without any chunk (such a record could not be read) or a file index is
  // unknown.
  bool Build(qm::vector<unsigned char>& out) const;
  bool Write(const qm::string& path) const;

 private:
  struct File {
    qm::string name;
    PackFileType type;
    core::Date date;
    bool has_data = false;
    TileHeader header;
    qm::vector<unsigned char> payload;
  };
  struct Chunk {
    TileHeader header;
    qm::vector<unsigned char> payload;
  };
  // node id -> file index -> chunk
  typedef qm::map<uint64_t, qm::map<unsigned, Chunk>> Nodes;

  uint64_t WriteNode(qm::vector<unsigned char>& out, uint64_t id) const;

  qm::vector<File> m_files;
  Nodes m_nodes;
  bool m_keep_masks = false;
};

}  // namespace pack
