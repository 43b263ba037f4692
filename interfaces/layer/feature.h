#pragma once
// One object of a vector layer (a border, a city) as the rest of the system
// sees it: identity, rank, label text, column values, and the label slot the
// labelers draw. A scriptable, reference-counted object: whoever keeps a
// feature pointer holds a reference (inc_ref / dec_ref). The label slot and
// UpdateFeatureLabel are for the main thread only.
#include <cstdint>

#include "framework/core/api/qmclass.h"
#include "framework/core/util/static.buffer.h"
#include "framework/core/util/uuid.h"

namespace base {
template <typename T>
struct managed_object_accessorLM;
}
namespace VectorLayer {
class Layer;
struct AXLabel;
}  // namespace VectorLayer

// The feature's entry in the layers' pool of label slots
// (quillmoor/base/node/object.manager.h); stale once the pool gave the slot
// to another feature.
typedef base::managed_object_accessorLM<VectorLayer::AXLabel> FeatureLabelSlot;

class IFeature : public qmClass {
 public:
  explicit IFeature(unsigned class_id) : qmClass(class_id) {}

  virtual void inc_ref() = 0;
  // The feature is destroyed when its last reference goes.
  virtual void dec_ref() = 0;
  // The layer's column of that key; -1 without one.
  virtual int GetColumnIndex(const char* key) const = 0;
  virtual const QMID& GetUUID() const = 0;
  virtual uint32_t GetRank() const = 0;
  // The label bytes as stored (normally ending in a zero byte); the feature
  // keeps them.
  virtual const core::static_buffer& GetLabel() const = 0;
  // The column getters and setters answer 0 for the feature's own value, 1
  // for the column's, 2 when the value is of the other kind, 3 for no such
  // column.
  virtual int GetNum(unsigned index, double& out) const = 0;
  virtual int GetBin(unsigned index, core::static_buffer& out) const = 0;
  virtual int SetNum(unsigned index, double value) = 0;
  virtual int SetBin(unsigned index, const core::static_buffer& value) = 0;
  // Null for a feature made by a script and after its layer let it go.
  virtual VectorLayer::Layer* GetLayer() const = 0;
  virtual FeatureLabelSlot& GetFeatureLabel() = 0;
  // Takes a label slot when the feature has none and has the layer's label
  // filters make the parts that are missing or out of date. True when every
  // part is ready to draw.
  virtual bool UpdateFeatureLabel() = 0;
};
