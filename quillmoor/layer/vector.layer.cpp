#include "quillmoor/layer/vector.layer.h"

#include "quillmoor/layer/feature/feature.h"

namespace VectorLayer {

base::object_managerLM<AXLabel>* Layer::feature_label_manager = nullptr;

Layer::Layer() : features(this) {}

Layer::~Layer() { Release(); }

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
  features.clear();
  for (ILabelFilter* f : label_filters) f->release();
  label_filters.clear();
  for (ILabelAnimator* a : label_animators) a->release();
  label_animators.clear();
}

}  // namespace VectorLayer
