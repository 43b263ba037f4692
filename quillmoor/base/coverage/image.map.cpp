// The coverage map's maps, interned stacks and active slots, and loading the
// footprint shapefile.
#include "quillmoor/base/coverage/image.map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/string/string.util.h"
#include "quillmoor/base/coverage/footprint.crossings.h"

namespace base {

namespace {
// A vertex that is not a number would make the clipper drop the whole
// footprint, and one that crosses itself everywhere would take minutes to
// make simple: the map keeps its index but covers nothing, and says so.
bool UsableFootprint(const core::Shape& shape, const qm::string& name) {
  // This check has to come before the crossing count, whose sort by x needs an ordering that NaN
  // would break.
  for (size_t k = 0; k < shape.points.size(); ++k) {
    if (!std::isfinite(shape.points[k].x) || !std::isfinite(shape.points[k].y)) {
      debug::LogWarning("imagemap", "Image map \"%s\": footprint vertex %zu is not a number, the map is dropped\n",
                        name.c_str(), k);
      return false;
    }
  }
  // The count stops at one past the limit, so a result of 10001 means "too many", while exactly
  // 10000 crossings still pass.
  if (CountCrossings(shape, kMaxFootprintCrossings) > kMaxFootprintCrossings) {
    debug::LogWarning("imagemap",
                      "Image map \"%s\": its footprint crosses itself more than %zu times, the map is dropped\n",
                      name.c_str(), kMaxFootprintCrossings);
    return false;
  }
  return true;
}

// Versions of stack names, unique across every map of the process.
std::atomic<uint64_t> g_names_versions{0};
// The first version handed out is 1, so the 0 in a thread's fresh LastName matches no map. Relaxed
// order is enough here because the counter only has to give distinct numbers.
uint64_t NewNamesVersion() { return g_names_versions.fetch_add(1, std::memory_order_relaxed) + 1; }

// The stack name this thread asked for last, with the version of the names
// it was read under: the tile server asks for the same stack's name tile
// after tile. Fixed storage, so the thread leaves nothing on the heap.
struct LastName {
  uint64_t version = 0;
  uint32_t id = 0;
  uint32_t size = 0;
  char text[120];
};
thread_local LastName t_last_name;
}  // namespace

// Compares contents rather than addresses, shorter stacks first. Rank counts as well as map, so
// two stacks with the same maps but different ranks are different keys and get different ids.
bool ImageMap::StackComparer::operator()(const ImgStack* a, const ImgStack* b) const {
  if (a->size() != b->size()) return a->size() < b->size();
  for (size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i].map != (*b)[i].map) return (*a)[i].map < (*b)[i].map;
    if ((*a)[i].rank != (*b)[i].rank) return (*a)[i].rank < (*b)[i].rank;
  }
  return false;
}

ImageMap::ImageMap() : m_names_version(NewNamesVersion()) {
  for (Slot& s : m_slots) ClearSlot(s);
}

ImageMap::~ImageMap() {
  // Close puts the tree's nodes on the free list instead of deleting them, so it must run before
  // the loop that empties that list.
  Close(false);
  while (m_free) {
    Node* n = m_free;
    m_free = n->next;
    delete n;
  }
}

void ImageMap::ClearSlot(Slot& slot) { slot = Slot(); }

bool ImageMap::Load(const qm::string& path) {
  Close(false);
  const qm::string full = core::FileMgr::GetFullPath(path);
  bool loaded;
  {
    core::AutoMutex lock(m_map_lock);
    loaded = LoadLocked(full);
  }
  // Clears away whatever a failed load had already added. It stands outside the block above
  // because Close takes the map lock itself.
  if (!loaded) Close(false);
  return loaded;
}

