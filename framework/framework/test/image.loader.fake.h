/*
 * Stands in for the tile server behind a texture, so that a test decides when an image load ends.
 * A load by name only stores its path, callback and priority in the server's fields, where the
 * test can inspect them. The test then calls Complete, which builds the reply and runs the stored
 * callback. There is one slot, so a load has to arrive before Complete is called, and a newer load
 * takes the place of the older. The remaining overrides answer with fixed values or do nothing.
 */
#pragma once
// A tile server that only takes image loads and keeps the last one until the
// test completes it (through `callback`), so a texture can be seen while its
// image is still on its way. Main thread; nothing handed out.
#include <cstdlib>

#include "framework/core/system/event.h"
#include "framework/image/image.h"
#include "interfaces/localserver.h"

namespace texturetest {

struct FakeServer : ILocalServer {
  qm::string path;
  Callback callback;
  unsigned priority = 0;
  // A second load overwrites all three fields, so the first callback can no longer be completed
  // from here.
  void LoadLocalImage(const qm::string& p, Callback c, unsigned prio) override {
    path = p;
    callback = c;
    priority = prio;
  }
  void Initialize() override {}
  void Shutdown() override {}
  void Restart() override {}
  void Update() override {}
  void LoadImagery(base::Node*, unsigned, bool, IPostProcessor*, bool) override {}
  void LoadLayer(base::Node*, const qm::string&, unsigned, bool, IPostProcessor*) override {}
  void LoadLayerHeader(const qm::string&, unsigned, bool, IPostProcessor*) override {}
  // Reports failure by its return value alone; the callback passed in is neither kept nor called.
  bool LoadFile(const qm::string&, const qm::string&, const qm::string&, Callback, IPostProcessor*) override {
    return false;
  }
  // The three stack lists are one shared array, so an entry added through one getter shows up in
  // the others.
  qm::rawarray<unsigned>& FullStackList() override { return list; }
  qm::rawarray<unsigned>& PotStackList() override { return list; }
  qm::rawarray<unsigned>& MinStackList() override { return list; }
  base::ImageMap& GetClientmap() override { std::abort(); }  // textures never ask for it
  qm::string GetCachePath() const override { return ""; }
  double GetCacheRatio() const override { return 0; }
  // Has to return a reference that outlives the call, so it lends the path field: after a load the
  // "server" is the path last asked for.
  const qm::string& GetServer() const override { return path; }
  void SetPause(bool) override {}
  bool IsPaused() const override { return false; }
  bool HasClientmap() const override { return false; }
  unsigned GetIncomingCount() const override { return 0; }
  unsigned GetOutgoingCount() const override { return 0; }
  unsigned GetRequestCount() const override { return 0; }
  unsigned GetNumConnections() const override { return 0; }
  qm::string GetConnectionString(unsigned) const override { return ""; }
  double GetConnectionStatus(unsigned) const override { return 0; }
  double GetNetSpeed() const override { return 0; }
  double GetNetRequestSpeed() const override { return 0; }
  qm::string GetProxyServerAddress() const override { return ""; }
  unsigned GetProxyServerPort() const override { return 0; }
  unsigned GetPostProcessCount() const override { return 0; }
  qm::string GetPostProcessString() const override { return ""; }
  unsigned GetImageryFormat() const override { return 0; }
  unsigned GetLastPreviewWindow() const override { return 255; }
  void AddPreviewWindow(void*) override {}
  const server::PreviewInfo& GetPreviewWindow(unsigned) const override { return preview; }
  void LoadMinimalStack(base::Node*, const base::StackInfo&, bool, IPostProcessor* p) override {
    CancelPostProcessor(p);
  }
  // The overload for an image in memory records nothing, so path, callback and priority still
  // describe the last load by name.
  void LoadLocalImage(const void*, unsigned, unsigned, Callback, unsigned) override {}
  server::PreviewInfo preview;
  qm::rawarray<unsigned> list;
};

// Completes the kept load: with `image` (success), or as failed when null.
inline void Complete(FakeServer& server, const image::Image* image) {
  CallbackMap payload;
  payload["success"] = CallbackData(image ? 1.0 : 0.0);
  // The "image" key exists only on success; a failed load carries "success" = 0 and nothing else.
  if (image) {
    CallbackData pointer;
    pointer.type = CallbackData::kNumber;
    pointer.payload = handle::Handle::FromPointer(const_cast<image::Image*>(image));  // the pointer's own bits
    payload["image"] = pointer;
  }
  // The payload holds the image's address and not its pixels, so the caller must keep the image
  // alive while the callback uses it. The callback stays stored afterwards, so a second Complete
  // would run it again.
  server.callback.Call(payload);
}

}  // namespace texturetest
