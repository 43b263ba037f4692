/*
 * Takes a layer from a bound name to a tree of nodes ready to draw. Init, called once a frame,
 * asks for the next missing thing, first the header and then the root, and SetupHeader and
 * CompleteNode take the answers and move the state on. Each request needs a slot of the shared
 * load queue; headers go straight to the local server, nodes through the queue's list. Requests
 * also carry the layer's generation, which Release and DropTree renew, so that IsCurrent can tell
 * an answer to an earlier binding from a current one.
 */
#include "quillmoor/layer/vector.layer.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/localserver.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.processor.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/node/layer.node.processor.h"
#include "quillmoor/base/node/node.h"

namespace VectorLayer {

base::object_managerLM<AXLabel>* Layer::feature_label_manager = nullptr;

namespace {

// Live layers and the generation each is in; a generation number is never
// given twice, so a layer made where a freed one was is not taken for it.
qm::map<const Layer*, uint64_t>& LiveLayers() {
  static qm::map<const Layer*, uint64_t> live;
  return live;
}
uint64_t g_next_generation = 0;

// Any other result means that data came along: CompleteNode then builds a node and SetupHeader
// parses.
constexpr unsigned kCancelled = 2, kFailed = 4, kUnchanged = 5;

}  // namespace

LoadQueue& CurrentLoadQueue() {
  static LoadQueue queue;
  return queue;
}

Layer::Layer() : features(this) { NewGeneration(); }

// Release enters a new generation into the live map, so the erase has to follow it or a destroyed
// layer would stay listed.
Layer::~Layer() {
  Release();
  LiveLayers().erase(this);
}

void Layer::NewGeneration() {
  m_generation = ++g_next_generation;
  LiveLayers()[this] = m_generation;
}

// The pointer serves only as a key and is never followed, so a destroyed layer may be asked about.
// A layer rebound from generation 7 to 8 answers false for 7.
bool Layer::IsCurrent(const Layer* layer, uint64_t generation) {
  auto found = LiveLayers().find(layer);
  return found != LiveLayers().end() && found->second == generation;
}

void Layer::AddNodeFilter(unsigned row, INodeFilter* filter) {
  if (!filter || row >= kRows) return;
  filter->retain();
  node_filters[row].push_back(filter);
}

void Layer::AddFeatureFilter(IFeatureFilter* filter) {
  if (!filter) return;
  filter->retain();
  feature_filters.push_back(filter);
}

void Layer::AddLabelFilter(ILabelFilter* filter) {
  if (!filter) return;
  filter->retain();
  label_filters.push_back(filter);
}

void Layer::AddLabelAnimator(ILabelAnimator* animator) {
  if (!animator) return;
  animator->retain();
  label_animators.push_back(animator);
}

Feature* Layer::AddFeature(const QMID& id) {
  Feature* found = features.get(id);
  return found ? found : features.create(id);
}

// Empties the layer so that another name can be bound. The tree goes before the features its spans
// point to.
void Layer::Release() {
  NewGeneration();
  flags = uint8_t(flags & ~0x7Cu);
  uuid = QMID{};
  group_id = 0;
  reserved = 0;
  tessellation_factor = 0;
  has_url = false;
  url.clear();
  delete root;
  root = nullptr;
  file_info.Reset();
  features.clear();
  for (qm::vector<INodeFilter*>& row : node_filters) {
    for (INodeFilter* f : row) f->release();
    row.clear();
  }
  for (IFeatureFilter* f : feature_filters) f->release();
  feature_filters.clear();
  for (ILabelFilter* f : label_filters) f->release();
  label_filters.clear();
  for (ILabelAnimator* a : label_animators) a->release();
  label_animators.clear();
}

// Unlike Release, this keeps the name, header, features and filters. The new generation disowns
// loads in flight, so a state waiting for one steps back to the point from which Init asks again.
void Layer::DropTree() {
  NewGeneration();
  delete root;
  root = nullptr;
  // Read before the next line clears it: a dynamic layer has no header to return to and starts
  // over from kIdle.
  const bool dynamic = (flags & kDynamic) != 0;
  flags = uint8_t(flags & ~(kReload | kDynamic));
  switch (GetState()) {
    case kHeaderRequested: SetState(kIdle); break;
    case kRootRequested: SetState(kHeaderLoaded); break;
    case kReady: SetState(dynamic ? kIdle : kHeaderLoaded); break;
    default: break;
  }
}

void Layer::Bind(const char* name) {
  Release();
  has_url = name != nullptr;
  if (name) url = name;
  SetState(kIdle);
}

bool Layer::Init() {
  switch (GetState()) {
    case kReady: return true;
    case kIdle:
      if (has_url && url == "*") {
        SetupDynamic();
        return true;
      }
      LoadHeader();
      break;
    case kHeaderLoaded: LoadNode(nullptr, 0, (flags & kReload) != 0); break;
    default: break;
  }
  // A layer being reloaded stays drawable.
  return (flags & kReload) != 0 && root != nullptr;
}

void Layer::SetupDynamic() {
  flags = uint8_t((flags | kDynamic) & ~kReload);
  SetState(kReady);
  file_info.version = 0;
  file_info.buffers.clear();
  file_info.keys.clear();
  file_info.columns.clear();
  file_info.column_count = file_info.buffer_count = 0;
  LayerNode::replace_node(root, new LayerNode(this, nullptr), CurrentLoadQueue().root_tile);
}

void Layer::LoadNode(LayerNode* parent, unsigned child, bool refresh) {
  LoadQueue& queue = CurrentLoadQueue();
  if (parent && child >= 4) return;
  base::Node* tile = parent ? (parent->m_owner ? parent->m_owner->m_children[child] : nullptr) : queue.root_tile;
  // The slot is taken only once the tile is known to exist, so a missing tile does not use one up.
  if (!tile || !queue.TakeSlot()) return;
  // Child 2 is marked as loading by bit 2, value 4; the root has no parent to hold a bit and is
  // marked by the layer's state.
  if (parent)
    parent->m_loading = uint8_t(parent->m_loading | (1u << child));
  else
    SetState(kRootRequested);
  TileSnapshot snapshot;
  snapshot.name = url;
  snapshot.tile_id = tile->m_id;
  snapshot.geometry_type = file_info.geometry_type;
  snapshot.layer_region = file_info.region;
  snapshot.tile_region = base::Node::compute_region(tile->m_id, false);
  snapshot.tessellation_factor = tessellation_factor;
  for (const M_Column& c : file_info.columns) snapshot.column_bits.push_back(c.bits);
  LayerNodeProcessor* processor =
      mem::make<LayerNodeProcessor>(this, m_generation, tile, parent ? child : LayerNodeProcessor::kRoot,
                                    file_info.version, std::move(snapshot));
  if (!queue.list) {
    CancelPostProcessor(processor);
    return;
  }
  // The name's storage outlives the frame's issuing of the list: a layer
  // is bound anew only between frames.
  base::LoadData load{tile, 0, base::LoadData::kLayer, url.c_str(), processor, file_info.version, refresh ? 1u : 0u};
  queue.list->push_back(load);
}

// Puts the answer to LoadNode into the tree. The parent is looked up again from the tile, as it
// may have been removed while the load ran; if so the answer is dropped. Otherwise a child's
// loading bit is cleared, except after a failure, and a root's answer sets the layer's state.
void Layer::CompleteNode(base::Node* tile, unsigned child, uint32_t header_version, unsigned result,
                         const TileHeader& header, DecodedTile& decoded) {
  LayerNode* parent = nullptr;
  if (child != LayerNodeProcessor::kRoot) {
    parent = LayerNode::Find(tile->m_parent, this);
    if (!parent) return;  // the parent went with its tile
  }
  auto loaded = [&] { parent->m_loading = uint8_t(parent->m_loading & ~(1u << child)); };
  if (result == kFailed) {
    if (parent)
      parent->set_child_state(child, LayerNode::kFailed);  // its loading bit stays: not asked again
    else
      SetState(kHeaderLoaded);
    return;
  }
  // A tile requested under header version 3 is dropped once the header is at 4, and can then be
  // asked for again under the new header.
  if (result == kCancelled || header_version < file_info.version) {
    if (parent)
      loaded();
    else
      SetState(kHeaderLoaded);
    return;
  }
  // The node in place, if there is one, stays as it is and only its version is set to the
  // header's.
  if (result == kUnchanged) {
    LayerNode* existing = parent ? parent->m_children[child] : root;
    if (parent) {
      loaded();
    } else {
      SetState(kReady);
      flags = uint8_t(flags & ~kReload);
    }
    if (existing) existing->m_tile_header.SetVersion(file_info.version);
    return;
  }
  LayerNode* node = new LayerNode(this, parent);
  node->m_tile_header = header;
  node->Take(decoded, *this);
  // A node of version 5 under a header of version 4 sets this. Invalidate waits until the end
  // because it does nothing unless the state is kReady.
  const bool newer = file_info.version < node->version();
  if (parent) {
    LayerNode::replace_node(parent->m_children[child], node, tile);
    loaded();
    parent->set_child_state(child, LayerNode::kFinal);
  } else {
    SetState(kReady);
    flags = uint8_t(flags & ~kReload);
    LayerNode::replace_node(root, node, tile);
  }
  // The header is older than its tiles: fetch it again (the tree stays).
  if (newer) Invalidate();
}

// Sends the layer back for its header with the tree in place: kReload makes Init go on returning
// true while there is a root. In any state but kReady nothing changes.
void Layer::Invalidate() {
  if (GetState() != kReady) return;
  SetState(kIdle);
  flags |= kReload;
}

void Layer::LoadHeader() {
  if (!has_url || !CurrentLoadQueue().TakeSlot()) return;
  SetState(kHeaderRequested);
  LayerProcessor* processor = mem::make<LayerProcessor>(this, m_generation);
  ILocalServer* server = global::local_server;
  if (!server) {
    // Nobody to ask: answer as a refused load would, so the slot comes back.
    CancelPostProcessor(processor);
    return;
  }
  server->LoadLayerHeader(url, file_info.version, (flags & kReload) != 0, processor);
}

// Only a cancelled load goes back to kIdle and is asked for again. After a failed or unreadable
// header the state stays as LoadHeader set it, so Init asks no more until Bind or DropTree resets
// it.
bool Layer::SetupHeader(const void* data, size_t size, uint32_t version, unsigned result) {
  if (result == kCancelled) {
    SetState(kIdle);
    return false;
  }
  if (result == kUnchanged) {
    SetState(kReady);
    flags = uint8_t(flags & ~kReload);
    return true;
  }
  if (result == kFailed) {
    debug::LogWarning("layer", "%s missing header!\n", url.c_str());
    return false;
  }
  file_info.version = version;
  FormatError error;
  uint32_t file_version = 0;
  switch (ParseLayerHeader(data, size, file_info, error, file_version)) {
    case HeaderParse::kOk: break;
    case HeaderParse::kBadMagic:
      debug::LogWarning("layer", "%s incompatible fourcc!\n", url.c_str());
      return false;
    case HeaderParse::kBadVersion:
      debug::LogWarning("layer", "%s incompatible file version! (file: %lu, engine: %lu)\n", url.c_str(),
                        static_cast<unsigned long>(file_version), static_cast<unsigned long>(kLayerFileVersion));
      return false;
    case HeaderParse::kCorrupt:
      debug::LogWarning("layer", "%s corrupt header (%s)!\n", url.c_str(), error.Text().c_str());
      return false;
  }
  features.invalidate();
  SetState(kHeaderLoaded);
  return true;
}

const M_Column* Layer::GetColumn(unsigned index) const {
  return index < file_info.columns.size() ? &file_info.columns[index] : nullptr;
}

int Layer::GetColumnIndex(const char* key) const {
  if (!key) return -1;
  auto found = file_info.keys.find(key);
  return found == file_info.keys.end() ? -1 : int(found->second);
}

// Copies key, extra and value into buffers of the layer and returns the column's index, or -1 for
// a null or empty key. A key used twice gets a second column, and GetColumnIndex then finds the
// later one.
int Layer::AddColumn(const char* key, const char* extra, uint32_t bits, const void* value, uint32_t length) {
  if (!key || !*key) return -1;
  // Buffers are moved, not copied, when the list grows: earlier columns'
  // views stay valid.
  auto add = [this](const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    file_info.buffers.emplace_back(p, p + n);
    return int32_t(file_info.buffers.size() - 1);
  };
  M_Column column;
  column.bits = bits;
  column.key = file_info.Buffer(add(key, std::strlen(key) + 1));
  if (extra) column.extra = file_info.Buffer(add(extra, std::strlen(extra) + 1));
  if (value && length) column.value = file_info.Buffer(add(value, length));
  file_info.columns.push_back(column);
  unsigned index = unsigned(file_info.columns.size() - 1);
  file_info.keys[key] = index;
  file_info.column_count = unsigned(file_info.columns.size());
  file_info.buffer_count = unsigned(file_info.buffers.size());
  return int(index);
}

int Layer::AddColumnNum(const char* key, const char* extra, double value) {
  return AddColumn(key, extra, kColumnGlobal | kColumnDouble << 1, &value, sizeof value);
}

int Layer::AddColumnBin(const char* key, const char* extra, const core::static_buffer& value) {
  // A null or empty value still adds the column, with its value left unset.
  return AddColumn(key, extra, kColumnGlobal | kColumnBinary << 1, value.data, value.length);
}

}  // namespace VectorLayer
