#pragma once
// The local tile server: one object per process, made by the component start
// and never destroyed. It carries requests from their creators through the
// incoming ring to the loading side, from there to the post-processing side
// by priority, and through the outgoing ring back to the main thread's Update.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/core/http/http.manager.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"
#include "framework/generic/lockfree.h"
#include "interfaces/localserver.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/localserver/post.queue.h"
#include "quillmoor/localserver/requests/request.h"

namespace base {
class Node;
}  // namespace base

namespace server {

class LocalServer;
extern LocalServer* g_local_server;

// Component start and stop. Shutdown does nothing: the object lives to the
// end of the process and stops on "System.Shutdown".
void Initialize();
void Shutdown();

class LocalServer : public ILocalServer {
 public:
  typedef lockfree::SafeLockFree<ILocalServerRequest*, 64> Ring;

  LocalServer();
  ~LocalServer() override;

  // ILocalServer
  void Initialize() override;
  void Shutdown() override;
  void Restart() override;
  void Update() override;
  void LoadImagery(base::Node* node, unsigned stack, bool terrain, IPostProcessor* processor, bool composite) override;
  void LoadLayer(base::Node* node, const qm::string& layer, unsigned min_version, bool refresh,
                 IPostProcessor* processor) override;
  void LoadLayerHeader(const qm::string& layer, unsigned min_version, bool refresh, IPostProcessor* processor) override;
  void LoadLocalImage(const qm::string& path, Callback callback, unsigned priority) override;
  void LoadLocalImage(const void* data, unsigned size, unsigned format, Callback callback, unsigned priority) override;
  bool LoadFile(const qm::string& server, const qm::string& request, const qm::string& out, Callback callback,
                IPostProcessor* processor) override;
  qm::rawarray<unsigned>& FullStackList() override { return m_full_stacks; }
  qm::rawarray<unsigned>& PotStackList() override { return m_pot_stacks; }
  qm::rawarray<unsigned>& MinStackList() override { return m_min_stacks; }
  base::ImageMap& GetClientmap() override { return m_clientmap; }
  qm::string GetCachePath() const override;
  double GetCacheRatio() const override;
  const qm::string& GetServer() const override { return m_server_url; }
  void SetPause(bool paused) override;
  bool IsPaused() const override { return Flag(kPaused); }
  bool HasClientmap() const override { return (m_view_state.load(std::memory_order_acquire) & 1u) != 0; }
  unsigned GetIncomingCount() const override;
  unsigned GetOutgoingCount() const override;
  unsigned GetRequestCount() const override { return m_request_count.load(std::memory_order_acquire); }
  unsigned GetNumConnections() const override { return m_ports; }
  qm::string GetConnectionString(unsigned index) const override;
  double GetConnectionStatus(unsigned index) const override;
  double GetNetSpeed() const override;
  double GetNetRequestSpeed() const override;
  qm::string GetProxyServerAddress() const override { return m_http.proxy_host; }
  unsigned GetProxyServerPort() const override { return m_http.proxy_port; }
  unsigned GetPostProcessCount() const override { return m_post_count.load(std::memory_order_acquire); }
  qm::string GetPostProcessString() const override;
  unsigned GetImageryFormat() const override { return Field(kImageryFormatShift, 0xF); }
  unsigned GetLastPreviewWindow() const override { return (m_view_state.load(std::memory_order_acquire) >> 1) & 0xFF; }
  void AddPreviewWindow(void* window) override;
  const PreviewInfo& GetPreviewWindow(unsigned index) const override;
  void LoadMinimalStack(base::Node* node, const base::StackInfo& info, bool flag, IPostProcessor* processor) override;
  // Called with every delivered tile; it changes nothing.
  void AddTilePreview(base::Node* node, const ImageInfo& info, Source source, bool loaded);

  void OnShutdown(handle::Handle, CallbackMap&);
  void ResetMembers();

  // Creators, from a request's Start: the one way into the incoming ring.
  void Enqueue(ILocalServerRequest* request);
  // Loading side, from a request's Update: hands the request to the
  // post-processing side; its post_pending() turns false once PostProcess
  // has run or the request was dropped. With `here_when_idle`, a request
  // that finds that side with nothing queued and nothing running is
  // post-processed at once on the calling thread, which holds the side's
  // claim meanwhile: two thread hand-offs fewer, and still one PostProcess
  // at a time, by priority among those waiting.
  void PostProcessRequest(ILocalServerRequest* request, bool here_when_idle = false);
  void SetWaitTime();

  // The body of a finished HTTP request: size and a pointer into its buffer.
  // `data` must be null or a counted block (mem::allocv) the caller owns: it is
  // freed first.
  static bool GetHttpData(http::Request* http, unsigned& size, const unsigned char*& data);
  // The "Last-Modified" date of a response, or core::Date::invalid.
  static core::Date GetHttpTime(http::Request* http);

