// Building, splitting and tearing down tree nodes.
#include "quillmoor/base/node/node.h"

#include "framework/core/system/memory.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/node.data.h"

namespace base {

namespace {
// Indexed by split mode. Sub-region indices are 2 * mode - 2 + child, so mode 1 uses 0 and 1, mode
// 2 uses 2 and 3, and mode 3 uses 4 to 7.
const unsigned kChildCount[4] = {0, 2, 2, 4};
// Sub-region index back to the child index in the parent.
const unsigned kSubRegionChild[8] = {0, 1, 0, 1, 0, 1, 2, 3};
}  // namespace

// The list head is nulled before the body runs because reset() walks that list.
Node::Node() : m_data(nullptr) {
  reset();
  // Empty until set up; reset makes it [1, 1].
  m_elevation = Range<double>(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
}

Node::~Node() { detach_data(); }

Node* Node::create() { return mem::make<Node>(); }

void Node::release_self(bool) { reset(); }

void Node::detach_data() {
  // A record left in the list would keep pointing at this node after it is
  // reset or freed, and its destructor would write into whatever reuses it.
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  for (NodeData* d = m_data; d;) {
    NodeData* next = d->m_next;
    // With no owner, the record's destructor skips unlinking. The records themselves are not
    // deleted here.
    d->m_owner = nullptr;
    d->m_next = d->m_prev = nullptr;
    d = next;
  }
  m_data = nullptr;
}

// Child pointers are cleared, not freed, so children must be released before this runs or they are
// lost.
void Node::reset() {
  detach_data();
  m_level = 0;
  m_split_mode = kNotSplit;
  m_sub_region = 0;
  m_traversed = 0;
  m_seen = 1;
  m_layer_level = m_drawn = m_leaf = m_full = 0;
  m_planet_bits = 0;
  m_leaf_index = m_label_stamp = m_label_threshold = 0;
  m_layer_texture = nullptr;
  m_refcount = 0;
  m_id = 0;
  m_timestamp = 0;
  m_projected_size = 0;
  m_frame.identity();
  m_scale = 0;
  m_bounds = AABB<double>();
  m_centre = Vector3<double>(0, 0, 0);
  m_radius = 0;
  m_elevation = Range<double>(1.0, 1.0);
  m_region = AABR<double>();
  m_angular_radius = 0;
  m_horizon = Vector3<double>(0, 0, 0);
  m_parent = nullptr;
  for (Node*& c : m_children) c = nullptr;
}

void Node::setup_root() {
  reset();
  m_region = AABR<double>(-earth::kPi, -earth::kHalfPi, earth::kPi, earth::kHalfPi);
  setup_node();
}

void Node::setup_child(Node* parent, unsigned sub_region_index, unsigned child_index) {
  reset();
  // Children of node 2 get ids 9 to 12. Going back, 11 gives child (11 - 1) & 3 = 2 and parent (11
  // - 1) >> 2 = 2.
  m_id = 4 * parent->m_id + child_index + 1;
  m_level = uint8_t(parent->m_level + 1);
  m_parent = parent;
  m_sub_region = sub_region_index & 7;
  m_region = GetSubRegion(parent->m_region, sub_region_index);
  // The parent's range stands in until this node's own elevation tile replaces it.
  m_elevation = parent->m_elevation;
  setup_node();
}

void Node::setup_node() {
  for (Node*& c : m_children) c = nullptr;
  Vector4<Vector3<double> > corners = ComputeCornerVertices(m_region);
  Vector2<double> mid = m_region.Center();
  m_frame = ComputeGlobalFrame(mid.x, mid.y);
  Vector2<double> size = compute_average_size();
  m_scale = std::min(std::min(size.y, 1.0), size.x);
  if (m_scale < 0) m_scale = 1.0;
  m_frame.scale(m_scale);
  Vector3<double> c = m_frame.get_col(3).xyz();
  // Clamped: for a tiny cell the dot product may round above 1.
  double cosine = std::min(std::min(c.dot(corners.x), c.dot(corners.z)), 1.0);
  // The smaller cosine belongs to the farther of the two corners, so this is the larger angle.
  m_angular_radius = std::acos(std::max(cosine, -1.0));
  setup();
  // Comes last because the bounds and horizon need the frame, scale, angular radius and elevation
  // range.
  recompute_bounding_volumes();
}

// Safe to repeat: the split mode is chosen once and kept until reset, and existing children are
// only stamped again.
unsigned Node::create_children() {
  if (m_split_mode == kNotSplit) m_split_mode = compute_split_mode(m_region, m_level) & 3;
  unsigned count = kChildCount[m_split_mode];
  for (unsigned i = 0; i < count; ++i) {
    if (!m_children[i]) {
      Node* child = create();
      child->setup_child(this, 2 * m_split_mode - 2 + i, i);
      // Published set up: the loading thread follows child pointers.
      std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
      m_children[i] = child;
    }
    // Stamped before the next child is made, so making that one can never
    // pick this fresh sibling for reuse.
    m_children[i]->update_timestamp();
  }
  return count;
}

unsigned Node::get_child_count() const { return kChildCount[m_split_mode]; }

unsigned Node::get_index_in_parent() const { return kSubRegionChild[m_sub_region]; }

// A point on a dividing line goes to the east or north child. With four children, bit 0 means east
// and bit 1 north, so a south-east point gives 1.
unsigned Node::get_child_index(const Vector2<double>& p) const {
  Vector2<double> c = m_region.Center();
  switch (m_split_mode) {
    case kStacked: return p.y < c.y ? 0 : 1;
    case kSideBySide: return p.x < c.x ? 0 : 1;
    default: return (p.x >= c.x ? 1 : 0) + (p.y >= c.y ? 2 : 0);
  }
}

// Each count includes the holds on all nodes below, so zero means the whole subtree is unheld. A
// negative delta works through unsigned wraparound.
void Node::add_refcount(int delta) {
  for (Node* n = this; n; n = n->m_parent) n->m_refcount += uint32_t(delta);
}

bool Node::release(bool flag) {
  if (m_refcount != 0 || !m_parent) return false;
  Node* parent = m_parent;
  unsigned i = get_index_in_parent();
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  // The parent's records are told while the child still exists. The next call may free this node,
  // so no member is touched after it.
  if (parent->m_data) parent->m_data->release_child_and_siblings(i);
  parent->release_child(i, flag);
  return true;
}

void Node::release_child(unsigned i, bool flag) {
  if (i >= 4) return;
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  Node* child = m_children[i];
  if (!child) return;
  // Deeper nodes go first, since release_self clears the child pointers needed to reach them.
  for (unsigned j = 0; j < 4; ++j) child->release_child(j, flag);
  child->release_self(flag);
  // Node::release_self leaves this entry alone, so the child is freed here. If the entry changed
  // meanwhile, it is left as it is.
  if (m_children[i] == child) {
    mem::_do_free(child);
    m_children[i] = nullptr;
  }
}

void Node::release_children(bool flag) {
  for (unsigned i = 0; i < 4; ++i) release_child(i, flag);
}

Matrix44<double> Node::get_inverse_frame() const {
  Matrix44<double> inverse = m_frame;
  inverse.inverse_orthogonal();
  return inverse;
}

// In radians, the width shrunk by the cosine of the middle latitude: 0.2 of longitude centred on
// 60 degrees north counts as 0.1.
Vector2<double> Node::compute_average_size() const {
  double mid = (m_region.max.y + m_region.min.y) * 0.5;
  return Vector2<double>((m_region.max.x - m_region.min.x) * std::cos(mid), m_region.max.y - m_region.min.y);
}

double Node::compute_meters_per_pixel(unsigned pixels) const {
  return (m_region.max.y - m_region.min.y) / double(pixels) * 6372795.0;
}

}  // namespace base
