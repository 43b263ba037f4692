#pragma once
// The request for one tile file: it looks in the packs and the disk cache,
// finds the tile server of its key (asking the name resolution server when
// needed), fetches the tile over HTTP, verifies it, hands it to its
// post-processor, stores it in the cache and reports exactly one result.
// LocalImageryRequest and LocalLayerRequest supply what differs per kind.
#include <cstdint>

#include "framework/core/system/date.h"
#include "framework/generic/math/range.h"
#include "interfaces/tileinfo.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/requests/body.buffer.h"
#include "quillmoor/localserver/requests/request.h"

namespace base {
class Node;
}

namespace server {

enum class TilePhase : uint8_t { Initial = 0, Finding = 1, Waiting = 2, Transferring = 3, PostProcessing = 4 };

class ILocalTileRequest : public ILocalServerRequest {
 public:
  ILocalTileRequest(base::Node* node, unsigned min_version, bool refresh, const qm::string& name,
                    IPostProcessor* processor);
  ~ILocalTileRequest() override;

  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  virtual unsigned GetFileType() const = 0;
  virtual qm::string GetRequestString() const = 0;
  virtual qm::string GetRequestName() const = 0;
  virtual Range<unsigned> GetContentRange() const;
  virtual bool Verify();
  // After Verify: true when the payload's own format shows that it is
  // complete (its stated size is all there, or its end marker is). Asked of
  // bodies whose length no header gave.
  virtual bool ProvesWhole();
  virtual void OnPostProcess() {}
  virtual void OnFinish() {}
  virtual ITileInfo& NodeInfo() = 0;

  // The steps, public for the compositor that drives its own requests.
  bool LoadFromCache();
  bool OnFinding();
  bool OnWaiting();
  bool OnTransferring();
  bool StartedTransfer();  // the held-back transfer has begun (or ended)
  void OnComplete(bool save);
  bool Receive(bool unchanged);
  bool Fail();
  bool Cancel();

  TileResult result() const { return m_result; }
  TilePhase phase() const { return m_phase; }

  CacheLoader m_loader;
  core::Date m_modified_since;
  uint32_t m_min_version;
  base::Node* m_node;

 protected:
  // The compositor drives its sources' steps and takes over their data.
  friend class LocalCompositeRequest;

  void ReleaseHttp();
  // The post-processing side is done: stores the tile if its decoder took
  // it, else reports it failed. True (finished).
  bool OnPostProcessed();
  // Hands the tile to the post-processing side; true (finished) when there
  // is no post-processor.
  bool HandOver();
  void FreePayload();
  void Unpin();

  TileResult m_result = TileResult::None;
  TilePhase m_phase = TilePhase::Initial;
  bool m_no_cache_copy = false;
  bool m_refresh;
  bool m_resolving = false;  // this request set its key's `resolving`
  // The received body, in a buffer whose bytes past the body are unusable.
  BodyBuffer m_body;
};

class LocalImageryRequest : public ILocalTileRequest {
 public:
  LocalImageryRequest(base::Node* node, const ImageInfo& info, unsigned min_version, bool refresh,
                      IPostProcessor* processor);
  LocalImageryRequest(base::Node* node, const ImageInfo& info, const qm::string& stack, unsigned min_version,
                      bool refresh, IPostProcessor* processor);

  unsigned GetFileType() const override { return kTileFile; }
  qm::string GetRequestString() const override;
  qm::string GetRequestName() const override { return m_stack; }
  bool Verify() override;
  bool ProvesWhole() override;
  void OnFinish() override;
  ITileInfo& NodeInfo() override { return m_info; }

  ImageInfo m_info;
  qm::string m_stack;
};

class LocalLayerRequest : public ILocalTileRequest {
 public:
  LocalLayerRequest(base::Node* node, const LayerInfo& info, unsigned min_version, bool refresh,
                    IPostProcessor* processor);
  LocalLayerRequest(const LayerInfo& info, unsigned min_version, bool refresh, IPostProcessor* processor);

  unsigned GetFileType() const override { return kLayerFile; }
  qm::string GetRequestString() const override;
  qm::string GetRequestName() const override { return m_info.name; }
  bool Verify() override;
  ITileInfo& NodeInfo() override { return m_info; }

  LayerInfo m_info;
};

// The stack string of an imagery stack ("" until a coverage map names it).
qm::string StackString(unsigned stack);
// `text` with every byte outside [A-Za-z0-9-._~,/] written as "%XX", so a
// name never breaks or extends the request line.
qm::string EscapeUrlText(const qm::string& text);
// True for a resolution reply that can prefix a tile URL: one
// "http://host[:port][/path]" without blanks or control bytes.
bool IsUsableServerUrl(const qm::string& url);

}  // namespace server
