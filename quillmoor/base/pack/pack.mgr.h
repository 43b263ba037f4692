#pragma once
// The open packs: every ".qmp" of the pack folder, opened when the client
// starts. The tile server walks the list by index, in order, on its loading
// thread; the list changes only at start-up.
#include "framework/generic/containers.h"
#include "quillmoor/base/pack/pack.reader.h"

namespace pack {

class PackMgr {
 public:
  PackMgr() = default;
  ~PackMgr();  // closes and destroys every reader
  PackMgr(const PackMgr&) = delete;
  PackMgr& operator=(const PackMgr&) = delete;

  // Opens every pack of the folder (not its subfolders), or of the search
  // paths when the folder is empty.
  void Initialize(const qm::string& folder);
  // Opens the pack (".qmp" added when the path has no extension); an open
  // reader of the same file is opened again unless always_new is set. The
  // reader, or null.
  PackReader* LoadPack(const qm::string& path, bool always_new);
  PackReader* FindPack(const qm::string& path) const;

  size_t GetCount() const { return m_readers.size(); }
  PackReader* GetPack(size_t index) const { return m_readers[index]; }
  const qm::string& GetFolder() const { return m_folder; }

 private:
  qm::vector<PackReader*> m_readers;
  qm::string m_folder;
};

extern PackMgr g_pack_mgr;

}  // namespace pack