  // Settings as the requests read them (written on the main thread only).
  bool IsInitialized() const { return Flag(kInitialized); }
  bool IsCacheWritable() const { return Flag(kCacheWritable); }
  bool IsCacheEnabled() const { return Flag(kCacheEnabled); }
  bool IsNetworkDisabled() const { return Flag(kNetworkDisabled); }
  unsigned GetOverlayFormat() const { return Field(kOverlayFormatShift, 0xF); }
  unsigned GetConnectionTimeout() const { return Field(kTimeoutShift, 0xFFFF); }
  // What one tile GET may take: a body of at most one tile, and at most
  // "transfer_deadline" seconds in all.
  http::Limits GetTileLimits() const;
  void SetHasClientmap(bool has);

  // Thread bodies and steps.
  void RequestThread();
  void RequestThreadInit();
  void RequestThreadUpdate();
  void RequestThreadShutdown();
  void ProcessThread();
  void ProcessThreadUpdate();

  // The tile server of a key (an imagery stack string or a layer name).
  struct ServerInfo {
    qm::string url;          // filled by name resolution only
    bool failed = false;     // a transfer from url failed: resolve again
    bool given_up = false;   // resolution failed for good
    bool resolving = false;  // a resolution reply is awaited
  };

  // Members the requests use directly.
  qm::map<qm::string, ServerInfo> m_servers;  // loading side only; emptied at Shutdown
  qm::vector<ILocalServerRequest*> m_active;  // loading side only
  Ring m_incoming;                            // creators -> loading side
  Ring m_outgoing;                            // loading side -> main thread
  Ring m_post_ring;                           // loading side -> post-processing side
  PostProcessQueue m_post_queue;              // touched only under m_post_claim
  // Held by whichever thread post-processes: the post-processing thread for
  // a whole pass, or the loading thread for one request.
  std::mutex m_post_claim;
  qm::vector<ILocalServerRequest*> m_restart_list;
  qm::vector<PreviewInfo> m_previews;
  base::ImageMap m_clientmap;
  qm::rawarray<unsigned> m_full_stacks, m_pot_stacks, m_min_stacks;
  http::HttpManager m_http;
  int m_net_priority = 0, m_post_priority = 0;
  core::Thread* m_load_thread = nullptr;
  core::Thread* m_post_thread = nullptr;
  core::EventSync m_load_wake, m_post_wake, m_load_done, m_post_done;
  core::Event* m_clientmap_event = nullptr;
  core::Event* m_restart_event = nullptr;
  qm::string m_server_url;
  qm::string m_tile_script;
  unsigned m_ports = 0;
  unsigned m_sockets = 0;
  int m_ip_limit = -1;
  // Seconds a tile transfer may take in all ("transfer_deadline"; 0 = none).
  // Without it a server sending a byte now and then holds its slot for good.
  static const unsigned kDefaultTransferDeadline = 60;
  unsigned m_transfer_deadline = kDefaultTransferDeadline;
  std::atomic<unsigned> m_request_count{0}, m_incoming_overflow{0}, m_outgoing_overflow{0}, m_post_count{0};
  std::atomic<ILocalServerRequest*> m_post_current{nullptr};
  double m_wait_time = -1.0;  // loading side only; -1 waits until woken
  std::atomic<bool> m_stop_loading{false}, m_stop_post{false};

 private:
  // m_settings, from the lowest bit. One atomic word: the main thread writes
  // it, the workers read it.
  enum : unsigned {
    kInitialized = 1u << 0,
    kPaused = 1u << 1,
    kCacheWritable = 1u << 2,
    kCacheEnabled = 1u << 3,
    kNetworkDisabled = 1u << 4,
    kImageryFormatShift = 5,
    kOverlayFormatShift = 9,
    kTimeoutShift = 13,
  };
  bool Flag(unsigned bit) const { return (m_settings.load(std::memory_order_acquire) & bit) != 0; }
  void SetFlag(unsigned bit, bool on);
  unsigned Field(unsigned shift, unsigned mask) const {
    return (m_settings.load(std::memory_order_acquire) >> shift) & mask;
  }
  void SetField(unsigned shift, unsigned mask, unsigned value);

  void ReadNetworkSettings();
  void StartThreadsOrInline();
  void StartRestartList();
  void TerminateAll(Ring& ring);
  bool PostProcessHere(ILocalServerRequest* request);
  // Under m_post_claim: runs the request's PostProcess and clears its
  // pending flag.
  void PostProcessOne(ILocalServerRequest* request);
  void LoadCacheIndex();
  void SaveCacheIndex();

  std::atomic<uint32_t> m_settings{0};
  std::atomic<uint16_t> m_view_state{0};  // has_clientmap bit 0, last_preview bits 1-8
  bool m_subscribed = false;
};

}  // namespace server
