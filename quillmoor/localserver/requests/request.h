#pragma once
// The base of every request of the local server. A request is made in a
// block of its class's pool, started on its creator's thread, advanced by
// the loading step, post-processed by priority, and finished (or terminated
// at a shutdown) on the main thread, which then destroys it and recycles its
// block.
#include <atomic>
#include <cstdint>

#include "framework/generic/containers.h"
#include "interfaces/localserver.h"

class IPostProcessor;
namespace http {
class Request;
}

class ILocalServerRequest {
 public:
  ILocalServerRequest(const qm::string& name, const qm::string& server, IPostProcessor* processor);
  virtual ~ILocalServerRequest();
  ILocalServerRequest(const ILocalServerRequest&) = delete;
  ILocalServerRequest& operator=(const ILocalServerRequest&) = delete;

  virtual bool Start() = 0;      // creator: true = queued, false = refused
  virtual bool Update() = 0;     // loading step: true = finished
  virtual void PostProcess() {}  // post-processing step
  virtual void Finish() {}       // main thread
  virtual void Terminate() {}    // main thread, at a shutdown, instead of Finish
  virtual const qm::string& Identify() const { return m_request_name; }

  // The loading side cancels; the post-processing side may write the source.
  // Separate words, so neither write can undo the other.
  server::Source source() const { return m_source.load(std::memory_order_acquire); }
  void set_source(server::Source s) { m_source.store(s, std::memory_order_release); }
  bool cancel() const { return m_cancel.load(std::memory_order_acquire); }
  void set_cancel() { m_cancel.store(true, std::memory_order_release); }
  // Set by the loading side before the hand-over; cleared (release) by the
  // post-processing side once PostProcess has run or the request was dropped.
  bool post_pending() const { return m_post_pending.load(std::memory_order_acquire); }
  void set_post_pending(bool pending) { m_post_pending.store(pending, std::memory_order_release); }

  // Destroys the post-processor this request owns (destructor, mem::free).
  void DestroyProcessor();

  qm::string m_request_name;
  qm::string m_server_string;
  http::Request* m_http_request = nullptr;
  IPostProcessor* m_processor;

 private:
  std::atomic<server::Source> m_source{server::Source::None};
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_post_pending{false};
};

namespace server {

// Starts a request; one its Start refuses is finished and destroyed at once,
// so its receiver still gets its one ending. Creator's thread (main thread).
void StartOrFinish(ILocalServerRequest* request);

// Ends a pooled request: its destructor, then the recycle function in front
// of it.
void DestroyRequest(ILocalServerRequest* request);

}  // namespace server
