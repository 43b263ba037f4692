#include "quillmoor/layer/feature/feature.h"

#include <cmath>
#include <cstring>

#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "framework/core/util/uuid.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

unsigned Feature::classTag = 0;

namespace {
// Column results of a feature whose layer has no columns (yet).
constexpr int kNoSuchColumn = 3;
}  // namespace

Feature::~Feature() {
  if (m_layer) m_layer->features.remove(m_id);
  ReleaseContents();
}

int Feature::GetColumnIndex(const char*) const { return -1; }

int Feature::GetNum(unsigned, double& out) const {
  out = std::nan("");
  return kNoSuchColumn;
}

int Feature::GetBin(unsigned, core::static_buffer& out) const {
  out = core::static_buffer();
  return kNoSuchColumn;
}

int Feature::SetNum(unsigned, double) { return kNoSuchColumn; }

int Feature::SetBin(unsigned, const core::static_buffer&) { return kNoSuchColumn; }

void Feature::ReleaseContents() {
  m_flags &= ~uint32_t(kStale);
  m_label.release();
  if (m_label_slot.is_current()) m_label_slot.entry->last_use = 0;
  m_label_slot = FeatureLabelSlot();
}

void Feature::SetLabelText(const char* text, uint32_t length) {
  m_label.release();
  if (text && length) core::static_buffer::load(m_label, text, length, true, true);
}

bool Feature::UpdateFeatureLabel() {
  if (!m_layer) return false;
  const size_t n = m_layer->label_filters.size();
  if (n == 0) return false;
  base::object_managerLM<AXLabel>* pool = Layer::feature_label_manager;
  if (!pool) return false;
  if (!m_label_slot.is_current()) {
    m_label_slot = pool->create();
    if (!m_label_slot.is_current()) return false;
    m_label_slot.entry->object.parts.clear();  // the previous owner's parts
  }
  m_label_slot.touch();
  qm::vector<XLabel>& parts = m_label_slot.entry->object.parts;
  if (parts.size() < n) parts.resize(n);
  bool ready = true;
  for (size_t i = 0; i < n; ++i) {
    ILabelFilter* filter = m_layer->label_filters[i];
    XLabel& part = parts[i];
    const uint32_t version = filter->GetVersion();
    if (version != part.version || !part.texture.get()) {
      part.texture = filter->GenerateTexture(this, &part.style);
      part.version = version;
    }
    part.animator = i < m_layer->label_animators.size() ? m_layer->label_animators[i] : nullptr;
    if (part.style.flags & LabelStyle::kPending) ready = false;
  }
  return ready;
}

bool Feature::getColumnIndex(qmAPIContext* ctx, const char* key) {
  return ctx->setIntegerResult(static_cast<unsigned>(GetColumnIndex(key)));
}

bool Feature::getUUID(qmAPIContext* ctx) {
  core::qmUUID* uuid = mem::pool_new<core::qmUUID>();
  uuid->id = m_id;
  return ctx->setObjectResult(uuid, true);
}

bool Feature::getRank(qmAPIContext* ctx) { return ctx->setIntegerResult(m_rank); }

bool Feature::getLabel(qmAPIContext* ctx) {
  if (!m_label.data || m_label.length == 0) return ctx->setStringDataResult("", 0);
  return ctx->setStringDataResult(m_label.data, m_label.length);
}

bool Feature::getNum(qmAPIContext* ctx, unsigned index) {
  double value = 0;
  GetNum(index, value);
  return ctx->setFloatingResult(value);
}

bool Feature::getBin(qmAPIContext* ctx, unsigned index) {
  core::static_buffer bytes;
  GetBin(index, bytes);
  if (!bytes.data) return ctx->setStringDataResult("", 0);
  return ctx->setStringDataResult(bytes.data, bytes.length);
}

bool Feature::setRank(qmAPIContext*, unsigned rank) {
  m_rank = rank;
  return true;
}

bool Feature::setLabel(qmAPIContext*, const char* text) {
  SetLabelText(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
  return true;
}

bool Feature::setNum(qmAPIContext*, unsigned index, double value) {
  SetNum(index, value);
  return true;
}

bool Feature::setBin(qmAPIContext*, unsigned index, const char* bytes, unsigned length) {
  core::static_buffer copy;
  if (bytes && length) core::static_buffer::load(copy, bytes, length, true, true);
  SetBin(index, copy);
  copy.release();
  return true;
}

void Feature::InitializeClass() {
  QM_METHOD(Feature, getColumnIndex, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, getUUID, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, getRank, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, getLabel, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, getNum, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, getBin, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, setRank, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, setLabel, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, setNum, qmReturnNone, nullptr, "");
  QM_METHOD(Feature, setBin, qmReturnNone, nullptr, "");
}

}  // namespace VectorLayer
