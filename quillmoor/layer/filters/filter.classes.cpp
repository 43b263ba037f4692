/*
 * Gives the class registry a name and a pool allocator for each filter and animator class, so that
 * scripts can make them by name. The C entry point and the C++ function share one flag, so
 * whichever is called first does the work.
 */
#include "quillmoor/layer/filters/filter.classes.h"

#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "quillmoor/layer/filters/feature.filters.h"
#include "quillmoor/layer/filters/label.animators.h"
#include "quillmoor/layer/filters/label.filter.city.h"
#include "quillmoor/layer/filters/label.filter.default.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"
#include "quillmoor/layer/filters/node.filters.h"
#include "quillmoor/layer/layer.capi.h"

namespace VectorLayer {

namespace {

// Each class's objects come from its own pool.
template <typename T>
qmClass* Alloc() {
  // Each instantiation is a separate function whose address goes to the registry; T must convert
  // to qmClass*.
  return mem::pool_new<T>();
}

bool g_registered = false;

}  // namespace

bool RegisterFilterClasses() {
  if (g_registered) return false;
  // Set before the first registration, so a nested call would already be turned away. It is a
  // plain bool without a lock.
  g_registered = true;
  // Add new classes at the end: one inserted earlier would shift the class ids of those after it.
  qmRegisterClass<NodeFilter::Default>("qmNodeFilterDefault", &Alloc<NodeFilter::Default>);
  qmRegisterClass<NodeFilter::Simple>("qmNodeFilterSimple", &Alloc<NodeFilter::Simple>);
  qmRegisterClass<FeatureFilter::OddEven>("qmFeatureFilterOddEven", &Alloc<FeatureFilter::OddEven>);
  qmRegisterClass<FeatureFilter::BinaryGeneric>("qmFeatureFilterBinaryGeneric", &Alloc<FeatureFilter::BinaryGeneric>);
  qmRegisterClass<LabelFilter::Default>("qmLabelFilterDefault", &Alloc<LabelFilter::Default>);
  qmRegisterClass<LabelFilter::City>("qmLabelFilterCity", &Alloc<LabelFilter::City>);
  qmRegisterClass<LabelFilter::Image>("qmLabelFilterImage", &Alloc<LabelFilter::Image>);
  qmRegisterClass<LabelFilter::ImageMobile>("qmLabelFilterImageMobile", &Alloc<LabelFilter::ImageMobile>);
  qmRegisterClass<LabelFilter::TextMobile>("qmLabelFilterTextMobile", &Alloc<LabelFilter::TextMobile>);
  qmRegisterClass<LabelAnimator::Mobile>("qmLabelAnimatorMobile", &Alloc<LabelAnimator::Mobile>);
  qmRegisterClass<LabelAnimator::Fader>("qmLabelAnimatorFader", &Alloc<LabelAnimator::Fader>);
  return true;
}

}  // namespace VectorLayer

// Answers 1 for the call that registered the classes and 0 for later ones.
extern "C" int qmRegisterFilterClasses(void) { return VectorLayer::RegisterFilterClasses() ? 1 : 0; }
