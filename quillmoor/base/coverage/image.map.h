#pragma once
// The imagery coverage map: which maps exist (read from a footprint
// shapefile, one polygon record per map), the stacks of maps the system talks
// about (interned, named by dense ids from 0), four active stack slots, and
// the coverage quadtree that answers which maps of a stack a tile needs.
//
// Threads: the stack table and the slots are guarded by the stack lock, the
// shapefile, the cache file, loading and closing by the map lock. The coverage
// quadtree (GetNode, GetGeometry, GetMinimalStack) has no lock of its own:
// one thread at a time.
#include <atomic>
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/core/gpc/gpc.h"
#include "framework/core/shape/shapefile.h"
#include "framework/core/system/thread.h"
#include "quillmoor/base/coverage/stack.h"

namespace base {

class ImageMap {
 public:
  // A node of the coverage quadtree: the footprints of the maps touching a
  // tile, clipped to it (radians), in the order of the root's entries.
  struct Node {
    uint64_t id = 0;
    uint64_t offset = 0;          // of its cache record; 0 = not written
    uint64_t child_offsets[4] = {0, 0, 0, 0};
    Node* children[4] = {nullptr, nullptr, nullptr, nullptr};
    Node* parent = nullptr;
    ImgStack entries;
    qm::vector<gpc_polygon*> footprints;  // owned, one per entry
    uint32_t stack = kNoStack;
    // LRU list (front = most recently touched) or free list.
    Node* prev = nullptr;
    Node* next = nullptr;

    void ClearLoad();
  };

  static constexpr unsigned kMaxNodes = 256;

  ImageMap();
  ~ImageMap();
  ImageMap(const ImageMap&) = delete;
  ImageMap& operator=(const ImageMap&) = delete;

  bool Load(const qm::string& path);
  void Close(bool delete_cache);

  uint32_t AddMap(const qm::string& name);
  uint32_t GetMap(const qm::string& name) const;
  const ImgMapEntry& GetMap(uint32_t index) const;
  unsigned GetMapCount() const { return static_cast<unsigned>(m_maps.size()); }
  qm::string GetMapData(uint32_t index, const qm::string& column);
  // Appends the shapefile's column names in file order.
  void GetColumns(qm::vector<qm::string>& names);
  uint64_t GetNewestTimestamp() const { return m_newest; }
  uint32_t GetFullStack() const { return m_full_stack; }
  // The cache file in use ("" when none could be used).
  qm::string GetCachePath();

  const ImgStack& GetStack(uint32_t id);
  uint32_t GetStack(const ImgStack& stack);
  qm::string GetStackString(const ImgStack& stack) const;
  qm::string GetStackString(uint32_t id);
  uint32_t GetStringStack(const qm::string& text);
  void MergeStacks(ImgStack& out, uint32_t* ids, unsigned count);

  void SetActiveStack(unsigned slot, const ImgStack& stack);
  void SetStackRange(unsigned slot, double a, double b);
  void SetStackFallback(unsigned slot, unsigned depth, double a, double b);
  uint32_t GetActiveStack(unsigned slot);
  StackInfo GetCurrentStack(unsigned slot, unsigned depth);

  // The coverage quadtree.
  Node* GetNode(uint64_t id);
  // Footprints (clipped to the tile) of the maps of `stack` that touch the
  // tile, in stack order; valid until the next call.
  const qm::vector<gpc_polygon*>& GetGeometry(uint64_t id, uint32_t stack);
  // The maps of info's stack that each add a visible part of the tile, in
  // rank order, interned; kNoStack when none. `level` is not used.
  uint32_t GetMinimalStack(const StackInfo& info, uint64_t id, unsigned level, uint32_t* potential,
                           uint32_t* own);

  // Test hooks: shapes read from the shapefile and node records read from
  // the cache since construction, and coverage nodes in memory.
  unsigned ShapeReads() const { return m_shape_reads; }
  unsigned CacheLoads() const { return m_cache_loads; }
  unsigned NodesInUse() const { return m_nodes_in_use; }
  bool CacheUnusable() const { return m_cache_unusable; }

 private:
  struct Slot {
    StackInfo current;
    StackInfo fallback;
    unsigned fallback_depth = 0;
    uint32_t active = kNoStack;
  };
  struct StackComparer {
    bool operator()(const ImgStack* a, const ImgStack* b) const;
  };

  bool LoadLocked(const qm::string& full);
  uint32_t InternLocked(const ImgStack& stack);
  void ClearSlot(Slot& slot);
  // Debug builds: logs an error when slots 0 and 3 are both set but are not
  // the stacks terrain nodes load by id (see kImageryStack).
  void CheckNodeStacks();
  void ApplyRange(Slot& slot, double a, double b);
  void ApplyFallback(Slot& slot, unsigned depth, double a, double b);
  qm::string StackStringLocked(const ImgStack& stack) const;

  // Cache file.
  bool LoadCacheFile();
  bool VerifyCacheHeader();
  bool StartCache(const qm::string& name);
  // Deletes the cache file in use, drops the tree and finds or makes a cache
  // file again; logs an error when none can be used.
  void KillCache();
  bool CacheOpen() const { return m_cache.GetHandle() >= 0; }
  const unsigned char* MapCache(uint64_t end);
  bool LoadNode(Node* node, uint64_t offset);
  void SaveNode(Node* node);
  void SaveChildPositions(Node* node);

  // Nodes.
  Node* CreateNode();
  void TouchNode(Node* node);
  void RecycleNode(Node* node);
  void Unlink(Node* node);
  void CreateRootNode();
  void SubdivideNode(Node* parent, unsigned i, Node* child);

  qm::vector<ImgMapEntry> m_maps;
  qm::vector<ImgStack*> m_stacks;
  // The names of each stack's maps joined with ",", by id: the tile server
  // asks for them for every tile. Named when interned, again when a map is
  // added; guarded by the stack lock.
  qm::vector<qm::string> m_stack_names;
  // Taken anew (unique in the process) whenever names may change, so a
  // thread may keep the name it read last while the version holds.
  std::atomic<uint64_t> m_names_version;
  qm::map<const ImgStack*, uint32_t, StackComparer> m_stack_index;
  core::Mutex m_stack_lock;
  core::ShapeFile m_shapes;
  core::Mutex m_map_lock;
  core::File m_cache;
  uint64_t m_newest = 0;
  Node* m_lru_front = nullptr;
  Node* m_lru_back = nullptr;
  Node* m_free = nullptr;
  unsigned m_nodes_in_use = 0;
  Node* m_root = nullptr;
  uint32_t m_full_stack = kNoStack;
  Slot m_slots[4];
  qm::string m_path;
  bool m_cache_unusable = false;
  bool m_cache_retried = false;  // since the load: KillCache has run for an unusable cache
  const unsigned char* m_cache_view = nullptr;
  uint64_t m_cache_view_size = 0;
  unsigned m_shape_reads = 0;
  unsigned m_cache_loads = 0;
  // Working lists of the quadtree queries (one thread at a time).
  qm::vector<gpc_polygon*> m_geometry;
  ImgStack m_candidates, m_potential, m_kept;
  qm::vector<unsigned> m_potential_footprint;
};

}  // namespace base
