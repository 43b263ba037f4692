#pragma once
// A vector layer as far as its features' labels need it: the label filters
// and animators that make and move the label parts, the feature map, and the
// pool of label slots every layer's features share. Main thread, except the
// feature map, which tile decoding also fills.
#include "framework/generic/containers.h"
#include "interfaces/layer/label.filters.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/base/node/object.manager.h"
#include "quillmoor/layer/feature/feature.mgr.h"

namespace VectorLayer {

class Layer {
 public:
  // The label slots of all features: 32, made by Initialize, freed by
  // Shutdown.
  static constexpr unsigned kLabelSlots = 32;
  static base::object_managerLM<AXLabel>* feature_label_manager;

  Layer();
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Each takes a reference on the object.
  void AddLabelFilter(ILabelFilter* filter);
  void AddLabelAnimator(ILabelAnimator* animator);
  // The feature with that id, made when absent (the map holds a reference).
  Feature* AddFeature(const QMID& id);
  // Lets go of the filters, the animators and the features (features still
  // referred to elsewhere live on without a layer).
  void Release();

  qm::vector<ILabelFilter*> label_filters;
  qm::vector<ILabelAnimator*> label_animators;
  FeatureMgr features;
};

}  // namespace VectorLayer
