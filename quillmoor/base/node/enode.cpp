// The drawn node's slots, branch state and load requests.
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/scripting/base.api.h"

#include <mutex>

#include "framework/core/system/memory.h"
#include "quillmoor/base/coverage/stack.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/node.data.h"
#include "quillmoor/base/node/node.mgr.h"

namespace base {

// May stay null: nodes are then made and freed on the heap one by one, and their timestamps are
// left alone.
NodeMgr* ENode::m_nodemgr = nullptr;
unsigned* ENode::m_tile_load_slots = nullptr;
unsigned ENode::load_priority = 0;
qm::rawarray<qmAutoElevation*> ENode::m_elevation_objects;

// Takes a reference that RemoveElevationObject gives back. An object appended twice is listed
// twice and needs two removals.
void ENode::AppendElevationObject(qmAutoElevation* object) {
  object->retain();
  m_elevation_objects.push_back(object);
}

void ENode::RemoveElevationObject(qmAutoElevation* object) {
  for (unsigned i = 0; i < m_elevation_objects.size(); ++i) {
    if (m_elevation_objects[i] == object) {
      // The entry leaves the list before the reference is dropped, so the list never holds a
      // pointer to an object that this release destroyed.
      m_elevation_objects.erase(i, 1);
      object->release();
      return;
    }
  }
}

ENode::ENode() : m_branch_flags(0), m_planet_word0(0), m_planet_word1(~0u) {
  for (ENode*& n : m_nearest) n = nullptr;
  // Heights are distances from the globe's centre, with 1.0 at altitude zero, so an empty node
  // lies flat at that level.
  m_elevation.min = m_elevation.max = 1.0;
}

ENode::~ENode() {
  release_imagery(false);
  release_elevation(false);
}

// Pairs with release_child: a node taken from the manager goes back to it, and one made on the
// heap is freed there.
Node* ENode::create() { return m_nodemgr ? m_nodemgr->GetFreeNode() : mem::make<ENode>(); }

// Only forgets the slots. The stacks they point to belong to m_imagery_list and m_elevation_list,
// which free them in the release methods.
void ENode::EmptySlots() {
  m_elevation_slot = ElevationStackTranslation();
  for (ImageryStackTranslation& s : m_imagery_slot) s = ImageryStackTranslation();
}

void ENode::setup() {
  EmptySlots();
  m_branch_flags &= ~kOwnBits;
  m_planet_word0 = 0;
  m_planet_word1 = ~0u;
  m_elevation.min = m_elevation.max = 1.0;
}

// release_elevation climbs the parent chain to correct the ancestors' counts, so the node must
// still be linked to its parent when this is called.
void ENode::release_self(bool flag) {
  release_imagery(flag);
  release_elevation(flag);
  m_pending_fade.Clear();
  m_label_stamp = m_label_threshold = 0;
  m_planet_word0 = 0;
  m_planet_word1 = ~0u;
  m_branch_flags &= ~kOwnBits;
  Node::release_self(flag);
}

void ENode::update_timestamp() {
  if (m_nodemgr) m_timestamp = m_nodemgr->m_frame;
}

void ENode::release_child(unsigned i, bool flag) {
  if (i >= 4 || !m_children[i]) return;
  // The mutex is recursive, so a thread that already holds it can enter again while it takes down
  // a subtree.
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  Node* child = m_children[i];
  child->release_children(flag);
  child->release_self(flag);
  m_children[i] = nullptr;
  // A node the manager made stays in its list of all nodes: freeing it here
  // would leave that list pointing at freed memory, so it always goes back.
  if (m_nodemgr)
    m_nodemgr->RecycleNode(child);
  else
    mem::_do_free(child);
}

void ENode::Update() {
  update_timestamp();
  m_traversed = 0;
  m_layer_level = m_drawn = m_leaf = 0;
}

// Starts a branch with nothing inherited, whereas BranchCopyFromParent starts from the parent's
// state. Both keep the node's own bits.
void ENode::BranchReset() {
  m_branch_flags &= kOwnBits;
  for (ENode*& n : m_nearest) n = nullptr;
  m_fade.Clear();
}

void ENode::BranchCopyFromParent() {
  ENode* p = parent();
  if (!p) return;
  // Passes down the pending bits 0 to 3, bit 8 and the bits from 12 up. The bubble bits 4 to 7
  // travel upward instead, so they are dropped here: a parent with 0x1F gives its child 0x0F.
  const uint32_t inherited = 0xFu | (1u << 8) | 0xFFFFF000u;
  m_branch_flags = (m_branch_flags & kOwnBits) | (p->m_branch_flags & inherited);
  for (unsigned s = 0; s < 4; ++s) m_nearest[s] = p->m_nearest[s];
  m_fade = p->m_fade;
}

// Needs the inherited state in place first: the node's own usable tiles then replace the
// ancestors' entries in m_nearest, and slots without one keep what was inherited.
void ENode::BranchUpdate(double fade) {
  BranchSetNodeElevation();
  for (unsigned i = 0; i < 3; ++i) BranchSetNodeImagery(i);
  if (m_pending_fade.m_id != ~0u) {
    if (fade == 0.0)
      m_fade = m_pending_fade;
    else
      m_fade.Zero();
    m_pending_fade.Zero();
  }
}

// A pending bit stops RequestImageryAndTerrain from asking, and since children copy it, it holds
// for the whole branch below. A complete tile leaves the bit alone so that finer tiles can be
// asked for; a terminal one is used and also ends the requests below it. In the remaining states
// nothing changes.
void ENode::BranchSetNodeElevation() {
  ElevationMinimalStack* s = elevation();
  if (!s) return;
  switch (s->m_state) {
    case ElevationMinimalStack::kLoading:
    case ElevationMinimalStack::kFailed:
    case ElevationMinimalStack::kProcedural:
      m_branch_flags |= kPendingElevation;
      break;
    case ElevationMinimalStack::kComplete:
      m_nearest[kElevationSlot] = this;
      break;
    case ElevationMinimalStack::kTerminal:
      m_nearest[kElevationSlot] = this;
      m_branch_flags |= kPendingElevation;
      break;
    default:
      break;
  }
}

bool CheckImagery(ImageryMinimalStack* stack) {
  if (!stack->m_texture.is_current()) return false;
  stack->m_texture.touch();
  return true;
}

// Follows the elevation rules with one bit per slot, slot 2 being bit 2. A finished tile counts
// only while its texture is still current; otherwise its state returns to unknown, which is the
// state RequestImageryAndTerrain looks for.
void ENode::BranchSetNodeImagery(unsigned i) {
  ImageryMinimalStack* s = imagery(i);
  if (!s) return;
  switch (s->m_state) {
    case ImageryMinimalStack::kLoading:
    case ImageryMinimalStack::kFailed:
      m_branch_flags |= kPendingImagery0 << i;
      break;
    case ImageryMinimalStack::kComplete:
    case ImageryMinimalStack::kTerminal:
      if (CheckImagery(s)) {
        m_nearest[i] = this;
        if (s->m_state == ImageryMinimalStack::kTerminal) m_branch_flags |= kPendingImagery0 << i;
      } else {
        s->set_unknown();  // the pool took the texture back: ask again
      }
      break;
    default:
      break;
  }
}

// Marks the ancestors as having a tile in this slot somewhere below. The climb ends at the first
// one already marked, taking those above it as marked too, so siblings do not repeat the walk.
// Slot 3 gives kBubbleElevation.
void ENode::BubbleBranch(unsigned slot) {
  const uint32_t bit = kBubbleImagery0 << slot;
  for (ENode* a = parent(); a && !(a->m_branch_flags & bit); a = a->parent()) a->m_branch_flags |= bit;
}

void ENode::BranchBubble() {
  for (unsigned s = 0; s < 4; ++s)
    if (m_nearest[s] == this) BubbleBranch(s);
}

// Does nothing once the node has an elevation stack, so repeated calls are harmless. Only imagery
// slot 0 is filled; slots 1 and 2 stay empty. The list entry owns the new stack and the slot
// shares its pointer.
void ENode::SetStacks() {
  if (m_elevation_slot.m_data) return;
  ElevationStackTranslation e;
  e.m_stack = e.m_minimal = kElevationStack;
  e.m_data = mem::make<ElevationMinimalStack>(kElevationStack);
  m_elevation_slot = e;
  m_elevation_list.push_back(e);
  ImageryStackTranslation t;
  t.m_stack = t.m_minimal = kImageryStack;
  t.m_data = mem::make<ImageryMinimalStack>(kImageryStack);
  m_imagery_slot[0] = t;
  m_imagery_list.push_back(t);
}

ElevationMinimalStack* ENode::GetElevationMinimalStack(uint32_t id) const {
  for (const ElevationStackTranslation& t : m_elevation_list)
    if (t.m_stack == id) return t.m_data;
  return nullptr;
}

ImageryMinimalStack* ENode::GetImageryMinimalStack(uint32_t id) const {
  for (const ImageryStackTranslation& t : m_imagery_list)
    if (t.m_stack == id) return t.m_data;
  return nullptr;
}

// Elevation is asked for before imagery. With a budget of 2, elevation and imagery slot 0 use it
// up and the other slots wait for a later call. The zero test comes first because the budget is
// unsigned and would wrap on the decrement.
void ENode::RequestImageryAndTerrain(qm::rawarray<LoadData>* lists, unsigned& budget) {
  if (budget == 0) return;
  ElevationMinimalStack* e = elevation();
  if (!(m_branch_flags & kPendingElevation) && m_elevation_slot.m_stack != ~0u && e && e->m_id != ~0u &&
      e->m_state == ElevationMinimalStack::kTemporary) {
    m_branch_flags |= kPendingElevation;
    lists[0].push_back(LoadData{this, e->m_id, LoadData::kElevation, nullptr, nullptr, 0, 0});
    // The pending bit is rebuilt as the branch is walked, while the loading state stays with the
    // stack and sets the bit again, so one tile is not requested twice.
    e->set_loading();
    if (--budget == 0) return;
  }
  for (unsigned i = 0; i < 3; ++i) {
    ImageryMinimalStack* s = imagery(i);
    if ((m_branch_flags & (kPendingImagery0 << i)) || m_imagery_slot[i].m_stack == ~0u || !s || s->m_id == ~0u ||
        s->m_state != ImageryMinimalStack::kUnknown)
      continue;
    m_branch_flags |= kPendingImagery0 << i;
    lists[i].push_back(LoadData{this, s->m_id, LoadData::kImagery, nullptr, nullptr, 0, 0});
    s->set_loading();
    if (--budget == 0) return;
  }
}

void ENode::release_imagery(bool) {
  for (ImageryStackTranslation& t : m_imagery_list) mem::_do_free(t.m_data);
  m_imagery_list.clear();
  m_imagery_list2.clear();
  for (ImageryStackTranslation& s : m_imagery_slot) s = ImageryStackTranslation();
}

void ENode::release_elevation(bool) {
  if (!m_elevation_list.empty()) {
    // The bubble counts loaded elevation tiles below a node: only a stack
    // that was counted when it completed takes one away.
    bool counted = false;
    for (ElevationStackTranslation& t : m_elevation_list)
      if (t.m_data && t.m_data->is_complete_or_terminal()) counted = true;
    // Each ancestor loses one however many stacks were complete. This has to come before the
    // stacks are freed, since their state decides it.
    if (counted) {
      for (ENode* a = parent(); a; a = a->parent())
        if (a->elevation()) a->elevation()->elevation_bubble(-1);
    }
    for (ElevationStackTranslation& t : m_elevation_list) mem::_do_free(t.m_data);
    m_elevation_list.clear();
  }
  m_elevation_list2.clear();
  m_elevation_slot = ElevationStackTranslation();
}

// Children go first, so that their count is taken from this node's stack while it still exists.
// The nodes themselves stay in the tree.
void ENode::release_imagery_and_elevation_recursive(bool flag) {
  for (Node* c : m_children)
    if (c) static_cast<ENode*>(c)->release_imagery_and_elevation_recursive(flag);
  release_imagery(flag);
  release_elevation(flag);
}

}  // namespace base

namespace earth {
// Altitude 0 gives 1.0, and an altitude of kMetersPerUnit gives 2.0.
double altitude_meters_to_normalized_distance_from_origin(double meters) { return 1.0 + meters / kMetersPerUnit; }
}  // namespace earth