bool ImageMap::LoadLocked(const qm::string& full) {
  if (!m_shapes.Open(full, true)) {
    debug::LogWarning("imagemap", "Unable to open imagemap shape file: %s\n", full.c_str());
    return false;
  }
  const int nameColumn = m_shapes.ColumnIndex("map_name");
  const int resColumn = m_shapes.ColumnIndex("res");
  const int timeColumn = m_shapes.ColumnIndex("timestamp");
  ImgStack full_stack;
  for (unsigned i = 0; i < m_shapes.Count(); ++i) {
    core::Shape shape = m_shapes.Read(i, 1);
    ++m_shape_reads;
    const qm::string name = nameColumn >= 0 ? m_shapes.ReadData(i, nameColumn) : qm::string();
    if (shape.points.empty()) {
      // The map still takes its index (map index == record index, which the
      // cache records rely on) but covers nothing.
      debug::LogWarning("imagemap", "No geometry in image map \"%s\"!\n", name.c_str());
    }
    // AddMap returns the old index for a name it knows, so a mismatch reveals a duplicate: for
    // records "a", "b", "a", record 2 gets index 0 and the load fails. Without a map_name column
    // every name is "", so a second record fails the same way.
    if (AddMap(name) != i) {
      debug::LogError("imagemap", "Imagemap \"%s\" contains multiple entries for \"%s\"!\n", full.c_str(),
                      name.c_str());
      return false;
    }
    if (timeColumn >= 0) {
      const qm::string text = m_shapes.ReadData(i, timeColumn);
      // Text that does not start with a number parses as 0 and leaves the maximum as it was.
      m_newest = std::max<uint64_t>(m_newest, std::strtoull(text.c_str(), nullptr, 10));
    }
    if (resColumn >= 0) m_maps[i].resolution = core::StringUtil::ToFlt(m_shapes.ReadData(i, resColumn));
    // A map without a usable footprint stays out of the full stack but keeps its place in m_maps,
    // so the indices after it do not shift.
    if (!shape.points.empty() && UsableFootprint(shape, name)) full_stack.push_back(ImgStackEntry{i, 0});
  }
  if (!full_stack.empty()) SortStackByRange(m_maps, full_stack, static_cast<int>(full_stack.size()) - 1, 0);
  m_full_stack = GetStack(full_stack);
  m_path = full;
  // The result is not looked at: a load succeeds even when no cache file can be used.
  LoadCacheFile();
  return true;
}

void ImageMap::Close(bool delete_cache) {
  core::AutoMutex lock(m_map_lock);
  // Path and open state are noted before the file is closed, because the deletion further down
  // needs both.
  const qm::string cache = m_cache.GetPath();
  const bool had_cache = CacheOpen();
  m_cache_view = nullptr;
  m_cache_view_size = 0;
  m_cache.Close();
  m_shapes.Close();
  m_newest = 0;
  if (delete_cache && had_cache) core::FileMgr::Delete(cache);
  m_maps.clear();
  {
    core::AutoMutex stacks(m_stack_lock);
    // The index's keys are the very pointers deleted on the next line, so it is emptied first.
    m_stack_index.clear();
    for (ImgStack* s : m_stacks) delete s;
    m_stacks.clear();
    m_stack_names.clear();
    // Ids start from 0 again after this, so a name some thread still holds for an id could belong
    // to another stack; the new version makes GetStackString read it afresh.
    m_names_version.store(NewNamesVersion(), std::memory_order_release);
    for (Slot& s : m_slots) ClearSlot(s);
  }
  m_full_stack = kNoStack;
  if (m_root) RecycleNode(m_root);
  m_root = nullptr;
  m_path.clear();
  m_cache_unusable = false;
  m_cache_retried = false;
}

// Adding a known name changes nothing and returns its index, so names in m_maps stay unique.
uint32_t ImageMap::AddMap(const qm::string& name) {
  uint32_t i = GetMap(name);
  if (i != kNoStack) return i;
  ImgMapEntry e;
  e.name = name;
  m_maps.push_back(e);
  // A stack interned before its map was added named it "": named again.
  core::AutoMutex lock(m_stack_lock);
  for (size_t id = 0; id < m_stacks.size(); ++id) m_stack_names[id] = StackStringLocked(*m_stacks[id]);
  m_names_version.store(NewNamesVersion(), std::memory_order_release);
  return static_cast<uint32_t>(m_maps.size() - 1);
}

uint32_t ImageMap::GetMap(const qm::string& name) const {
  for (size_t i = 0; i < m_maps.size(); ++i) {
    if (m_maps[i].name == name) return static_cast<uint32_t>(i);
  }
  return kNoStack;
}

// An index past the end yields the shared empty_map instead of failing, which is what lets
// StackStringLocked name stacks whose maps do not exist yet.
const ImgMapEntry& ImageMap::GetMap(uint32_t index) const { return index < m_maps.size() ? m_maps[index] : empty_map; }

qm::string ImageMap::GetMapData(uint32_t index, const qm::string& column) {
  core::AutoMutex lock(m_map_lock);
  if (index >= m_maps.size()) return qm::string();
  const int c = m_shapes.ColumnIndex(column);
  return c < 0 ? qm::string() : m_shapes.ReadData(index, c);
}

void ImageMap::GetColumns(qm::vector<qm::string>& names) {
  core::AutoMutex lock(m_map_lock);
  for (int i = 0;; ++i) {
    const qm::string name = m_shapes.Column(i);
    if (name.empty()) break;
    names.push_back(name);
  }
}

qm::string ImageMap::GetCachePath() {
  core::AutoMutex lock(m_map_lock);
  return CacheOpen() ? m_cache.GetPath() : qm::string();
}

