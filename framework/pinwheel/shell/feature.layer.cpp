/*
 * Looks up the url of a feature's layer, answering an empty string when any link is missing.
 */
#include "framework/pinwheel/shell/feature.layer.h"

#include "interfaces/layer/feature.h"
#include "quillmoor/layer/vector.layer.h"

namespace shell {

std::string FeatureLayerUrl(const IFeature* feature) {
  const VectorLayer::Layer* layer = feature ? feature->GetLayer() : nullptr;
  if (!layer || !layer->has_url) return "";
  return layer->url.c_str();
}

}  // namespace shell
