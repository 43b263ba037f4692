#pragma once
// The data-set name of the layer a feature belongs to. Main thread.
#include <string>

class IFeature;

namespace shell {

// "" when the feature has no layer (a script's feature, or its layer let it go).
std::string FeatureLayerUrl(const IFeature* feature);

}  // namespace shell
