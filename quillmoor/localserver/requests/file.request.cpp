// The file download's steps on the loading side, and its endings.
#include "quillmoor/localserver/requests/file.request.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/http/request.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

// A request without a leading slash gets one, so that server and request can simply be joined:
// "a/b.txt" becomes "/a/b.txt". An empty request stays empty, and the copy made by Terminate,
// whose request already has its slash, is not changed again.
LocalFileRequest::LocalFileRequest(const qm::string& server, const qm::string& request, const qm::string& out,
                                   Callback callback, IPostProcessor* processor)
    : ILocalServerRequest(core::FormattedString::Build("File: request='%s'", request.c_str()), server, processor),
      m_server(server),
      m_request(!request.empty() && request[0] != '/' ? "/" + request : request),
      m_out(out),
      m_out_argument(out),
      m_callback(callback) {}

LocalFileRequest::~LocalFileRequest() { m_file.Close(); }

// A paused server refuses the request. The result is set first because StartOrFinish then calls
// Finish, which passes it to the callback as the timed-out state with status 0.
bool LocalFileRequest::Start() {
  LocalServer* s = g_local_server;
  if (s->IsPaused()) {
    m_result = http::kTimedOut;
    m_status = 0;
    return false;
  }
  s->Enqueue(this);
  return true;
}

// Phase 0: true when the request ended without a transfer.
bool LocalFileRequest::Issue() {
  LocalServer* s = g_local_server;
  if (s->IsNetworkDisabled()) {
    m_result = http::kFailed;
    m_status = 404;
    return true;
  }
  // Tested before the temporary file is made, so a request that is still waiting for its first
  // slot leaves nothing on disk. The phase stays 0 and the next Update tries again.
  if (!s->m_http.HasFreeSlot()) return false;
  // A path that is already set means an earlier attempt opened the file; after kNoSlot or
  // kBackingOff the next attempt goes on with that one.
  if (!m_out.empty() && m_file.GetPath().empty()) {
    m_file.SetPath(m_out + ".temp");
    // Emptied: a leftover of an earlier run must not trail the new body.
    if (!m_file.Create() || ftruncate(m_file.GetHandle(), 0) != 0) {
      debug::LogError("localserver", "Failed to create temporary file for file download request: %s\n",
                      Identify().c_str());
      m_file.Close();
      m_file.SetPath(qm::string());
      m_result = http::kFailed;
      m_status = 0;
      return true;
    }
  }
  qm::string url = m_server + m_request;
  // Without an output path no file is passed, and Received takes the body from the HTTP request's
  // buffer instead.
  switch (s->m_http.Get(m_http_request, url.c_str(), s->GetConnectionTimeout(), nullptr, nullptr,
                        m_file.GetPath().empty() ? nullptr : &m_file, http::no_range, core::Date::invalid)) {
    case http::HttpManager::kQueued:
      m_phase = 1;
      return false;
    case http::HttpManager::kNoSlot:
      return false;
    case http::HttpManager::kBackingOff:
      s->SetWaitTime();
      return false;
    default:
      m_result = http::kFailed;
      m_status = 404;
      return true;
  }
}

// Phase 1 once the transfer ended: true when the request is done.
bool LocalFileRequest::Received() {
  LocalServer* s = g_local_server;
  // State and status are copied into members because the HTTP request is released below, long
  // before Finish reports them.
  m_result = static_cast<int32_t>(m_http_request->GetState());
  m_status = m_http_request->status;
  if (m_result == http::kComplete && !m_out.empty()) {
    m_file.Close();
    qm::string temporary = m_file.GetPath();
    // Same folder, so a rename puts the whole file in place at once.
    bool placed = std::rename(temporary.c_str(), m_out.c_str()) == 0 || core::FileMgr::CopyFile(temporary, m_out);
    // After a rename nothing is left under this name, but after the fallback copy the temporary
    // still exists. Clearing the path then tells RemoveTemporary that there is nothing to delete.
    core::FileMgr::Delete(temporary);
    m_file.SetPath(qm::string());
    if (!placed) {
      debug::LogError("localserver", "The download \"%s\" could not be moved to \"%s\".\n", Identify().c_str(),
                      m_out.c_str());
      m_result = http::kFailed;
    }
  } else if (m_result == http::kComplete) {
    size_t length = m_http_request->content_length < 0 ? 0 : size_t(m_http_request->content_length);
    const qm::vector<unsigned char>* body = m_http_request->buffer;
    // Capped by the bytes really in the buffer: a stated length of 500 with 300 received copies
    // 300. No buffer gives an empty body.
    length = body ? std::min(length, body->size()) : 0;
    m_out.assign(length ? reinterpret_cast<const char*>(body->data()) : "", length);
  }
  s->m_http.Release(m_http_request);
  m_http_request = nullptr;
  if (m_result != http::kComplete || !m_processor) return true;
  m_phase = 2;
  s->PostProcessRequest(this);
  return false;
}

// The phases are tested in turn without an else, so one call can issue a transfer, find it ended
// and hand it over. Phase 2 ends when the pending flag is cleared.
bool LocalFileRequest::Update() {
  if (m_phase == 0 && Issue()) return true;
  if (m_phase == 1 && http::IsFinal(m_http_request->GetState()) && Received()) return true;
  return m_phase == 2 && !post_pending();
}

// With an output path the processor receives the characters of that path, not the file's contents;
// otherwise it receives the downloaded body.
void LocalFileRequest::PostProcess() {
  if (m_processor) m_processor->PostProcess(m_out.data(), static_cast<unsigned>(m_out.size()));
}

// An empty path means that no temporary file is held, so a second call, or one after Received has
// placed the file, does nothing.
void LocalFileRequest::RemoveTemporary() {
  if (m_file.GetPath().empty()) return;
  m_file.Close();
  core::FileMgr::Delete(m_file.GetPath());
  m_file.SetPath(qm::string());
}

void LocalFileRequest::Finish() {
  RemoveTemporary();
  if (m_http_request) {
    g_local_server->m_http.Release(m_http_request);
    m_http_request = nullptr;
  }
  // The processor gets its ending and is destroyed before the callback runs, so the callback must
  // not reach for it.
  if (m_processor) {
    m_processor->Complete(m_result == http::kComplete ? 3u : 4u);
    DestroyProcessor();
  }
  CallbackMap payload;
  payload["state"] = CallbackData(static_cast<double>(static_cast<uint32_t>(m_result)));
  payload["status"] = CallbackData(static_cast<double>(m_status));
  payload["server"] = CallbackData(m_server.c_str());
  payload["request"] = CallbackData(m_request.c_str());
  payload["out"] = CallbackData(m_result == http::kComplete ? m_out.c_str() : "");
  m_callback.Call(payload);
}

// Neither Complete nor the callback is called here, because the copy on the restart list will do
// both. It starts from m_out_argument since m_out may already hold a received body, which would be
// taken for a path.
void LocalFileRequest::Terminate() {
  RemoveTemporary();
  if (m_http_request) {
    g_local_server->m_http.Release(m_http_request);
    m_http_request = nullptr;
  }
  debug::LogWarning("localserver", "File request \"%s\" was terminated and will be restarted.\n", m_request.c_str());
  // The copy gets the processor and starts from the caller's arguments.
  LocalFileRequest* copy =
      mem::pool_new<LocalFileRequest>(m_server, m_request, m_out_argument, m_callback, m_processor);
  // Ownership has passed to the copy. A pointer kept here could let DestroyProcessor free the
  // processor while the copy still uses it.
  m_processor = nullptr;
  g_local_server->m_restart_list.push_back(copy);
}

}  // namespace server