// The reference is used after the lock is released. That works because each stack is its own heap
// object: growth of m_stacks moves pointers, not stacks. Close deletes them, so no reference may
// be kept across a Close or a new Load.
const ImgStack& ImageMap::GetStack(uint32_t id) {
  core::AutoMutex lock(m_stack_lock);
  return id < m_stacks.size() ? *m_stacks[id] : empty_stack;
}

uint32_t ImageMap::GetStack(const ImgStack& stack) {
  core::AutoMutex lock(m_stack_lock);
  return InternLocked(stack);
}

// The caller holds the stack lock. Equal stacks share one id: the first stack gets 0, a different
// one 1, and the first again 0. An empty stack has no id of its own and gives kNoStack. m_stacks
// and m_stack_names grow together, since the id indexes both.
uint32_t ImageMap::InternLocked(const ImgStack& stack) {
  if (stack.empty()) return kNoStack;
  auto found = m_stack_index.find(&stack);
  if (found != m_stack_index.end()) return found->second;
  ImgStack* copy = new ImgStack(stack);
  const uint32_t id = static_cast<uint32_t>(m_stacks.size());
  m_stacks.push_back(copy);
  m_stack_names.push_back(StackStringLocked(*copy));
  // Keyed by the copy, not by the caller's stack, because the key must live as long as its entry.
  m_stack_index[copy] = id;
  return id;
}

// Reads m_maps but not the stack table; the GetStackString overload that takes a stack calls it
// without the stack lock.
qm::string ImageMap::StackStringLocked(const ImgStack& stack) const {
  qm::string out;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += ",";
    out += GetMap(stack[i].map).name;
  }
  return out;
}

qm::string ImageMap::GetStackString(const ImgStack& stack) const { return StackStringLocked(stack); }

qm::string ImageMap::GetStackString(uint32_t id) {
  LastName& last = t_last_name;
  // Names change only with a new version: one read under this version holds.
  if (last.id == id && last.version == m_names_version.load(std::memory_order_acquire))
    return qm::string(last.text, last.size);
  core::AutoMutex lock(m_stack_lock);
  if (id >= m_stack_names.size()) return qm::string();
  const qm::string& name = m_stack_names[id];
  // The size is stored beside the text, so no terminator is needed and a name of exactly 120 bytes
  // fits. A longer one is not kept, and each request for it takes the lock.
  if (name.size() <= sizeof(last.text)) {
    // Relaxed is enough here: AddMap and Close change the version under the stack lock, which is
    // held, so version and name belong together.
    last.version = m_names_version.load(std::memory_order_relaxed);
    last.id = id;
    last.size = static_cast<uint32_t>(name.size());
    std::memcpy(last.text, name.data(), name.size());
  }
  return name;
}

// Ranks follow the order in the text: "b,a" gives b rank 0 and a rank 1, and so another id than
// "a,b". One unknown name makes the whole result kNoStack.
uint32_t ImageMap::GetStringStack(const qm::string& text) {
  qm::vector<qm::string> names;
  core::StringUtil::Split(names, text, ',');
  ImgStack stack;
  for (const qm::string& name : names) {
    const uint32_t map = GetMap(name);
    if (map == kNoStack) return kNoStack;
    stack.push_back(ImgStackEntry{map, static_cast<uint32_t>(stack.size())});
  }
  return GetStack(stack);
}

void ImageMap::MergeStacks(ImgStack& out, uint32_t* ids, unsigned count) {
  if (count == 0) return;
  out.clear();
  // Sorts the caller's array in place, which brings repeated ids together for the neighbour test
  // below. With a count of 0 the method has already returned and `out` keeps its old contents.
  std::sort(ids, ids + count);
  core::AutoMutex lock(m_stack_lock);
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0 && ids[i] == ids[i - 1]) continue;
    if (ids[i] >= m_stacks.size()) continue;
    out.insert(out.end(), m_stacks[ids[i]]->begin(), m_stacks[ids[i]]->end());
  }
  // Stable, so entries that SortMaps holds equal stay in ascending id order. The erase then keeps
  // the first entry of each run with the same map, along with its rank.
  std::stable_sort(out.begin(), out.end(), ImgStackEntry::SortMaps);
  out.erase(std::unique(out.begin(), out.end(),
                        [](const ImgStackEntry& a, const ImgStackEntry& b) { return a.map == b.map; }),
            out.end());
}

