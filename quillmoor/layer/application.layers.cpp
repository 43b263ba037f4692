// The program's stand-in for the application's layer set-up when the
// coverage map arrives: the seven filters made by class name through the
// object model and configured through their script methods, and the three
// layers ("borders", "ppl", "layer_550.points") made through the manager's
// containers, each configured and enabled. Main thread; the API lock is
// taken here (the program's handler runs without it).
#include <cstring>

#include "quillmoor/layer/application.layers.h"

#include "framework/core/api/api.lock.h"
#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "quillmoor/layer/filters/label.animators.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"
#include "quillmoor/layer/filters/node.filters.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/layer.mgr.h"

namespace VectorLayer {

namespace {

// The set-up's references, kept for the process.
qm::vector<qmClass*>& Kept() {
  static qm::vector<qmClass*>* kept = new qm::vector<qmClass*>();
  return *kept;
}

// A new object of the named class, with one reference the set-up keeps
// for the process (as the shell keeps its filters); null when the class is
// not registered.
template <typename T>
T* Make(const char* class_name) {
  for (unsigned id = 1; id < APIManager::classCount(); ++id) {
    const qmClassInfo* info = APIManager::classInfo(id);
    if (!info || info->name != class_name) continue;
    qmClass* made = qmAPIinstantiateClass(id);
    T* object = dynamic_cast<T*>(made);
    if (object) {
      object->retain();
      Kept().push_back(object);
    }
    return object;
  }
  debug::LogError("layer", "the class \"%s\" is not registered\n", class_name);
  return nullptr;
}

// Whether `name` is one of the comma-separated names of `list`.
bool Listed(const char* list, const char* name) {
  const size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length == n && std::strncmp(p, name, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

struct Filters {
  LabelFilter::ImageMobile* image = nullptr;
  LabelFilter::Image* icon = nullptr;
  LabelAnimator::Mobile* animation = nullptr;
  LabelAnimator::Fader* fader = nullptr;
  NodeFilter::Default* node = nullptr;
  LabelFilter::TextMobile* text0 = nullptr;
  LabelFilter::TextMobile* text1 = nullptr;
};

// In the shell's creation order, with the settings it sends.
bool MakeFilters(Filters& f) {
  f.image = Make<LabelFilter::ImageMobile>("qmLabelFilterImageMobile");
  f.icon = Make<LabelFilter::Image>("qmLabelFilterImage");
  f.animation = Make<LabelAnimator::Mobile>("qmLabelAnimatorMobile");
  f.fader = Make<LabelAnimator::Fader>("qmLabelAnimatorFader");
  f.node = Make<NodeFilter::Default>("qmNodeFilterDefault");
  f.text0 = Make<LabelFilter::TextMobile>("qmLabelFilterTextMobile");
  f.text1 = Make<LabelFilter::TextMobile>("qmLabelFilterTextMobile");
  if (!f.image || !f.icon || !f.animation || !f.fader || !f.node || !f.text0 || !f.text1) return false;
  f.icon->setFormat(nullptr, 2);  // BMP
  f.icon->setRect(nullptr, 7, 0, 0, unsigned(-16), unsigned(-16), 32, 32);
  f.icon->setColumn(nullptr, 0);
  f.node->setRenderingMode(nullptr, 2);
  // The shell's record (0.6, 1.0, 0.8, 1.0) goes out first, third, second,
  // fourth: light blue.
  f.node->setFgColor(nullptr, 0.6, 0.8, 1.0, 1.0);
  f.node->setDepthOrder(nullptr, 0);
  f.node->setDepthTest(nullptr, 1);
  f.node->setDepthMask(nullptr, 1);
  const char* const font = "Arial:12.antialiased.bold.soft_shadow";
  unsigned mode = 0;
  for (LabelFilter::TextMobile* text : {f.text0, f.text1}) {
    text->setMode(nullptr, mode++);
    text->setFont(nullptr, font);
    text->setRect(nullptr, 7, 2, 2, 0, 0, 256, 32);
  }
  return true;
}

}  // namespace

bool SetUpApplicationLayers(const char* list) {
  if (!list) list = "borders,ppl,layer_550.points";
  if (!*list || std::strcmp(list, "none") == 0) return true;
  Filters f;
  if (!MakeFilters(f)) return false;
  LayerMgr& mgr = LayerMgr::Get();
  if (Listed(list, "borders")) {
    Layer* borders = mgr.lines.create();
    borders->Bind("borders");
    borders->tessellation_factor = 0.5f;
    borders->AddNodeFilter(0, f.node);
    mgr.lines.enable(borders);
  }
  if (Listed(list, "ppl")) {
    Layer* cities = mgr.points.create();
    cities->Bind("ppl");
    cities->AddLabelFilter(f.text0);
    cities->group_id = 0;
    mgr.SetLabelLimit(0, 4);
    cities->AddLabelAnimator(f.fader);
    mgr.points.enable(cities);
  }
  if (Listed(list, "layer_550.points")) {
    Layer* places = mgr.points.create();
    places->Bind("layer_550.points");
    places->AddLabelFilter(f.icon);
    places->AddLabelFilter(f.text1);
    places->group_id = 2;
    mgr.SetLabelLimit(2, 4);
    places->AddLabelAnimator(f.fader);  // the text part follows the icon's
    mgr.points.enable(places);
  }
  return true;
}

}  // namespace VectorLayer

extern "C" int qmSetUpApplicationLayers(const char* list) {
  AutoApiLock lock;
  return VectorLayer::SetUpApplicationLayers(list) ? 1 : 0;
}
