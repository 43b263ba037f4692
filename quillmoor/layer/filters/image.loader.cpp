#include "quillmoor/layer/filters/image.loader.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/system/memory.h"
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/label.style.h"
#include "interfaces/localserver.h"
#include "quillmoor/base/node/object.manager.h"

namespace VectorLayer {

namespace {

constexpr unsigned kRGBA = 2;
constexpr unsigned kAnyPriority = 0xffffffffu;
constexpr uint32_t kNoPart = 0xffffffffu;

unsigned g_in_flight = 0;
bool g_completed = false;

class JPEGLoader {
 public:
  managed_object_accessor<TextureX> texture;
  FeatureLabelSlot slot;           // the feature's label slot at the request
  uint32_t part = kNoPart;         // the style's part in it
  unsigned char* bytes = nullptr;  // owned copy
  uint32_t length = 0;

  ~JPEGLoader() { mem::free(bytes); }

  void callback(handle::Handle, CallbackMap& payload) {
    --g_in_flight;
    g_completed = true;
    const bool success = payload["success"].number() != 0;
    const image::Image* picture = static_cast<const image::Image*>(payload["image"].pointer());
    LabelStyle* style = FindStyle();
    ITextureObject* target = texture.get();
    if (success && picture && !picture->Empty() && style && target) {
      const image::ImageInfo& info = picture->GetImageInfo();
      target->Create2D(kRGBA, static_cast<int>(info.width), static_cast<int>(info.height), 0);
      target->Load(*picture, 0, 0);
      style->flags &= ~uint32_t(LabelStyle::kPending);
    }
    delete this;
  }

 private:
  // The part's style while the slot carries the request's stamp and still
  // has the part; null otherwise.
  LabelStyle* FindStyle() const {
    AXLabel* label = slot.get();
    if (!label || part >= label->parts.size()) return nullptr;
    return &label->parts[part].style;
  }
};

}  // namespace

void RequestLabelImage(const void* bytes, uint32_t length, const managed_object_accessor<TextureX>& texture,
                       const IFeature* feature, LabelStyle* style) {
  style->flags |= LabelStyle::kPending;
  // A recycled entry must not show its last picture while this one decodes.
  if (ITextureObject* target = texture.entry() ? texture.entry()->payload : nullptr) target->Free();
  ILocalServer* server = global::local_server;
  if (!bytes || !length || !server) return;
  JPEGLoader* record = new JPEGLoader;
  record->texture = texture;
  if (feature) {
    record->slot = const_cast<IFeature*>(feature)->GetFeatureLabel();
    if (AXLabel* label = record->slot.get()) {
      for (size_t i = 0; i < label->parts.size(); ++i)
        if (&label->parts[i].style == style) record->part = static_cast<uint32_t>(i);
    }
  }
  record->bytes = static_cast<unsigned char*>(mem::alloc(length));
  std::memcpy(record->bytes, bytes, length);
  record->length = length;
  handle::Handle user;
  user.u64 = 0;
  ++g_in_flight;
  // The completion may run inside this call and frees the record: nothing
  // of it is touched afterwards.
  server->LoadLocalImage(record->bytes, record->length, image::Image::kJPEG,
                         Callback(record, &JPEGLoader::callback, user), kAnyPriority);
}

unsigned LabelImagesInFlight() { return g_in_flight; }

bool TakeLabelImageCompleted() {
  const bool completed = g_completed;
  g_completed = false;
  return completed;
}

}  // namespace VectorLayer
