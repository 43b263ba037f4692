#pragma once
// A vector layer's feature ("qmFeature"): identity, rank, label text, the
// colour a feature filter gave it and its entry in the label-slot pool.
// Retained by every holder (the layer's map, spans, labels, scripts);
// destroyed when the last reference goes. The label slot is main thread only.
#include <cstdint>

#include "framework/core/api/context.h"
#include "framework/generic/containers.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/base/node/object.manager.h"

namespace VectorLayer {

// One column value of a feature: unset, a number, or owned bytes (ending in
// a zero).
struct ColumnData {
  enum Flags : uint8_t { kBinary = 1, kSet = 2 };
  uint8_t flags = 0;
  double number = 0;
  core::static_buffer bytes;
};

class Feature : public IFeature {
 public:
  enum Flags : uint32_t { kStale = 1 };

  static unsigned classTag;
  static void InitializeClass();
  Feature() : IFeature(classTag) {}
  ~Feature() override;

  // IFeature
  void inc_ref() override { retain(); }
  void dec_ref() override { release(); }
  int GetColumnIndex(const char* key) const override;
  const QMID& GetUUID() const override { return m_id; }
  uint32_t GetRank() const override { return m_rank; }
  const core::static_buffer& GetLabel() const override { return m_label; }
  int GetNum(unsigned index, double& out) const override;
  int GetBin(unsigned index, core::static_buffer& out) const override;
  int SetNum(unsigned index, double value) override;
  int SetBin(unsigned index, const core::static_buffer& value) override;
  Layer* GetLayer() const override { return m_layer; }
  FeatureLabelSlot& GetFeatureLabel() override { return m_label_slot; }
  bool UpdateFeatureLabel() override;

  // Frees the label and the column values and gives the label slot back
  // (it is reused first).
  void ReleaseContents();
  // Extends the values to the layer's columns (each new one unset, binary
  // when its column is).
  void RefreshColumns();
  // Sets value `index` from a tile: a number, or bytes (copied).
  void SetValue(unsigned index, double number);
  void SetValue(unsigned index, const void* bytes, uint32_t length);
  // A copy of `text` with a terminating zero; null or empty leaves none.
  void SetLabelText(const char* text, uint32_t length);

  // Script methods, in the class's method order.
  bool getColumnIndex(qmAPIContext* ctx, const char* key);
  bool getUUID(qmAPIContext* ctx);
  bool getRank(qmAPIContext* ctx);
  bool getLabel(qmAPIContext* ctx);
  bool getNum(qmAPIContext* ctx, unsigned index);
  bool getBin(qmAPIContext* ctx, unsigned index);
  bool setRank(qmAPIContext* ctx, unsigned rank);
  bool setLabel(qmAPIContext* ctx, const char* text);
  bool setNum(qmAPIContext* ctx, unsigned index, double value);
  bool setBin(qmAPIContext* ctx, unsigned index, const char* bytes, unsigned length);

  Layer* m_layer = nullptr;
  QMID m_id{};
  uint32_t m_rank = 0;
  uint32_t m_flags = 0;
  core::static_buffer m_label;  // owned
  uint32_t m_colour = 0;
  FeatureLabelSlot m_label_slot;
  qm::vector<ColumnData> m_values;  // may be shorter than the columns
};

}  // namespace VectorLayer
