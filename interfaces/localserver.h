#pragma once
// The local tile server as the rest of the system sees it (through
// global::local_server): start, stop, the per-frame step and its status.
// The load operations join this interface together with the requests that
// serve them. Main thread only (the status getters may also be read from
// elsewhere); the server component owns the one object from its start to
// the end of the process. The server owns each load's post-processor from
// the call on; callbacks run on the main thread, in Update.
#include <cstdint>

#include "framework/core/system/event.h"
#include "framework/core/system/memory.h"
#include "framework/generic/containers.h"
#include "framework/generic/rawarray.h"
#include "interfaces/postprocessor.h"
#include "interfaces/resource.h"
#include "interfaces/tileinfo.h"

namespace base {
class Node;
struct StackInfo;
}  // namespace base

namespace server {

// Where a tile's bytes came from.
enum class Source : uint8_t { None = 0, Compositor = 1, Network = 2, Cache = 3, Pack = 4 };

// What IPostProcessor::Complete receives.
enum class TileResult : unsigned { None = 0, Running = 1, Cancelled = 2, Loaded = 3, Failed = 4, Unchanged = 5 };

// A preview window and the last tile shown in it.
struct PreviewInfo {
  void* window = nullptr;
  ImageInfo info;
  Source source = Source::None;
};

}  // namespace server

namespace base {
class ImageMap;
}

class ILocalServer : public IResource {
 public:
  virtual void Initialize() = 0;
  virtual void Shutdown() = 0;
  virtual void Restart() = 0;
  virtual void Update() = 0;  // main thread, once per frame, under the API lock

  // Tile loads, main thread. The server owns the processor from the call on:
  // it receives PostProcess and then exactly one Complete (at once with 2,
  // Cancelled, when the request is refused), and is then destroyed.
  virtual void LoadImagery(base::Node* node, unsigned stack, bool terrain, IPostProcessor* processor,
                           bool composite) = 0;
  virtual void LoadLayer(base::Node* node, const qm::string& layer, unsigned min_version, bool refresh,
                         IPostProcessor* processor) = 0;
  // Also while paused: the request waits among the active ones.
  virtual void LoadLayerHeader(const qm::string& layer, unsigned min_version, bool refresh,
                               IPostProcessor* processor) = 0;
  // Downloads server + request into `out` (through "<out>.temp"), or into
  // the callback's "out" text when `out` is empty. Nothing at all happens
  // before Initialize or after Shutdown: false then, true when the request was
  // taken (its callback will run once).
  virtual bool LoadFile(const qm::string& server, const qm::string& request, const qm::string& out, Callback callback,
                        IPostProcessor* processor) = 0;

  // Per-frame stack lists the planet clears and fills; the server never reads them.
  virtual qm::rawarray<unsigned>& FullStackList() = 0;
  virtual qm::rawarray<unsigned>& PotStackList() = 0;
  virtual qm::rawarray<unsigned>& MinStackList() = 0;
  virtual base::ImageMap& GetClientmap() = 0;  // the imagery coverage map

  virtual qm::string GetCachePath() const = 0;
  virtual double GetCacheRatio() const = 0;  // hits among the last 64 lookups
  virtual const qm::string& GetServer() const = 0;
  virtual void SetPause(bool paused) = 0;
  virtual bool IsPaused() const = 0;
  virtual bool HasClientmap() const = 0;
  virtual unsigned GetIncomingCount() const = 0;
  virtual unsigned GetOutgoingCount() const = 0;
  virtual unsigned GetRequestCount() const = 0;
  virtual unsigned GetNumConnections() const = 0;
  virtual qm::string GetConnectionString(unsigned index) const = 0;
  virtual double GetConnectionStatus(unsigned index) const = 0;
  virtual double GetNetSpeed() const = 0;
  virtual double GetNetRequestSpeed() const = 0;
  virtual qm::string GetProxyServerAddress() const = 0;
  virtual unsigned GetProxyServerPort() const = 0;
  virtual unsigned GetPostProcessCount() const = 0;
  virtual qm::string GetPostProcessString() const = 0;
  virtual unsigned GetImageryFormat() const = 0;
  virtual unsigned GetLastPreviewWindow() const = 0;  // 255: none
  virtual void AddPreviewWindow(void* window) = 0;
  virtual const server::PreviewInfo& GetPreviewWindow(unsigned index) const = 0;

  // Finds and decodes an image file off the main thread, then calls back on
  // the main thread (in Update) with "success" (non-zero when decoded) and
  // "image" (the image::Image*, valid during the call; its pointer is in the
  // value's handle bits). An empty path queues nothing.
  // Computes the minimal imagery stack of a node off the main thread: the
  // processor gets PostProcess(three stack ids: minimal, potential, own; 3)
  // and then Complete. The server owns the processor from the call on.
  virtual void LoadMinimalStack(base::Node* node, const base::StackInfo& info, bool flag,
                                IPostProcessor* processor) = 0;

  virtual void LoadLocalImage(const qm::string& path, Callback callback, unsigned priority) = 0;
  // The same for an encoded picture the caller holds (an image::Image::FileFmt
  // `format`); the block must stay valid until the callback has run. A null
  // block or size 0 queues nothing.
  virtual void LoadLocalImage(const void* data, unsigned size, unsigned format, Callback callback,
                              unsigned priority) = 0;
};
