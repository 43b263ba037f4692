/*
 * Keeps a feature's column values and label text, and serves them to engine code and to scripts. A
 * read takes the feature's own value if it is set and otherwise falls back to the layer's column;
 * SetNum and SetBin first extend the values to the layer's columns and refuse a value of the other
 * kind. The script methods wrap these calls and drop their result codes. The label's textures live
 * in a slot borrowed from a pool, which UpdateFeatureLabel takes and fills and ReleaseContents
 * gives back. m_layer may be null, and then only the feature's own values are left to read.
 */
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
// Result codes of the column getters and setters.
constexpr int kOwnValue = 0, kColumnValue = 1, kOtherKind = 2, kNoSuchColumn = 3;
}  // namespace

// FeatureMgr clears m_layer before it releases a feature it drops. Without that, this removal by
// id could erase the newer feature that took the same id.
Feature::~Feature() {
  if (m_layer) m_layer->features.remove(m_id);
  ReleaseContents();
}

int Feature::GetColumnIndex(const char* key) const { return m_layer ? m_layer->GetColumnIndex(key) : -1; }

namespace {

// The column's value read as its type says; false when the bytes are too
// few for the type (such a value counts as absent).
bool ReadColumnNumber(const M_Column& column, double& out) {
  const core::static_buffer& v = column.value;
  unsigned type = ColumnTypeOf(column.bits);
  // Rests on the numeric types being consecutive from kColumnInt32 to kColumnDouble. The memcpy
  // calls below work whatever the alignment of the bytes.
  if (type < kColumnInt32 || type > kColumnDouble || !v.data || v.length < ColumnValueSize(type)) return false;
  switch (type) {
    case kColumnInt32: {
      int32_t i;
      std::memcpy(&i, v.data, 4);
      out = i;
      break;
    }
    case kColumnFloat: {
      float f;
      std::memcpy(&f, v.data, 4);
      out = f;
      break;
    }
    case kColumnInt64: {
      int64_t i;
      std::memcpy(&i, v.data, 8);
      // Integers beyond 2^53 can lose their low digits: 9007199254740993 becomes 9007199254740992.
      out = double(i);
      break;
    }
    default: std::memcpy(&out, v.data, 8); break;
  }
  return true;
}

}  // namespace

// out starts as NaN, and ReadColumnNumber leaves it alone when the column's bytes are too few, so
// the caller then gets kColumnValue with NaN. An entry without kSet falls through to the column.
int Feature::GetNum(unsigned index, double& out) const {
  out = std::nan("");
  if (index < m_values.size() && (m_values[index].flags & ColumnData::kSet)) {
    if (m_values[index].flags & ColumnData::kBinary) return kOtherKind;
    out = m_values[index].number;
    return kOwnValue;
  }
  const M_Column* column = m_layer ? m_layer->GetColumn(index) : nullptr;
  if (!column) return kNoSuchColumn;
  if (ColumnTypeOf(column->bits) == kColumnBinary) return kOtherKind;
  ReadColumnNumber(*column, out);
  return kColumnValue;
}

// out only borrows the bytes, so the caller must not release it or keep it past a change of this
// value or its column.
int Feature::GetBin(unsigned index, core::static_buffer& out) const {
  out = core::static_buffer();
  if (index < m_values.size() && (m_values[index].flags & ColumnData::kSet)) {
    if (!(m_values[index].flags & ColumnData::kBinary)) return kOtherKind;
    out.data = m_values[index].bytes.data;
    out.length = m_values[index].bytes.length;
    return kOwnValue;
  }
  const M_Column* column = m_layer ? m_layer->GetColumn(index) : nullptr;
  if (!column) return kNoSuchColumn;
  if (ColumnTypeOf(column->bits) != kColumnBinary) return kOtherKind;
  out.data = column->value.data;
  out.length = column->value.length;
  return kColumnValue;
}

// The refresh first gives each layer column an entry, so with a layer kNoSuchColumn means an index
// past them. An entry marked binary refuses a number even while it is unset.
int Feature::SetNum(unsigned index, double value) {
  RefreshColumns();
  if (index >= m_values.size()) return kNoSuchColumn;
  ColumnData& v = m_values[index];
  if (v.flags & ColumnData::kBinary) return kOtherKind;
  v.bytes.release();
  v.number = value;
  v.flags = ColumnData::kSet;
  return kOwnValue;
}

int Feature::SetBin(unsigned index, const core::static_buffer& value) {
  RefreshColumns();
  if (index >= m_values.size()) return kNoSuchColumn;
  ColumnData& v = m_values[index];
  if (!(v.flags & ColumnData::kBinary)) return kOtherKind;
  v.bytes.release();
  // An empty value is still marked set below, so it hides the layer's column value instead of
  // falling back to it.
  if (value.data && value.length) core::static_buffer::load(v.bytes, value.data, value.length, true, true);
  v.flags = ColumnData::kBinary | ColumnData::kSet;
  return kOwnValue;
}

void Feature::RefreshColumns() {
  if (!m_layer) return;
  for (unsigned i = unsigned(m_values.size()); i < m_layer->GetColumnCount(); ++i) {
    ColumnData v;
    if (ColumnTypeOf(m_layer->GetColumn(i)->bits) == kColumnBinary) v.flags = ColumnData::kBinary;
    m_values.push_back(v);
  }
}

void Feature::SetValue(unsigned index, double number) {
  // Growing leaves unset entries: index 4 in an empty list makes five, and the first four still
  // read from the layer's columns. Unlike SetNum, this does not check the entry's kind.
  if (index >= m_values.size()) m_values.resize(index + 1);
  m_values[index].bytes.release();
  m_values[index].number = number;
  m_values[index].flags = ColumnData::kSet;
}

void Feature::SetValue(unsigned index, const void* bytes, uint32_t length) {
  if (index >= m_values.size()) m_values.resize(index + 1);
  ColumnData& v = m_values[index];
  v.bytes.release();
  if (bytes && length) core::static_buffer::load(v.bytes, bytes, length, true, true);
  v.flags = ColumnData::kBinary | ColumnData::kSet;
}

void Feature::ReleaseContents() {
  m_flags &= ~uint32_t(kStale);
  m_label.release();
  for (ColumnData& v : m_values) v.bytes.release();
  m_values.clear();
  // A slot that is no longer current may already serve another feature, so it must not be marked
  // unused.
  if (m_label_slot.is_current()) m_label_slot.entry->owner->set_unused(m_label_slot.entry);
  m_label_slot = FeatureLabelSlot();
}

void Feature::SetLabelText(const char* text, uint32_t length) {
  m_label.release();
  if (text && length) core::static_buffer::load(m_label, text, length, true, true);
}

// True only when no part's style is pending; false also when there is no layer, filter, pool or
// slot. A pending part does not stop the loop, so the other filters still get their turn.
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

// The -1 for no column is cast to unsigned and becomes 4294967295.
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

// The result code is dropped, so a script gets NaN for a missing or binary column.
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
  // Never past the script's text: at most its bytes and their zero.
  if (bytes && length) length = unsigned(strnlen(bytes, length - 1) + 1);
  // length counts the closing zero: "abc" with length 10 is cut to 4, while length 2 copies just
  // "ab".
  if (bytes && length) core::static_buffer::load(copy, bytes, length, true, true);
  SetBin(index, copy);
  // SetBin loads its own bytes from this copy, so it is freed here whatever code SetBin returned.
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
