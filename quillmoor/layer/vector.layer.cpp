#include "quillmoor/layer/vector.layer.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/localserver.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.processor.h"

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

constexpr unsigned kCancelled = 2, kFailed = 4, kUnchanged = 5;

}  // namespace

LoadQueue& CurrentLoadQueue() {
  static LoadQueue queue;
  return queue;
}

Layer::Layer() : features(this) { NewGeneration(); }

Layer::~Layer() {
  Release();
  LiveLayers().erase(this);
}

void Layer::NewGeneration() {
  m_generation = ++g_next_generation;
  LiveLayers()[this] = m_generation;
}

bool Layer::IsCurrent(const Layer* layer, uint64_t generation) {
  auto found = LiveLayers().find(layer);
  return found != LiveLayers().end() && found->second == generation;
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

void Layer::Release() {
  NewGeneration();
  flags = uint8_t(flags & ~0x7Cu);
  uuid = QMID{};
  group_id = 0;
  reserved = 0;
  tessellation_factor = 0;
  has_url = false;
  url.clear();
  file_info.Reset();
  features.clear();
  for (ILabelFilter* f : label_filters) f->release();
  label_filters.clear();
  for (ILabelAnimator* a : label_animators) a->release();
  label_animators.clear();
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
    case kIdle: LoadHeader(); break;
    default: break;
  }
  return false;
}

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
    processor->Complete(kCancelled);
    processor->~LayerProcessor();
    mem::free(processor);
    return;
  }
  server->LoadLayerHeader(url, file_info.version, (flags & kReload) != 0, processor);
}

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
  return AddColumn(key, extra, kColumnGlobal | kColumnBinary << 1, value.data, value.length);
}

}  // namespace VectorLayer
