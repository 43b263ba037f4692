#pragma once
// A layer's features by id. The map holds one reference on every feature in
// it. Main thread only: tiles are decoded on the server's post-processing
// thread, but their records are resolved against the map when the load
// completes, on the main thread.
#include "framework/core/util/uuid.h"
#include "framework/generic/containers.h"

namespace VectorLayer {

class Feature;
class Layer;

class FeatureMgr {
 public:
  explicit FeatureMgr(Layer* layer) : m_layer(layer) {}
  ~FeatureMgr() { clear(); }
  FeatureMgr(const FeatureMgr&) = delete;
  FeatureMgr& operator=(const FeatureMgr&) = delete;

  // A new "qmFeature" of this layer with that id, entered in the map (null
  // when the class is not registered). The map keeps the reference.
  Feature* create(const QMID& id);
  Feature* get(const QMID& id) const;
  // Marks every feature stale: the next tile naming it refills it.
  void invalidate();
  // Unlinks every feature from the layer and gives up the map's references.
  void clear();
  // Forgets a feature being destroyed (no reference is released).
  void remove(const QMID& id);
  size_t size() const { return m_map.size(); }

 private:
  Layer* m_layer;
  qm::map<QMID, Feature*> m_map;
};

}  // namespace VectorLayer