void ImageMap::SetActiveStack(unsigned slot, const ImgStack& stack) {
  if (slot > 3) return;
  {
    core::AutoMutex lock(m_stack_lock);
    Slot& s = m_slots[slot];
    if (stack.empty()) {
      s.active = kNoStack;
    } else {
      ImgStack sorted(stack);
      // The rank records the caller's order before the sort by range rearranges the entries;
      // GetMinimalStack later goes by rank to restore it.
      for (size_t i = 0; i < sorted.size(); ++i) sorted[i].rank = static_cast<uint32_t>(i);
      SortStackByRange(m_maps, sorted, static_cast<int>(sorted.size()) - 1, 0);
      s.active = InternLocked(sorted);
    }
    // The current and fallback stacks are cut from the active one, so both are derived again for
    // the new stack with the ranges the slot holds.
    ApplyRange(s, s.current.range.min, s.current.range.max);
  }
#ifndef NDEBUG
  // Called after the block above has released the stack lock, which CheckNodeStacks takes itself.
  if (slot == 0 || slot == 3) CheckNodeStacks();
#endif
}

// Terrain nodes load the stacks kImageryStack and kElevationStack by id; once
// slots 0 and 3 are both set, they should be those. A logged error, not an
// abort: scripts may activate any stacks in any order (stacks of several maps
// are a legitimate configuration, used by the tests), and what goes wrong is
// which maps terrain nodes ask for, not memory.
void ImageMap::CheckNodeStacks() {
  uint32_t imagery, elevation;
  {
    core::AutoMutex lock(m_stack_lock);
    imagery = m_slots[0].active;
    elevation = m_slots[3].active;
  }
  if (imagery == kNoStack || elevation == kNoStack) return;
  if (imagery == kImageryStack && elevation == kElevationStack) return;
  debug::LogError("imagemap",
                  "Slots 0 and 3 show stacks %u and %u, not the stacks %u and %u that terrain nodes load: give each "
                  "one map and activate slot 0 first!\n",
                  imagery, elevation, kImageryStack, kElevationStack);
}

void ImageMap::SetStackRange(unsigned slot, double a, double b) {
  if (slot > 3) return;
  core::AutoMutex lock(m_stack_lock);
  ApplyRange(m_slots[slot], a, b);
}

void ImageMap::SetStackFallback(unsigned slot, unsigned depth, double a, double b) {
  if (slot > 3) return;
  core::AutoMutex lock(m_stack_lock);
  ApplyFallback(m_slots[slot], depth, a, b);
}

// The caller holds the stack lock, and a and b may come in either order. The stacks form a chain:
// current is the part of active within the range, fallback the part of current within its own
// range.
void ImageMap::ApplyRange(Slot& s, double a, double b) {
  if (s.active >= m_stacks.size()) {
    // The slot's earlier range is lost here. When a stack is activated again, SetActiveStack
    // passes these infinities back, and min and max turn them into -INFINITY..INFINITY, a range
    // without limits.
    s.current.range = Range<double>(INFINITY, -INFINITY);
    s.current.id = kNoStack;
  } else {
    s.current.range = Range<double>(std::min(a, b), std::max(a, b));
    const ImgStack& active = *m_stacks[s.active];
    ImgStack sub;
    ExtractSubStack(sub, active,
                    FindMapRange(m_maps, active, static_cast<unsigned>(active.size()), s.current.range));
    // If no map lies in the range, the empty extract interns to kNoStack, and ApplyFallback then
    // clears the fallback too.
    s.current.id = InternLocked(sub);
  }
  ApplyFallback(s, s.fallback_depth, s.fallback.range.min, s.fallback.range.max);
}

void ImageMap::ApplyFallback(Slot& s, unsigned depth, double a, double b) {
  if (s.current.id >= m_stacks.size()) {
    s.fallback.range = Range<double>(INFINITY, -INFINITY);
    s.fallback.id = kNoStack;
    // Depth 0 switches the fallback off, since no unsigned depth is below it. It stays off until
    // SetStackFallback is called again while the slot has a current stack.
    s.fallback_depth = 0;
    return;
  }
  s.fallback.range = Range<double>(std::min(a, b), std::max(a, b));
  s.fallback_depth = depth;
  const ImgStack& current = *m_stacks[s.current.id];
  ImgStack sub;
  ExtractSubStack(sub, current, FindMapRange(m_maps, current, static_cast<unsigned>(current.size()), s.fallback.range));
  s.fallback.id = InternLocked(sub);
}

uint32_t ImageMap::GetActiveStack(unsigned slot) {
  if (slot > 3) return kNoStack;
  core::AutoMutex lock(m_stack_lock);
  return m_slots[slot].active;
}

StackInfo ImageMap::GetCurrentStack(unsigned slot, unsigned depth) {
  if (slot > 3) return StackInfo();
  core::AutoMutex lock(m_stack_lock);
  const Slot& s = m_slots[slot];
  // With a fallback depth of 5, depths 0 to 4 get the fallback stack and 5 onwards the current
  // one.
  return depth < s.fallback_depth ? s.fallback : s.current;
}

}  // namespace base
