// The coverage quadtree: nodes computed from their parent's footprints (or
// read from the cache file), at most 256 in memory, and the queries on it.
#include <algorithm>

#include "framework/core/gpc/gpc.scoped.tolerance.h"
#include "quillmoor/base/coverage/coverage.record.h"
#include "quillmoor/base/coverage/footprint.clip.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/coverage/img.processor.h"
#include "quillmoor/base/node/node.h"

namespace base {

void ImageMap::Node::ClearLoad() {
  for (gpc_polygon* p : footprints) DeletePolygon(p);
  footprints.clear();
  entries.clear();
  for (int i = 0; i < 4; ++i) {
    child_offsets[i] = 0;
    children[i] = nullptr;
  }
  stack = kNoStack;
  id = 0;
  offset = 0;
  parent = nullptr;
}

void ImageMap::Unlink(Node* node) {
  (node->prev ? node->prev->next : m_lru_front) = node->next;
  (node->next ? node->next->prev : m_lru_back) = node->prev;
  node->prev = node->next = nullptr;
}

void ImageMap::TouchNode(Node* node) {
  if (m_lru_front == node) return;
  Unlink(node);
  node->next = m_lru_front;
  (m_lru_front ? m_lru_front->prev : m_lru_back) = node;
  m_lru_front = node;
}

void ImageMap::RecycleNode(Node* node) {
  for (Node*& child : node->children) {
    if (child) RecycleNode(child);
    child = nullptr;
  }
  if (node->parent) {
    for (Node*& c : node->parent->children) {
      if (c == node) c = nullptr;
    }
  }
  Unlink(node);
  node->ClearLoad();
  node->next = m_free;
  m_free = node;
  --m_nodes_in_use;
}

ImageMap::Node* ImageMap::CreateNode() {
  if (!m_free && m_nodes_in_use >= kMaxNodes) {
    // The least recently touched node goes, with its descendants. The nodes of
    // the walk in progress were all touched just now, so it is none of them.
    Node* victim = m_lru_back;
    if (victim == m_root) m_root = nullptr;
    RecycleNode(victim);
  }
  Node* node;
  if (m_free) {
    node = m_free;
    m_free = node->next;
    node->next = nullptr;
  } else {
    node = new Node;
  }
  node->ClearLoad();
  ++m_nodes_in_use;
  node->next = m_lru_front;
  (m_lru_front ? m_lru_front->prev : m_lru_back) = node;
  m_lru_front = node;
  return node;
}

void ImageMap::CreateRootNode() {
  if (m_root) RecycleNode(m_root);
  m_root = CreateNode();
  if (LoadNode(m_root, kCoverageRootOffset)) {
    m_root->stack = GetStack(m_root->entries);
    return;
  }
  m_root->ClearLoad();
  const ImgStack full = GetStack(m_full_stack);
  {
    // Every ring counts at the root, however small; only this thread's
    // tolerance changes.
    core::GPC::ScopedThreadTolerance exact(0.0);
    core::AutoMutex lock(m_map_lock);
    for (const ImgStackEntry& e : full) {
      core::Shape shape = m_shapes.Read(e.map, 1);
      ++m_shape_reads;
      shape.ToRadians();
      gpc_polygon* p = NewPolygon();
      shape.ToGPC(p);
      if (p->num_contours == 0) {
        DeletePolygon(p);
        continue;
      }
      m_root->entries.push_back(ImgStackEntry{e.map, 0});
      m_root->footprints.push_back(p);
    }
  }
  // A root record that could not be read means the file is damaged: it is
  // started again so the root lands at its place right after the header.
  if (CacheOpen() && m_cache.GetFileSize() != kCoverageRootOffset) StartCache(m_cache.GetPath());
  SaveNode(m_root);
  m_root->stack = GetStack(m_root->entries);
}

void ImageMap::SubdivideNode(Node* parent, unsigned i, Node* child) {
  child->parent = parent;
  const AABR<double> region = base::Node::compute_region(child->id, false);
  core::GPC::Clipper clip(region);
  for (size_t k = 0; k < parent->entries.size(); ++k) {
    gpc_polygon* piece = NewPolygon();
    ClipFootprint(piece, *parent->footprints[k], region, clip);
    if (piece->num_contours > 0) {
      child->entries.push_back(parent->entries[k]);
      child->footprints.push_back(piece);
    } else {
      DeletePolygon(piece);
    }
  }
  (void)i;
}

ImageMap::Node* ImageMap::GetNode(uint64_t id) {
  // A cache that could not be made at load is tried once more, on a tree
  // started afresh, before the first node is given out. Should it fail again
  // the tree lives in memory: trying before every node would read the
  // shapefile again for each and log the failure each time.
  if (m_cache_unusable && !m_cache_retried) {
    m_cache_retried = true;
    KillCache();
  }
  if (!m_root) CreateRootNode();
  Node* node = m_root;
  if (id != 0) {
    qm::vector<uint8_t> digits;
    base::Node::compute_index_path(digits, id, 0);
    for (size_t k = digits.size(); k-- > 0;) {
      const unsigned d = digits[k];
      TouchNode(node);
      if (!node->children[d]) {
        Node* child = CreateNode();
        child->id = 4 * node->id + d + 1;
        child->parent = node;
        if (!(node->child_offsets[d] && LoadNode(child, node->child_offsets[d]))) {
          child->ClearLoad();
          child->id = 4 * node->id + d + 1;
          SubdivideNode(node, d, child);
          SaveNode(child);
          if (child->offset) {
            node->child_offsets[d] = child->offset;
            SaveChildPositions(node);
          }
        }
        child->id = 4 * node->id + d + 1;
        child->parent = node;
        child->stack = GetStack(child->entries);
        node->children[d] = child;
      }
      node = node->children[d];
    }
  }
  TouchNode(node);
  return node;
}

const qm::vector<gpc_polygon*>& ImageMap::GetGeometry(uint64_t id, uint32_t stack) {
  m_geometry.clear();
  Node* node = GetNode(id);
  const ImgStack entries = GetStack(stack);
  for (const ImgStackEntry& e : entries) {
    for (size_t k = 0; k < node->entries.size(); ++k) {
      if (node->entries[k].map == e.map) {
        m_geometry.push_back(node->footprints[k]);
        break;
      }
    }
  }
  return m_geometry;
}

uint32_t ImageMap::GetMinimalStack(const StackInfo& info, uint64_t id, unsigned level, uint32_t* potential,
                                   uint32_t* own) {
  (void)level;
  if (info.id == kNoStack) return kNoStack;
  Node* node = GetNode(id);
  if (node->entries.empty()) return kNoStack;
  if (own) *own = node->stack;

  const Range<int> r = FindMapRange(m_maps, node->entries, static_cast<unsigned>(node->entries.size()), info.range);
  ExtractSubStack(m_candidates, node->entries, r);
  const ImgStack stack = GetStack(info.id);
  m_potential.clear();
  m_potential_footprint.clear();
  for (int k = std::max(r.min, 0); k <= r.max && k < static_cast<int>(node->entries.size()); ++k) {
    for (const ImgStackEntry& e : stack) {
      if (e.map == node->entries[k].map) {
        m_potential.push_back(e);
        m_potential_footprint.push_back(static_cast<unsigned>(k));
        break;
      }
    }
  }
  // Rank order, each entry keeping its footprint.
  qm::vector<unsigned> order(m_potential.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<unsigned>(i);
  std::stable_sort(order.begin(), order.end(),
                   [this](unsigned a, unsigned b) { return m_potential[a].rank < m_potential[b].rank; });
  ImgStack sorted;
  for (unsigned i : order) sorted.push_back(m_potential[i]);
  if (potential) *potential = GetStack(sorted);

  ImgProcessor processor(id, kMinimalStackRatio);
  m_kept.clear();
  for (unsigned i : order) {
    if (processor.Process(node->footprints[m_potential_footprint[i]], false) != 0.0) m_kept.push_back(m_potential[i]);
  }
  return GetStack(m_kept);
}

}  // namespace base
