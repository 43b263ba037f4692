#include "framework/pinwheel/shell/feature.layer.h"

#include "interfaces/layer/feature.h"

namespace shell {

std::string FeatureLayerUrl(const IFeature* feature) {
  if (!feature || !feature->GetLayer()) return "";
  // The layer class does not tell its data set yet: no label opens.
  return "";
}

}  // namespace shell
