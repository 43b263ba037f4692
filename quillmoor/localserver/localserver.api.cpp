// qmLocalServer: status, control, file downloads and previews, and the
// registration of its method table. The imagery catalogue and the active
// stacks are in imagery.api.cpp.
#include "quillmoor/localserver/localserver.api.h"

#include <cmath>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "quillmoor/localserver/api.access.h"

namespace {

// A getFile call between the call and its completion: the script's callback
// and the token of its function, which ends with the call.
struct PendingFile {
  qmCallback* callback = nullptr;
  unsigned token = 0;
};

void EndPendingFile(PendingFile* pending) {
  mem::pool_delete(pending->callback);
  core::PointerRegistry::Drop(pending->token);
  mem::pool_delete(pending);
}

qm::string SpeedText(double v) {
  if (v == -1.0) return qm::string();
  // A negative or non-finite speed is no speed at all.
  uint64_t bytes = std::isfinite(v) && v > 0.0 ? static_cast<uint64_t>(v) : 0;
  return core::FormattedString::Size(bytes) + "/sec";
}

template <typename M>
void Add(M method, unsigned result, const char* name, const char* args, const char* help) {
  APIManager::registerMethod(qmLocalServer::classTag, name,
                             qmMethodInfo(method, result, name, args ? qmARGS(args) : nullptr, help));
}

}  // namespace

bool qmLocalServer::getRequestCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetRequestCount());
}

bool qmLocalServer::getIncomingCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetIncomingCount());
}

bool qmLocalServer::getOutgoingCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetOutgoingCount());
}

bool qmLocalServer::getConnectionCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetNumConnections());
}

bool qmLocalServer::getConnectionStatus(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  return ctx->setFloatingResult(s->GetConnectionStatus(index));
}

bool qmLocalServer::getConnectionStatusString(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetConnectionString(index).c_str());
}

bool qmLocalServer::getPostProcCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetPostProcessCount());
}

bool qmLocalServer::getPostProcStatusString(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetPostProcessString().c_str());
}

bool qmLocalServer::getNetSpeed(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(SpeedText(s->GetNetSpeed()).c_str());
}

bool qmLocalServer::getNetRequestSpeed(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(SpeedText(s->GetNetRequestSpeed()).c_str());
}

bool qmLocalServer::getCacheHitRatio(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setFloatingResult(s->GetCacheRatio());
}

bool qmLocalServer::getCacheFolder(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  qm::string path = s->GetCachePath();
  if (path.empty()) return ctx->setError("No cache folder has been set!");
  return ctx->setStringResult(path.c_str());
}

bool qmLocalServer::getServer(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetServer().c_str());
}

bool qmLocalServer::getProxyServerAddress(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetProxyServerAddress().c_str());
}

bool qmLocalServer::getProxyServerPort(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetProxyServerPort());
}

bool qmLocalServer::hasClientmap(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->HasClientmap() ? 1 : 0);
}

bool qmLocalServer::addPreviewWindow(qmAPIContext* ctx, qmClass*) {
  QM_NEED_SERVER(s);
  (void)s;
  return true;
}

bool qmLocalServer::getLastPreviewWindow(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetLastPreviewWindow());
}

bool qmLocalServer::getPreviewInfo(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  const server::PreviewInfo& record = s->GetPreviewWindow(index);
  qmTileInfo* tile = mem::pool_new<qmTileInfo>(record.info, record.source);
  return ctx->setObjectResult(tile, true);
}

bool qmLocalServer::setPause(qmAPIContext* ctx, unsigned pause) {
  QM_NEED_SERVER(s);
  s->SetPause(pause != 0);
  return true;
}

bool qmLocalServer::isPaused(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->IsPaused() ? 1 : 0);
}

bool qmLocalServer::restart(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  s->Restart();
  return true;
}

bool qmLocalServer::getFile(qmAPIContext* ctx, const char* server, const char* request, const char* out,
                            unsigned callback, unsigned user) {
  QM_NEED_SERVER(s);
  PendingFile* pending = mem::pool_new<PendingFile>();
  pending->callback = mem::pool_new<qmCallback>();
  pending->token = callback;
  pending->callback->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback)), ctx, user);
  bool queued = s->LoadFile(server ? server : "", request ? request : "", out ? out : "",
                            Callback(&qmLocalServer_OnFileCompletion, handle::Handle::FromPointer(pending)), nullptr);
  // A server that took nothing will never complete the call.
  if (!queued) EndPendingFile(pending);
  return true;
}

void qmLocalServer_OnFileCompletion(handle::Handle handle, CallbackMap& data) {
  PendingFile* pending = static_cast<PendingFile*>(handle.ptr);
  if (!pending) return;
  pending->callback->call(handle, data);
  EndPendingFile(pending);
}

void qmLocalServer::InitializeClass() {
  typedef qmLocalServer L;
  Add(&L::getRequestCount, qmReturnInteger, "getRequestCount", nullptr,
      "Get the number of requests currently being processed.");
  Add(&L::getIncomingCount, qmReturnInteger, "getIncomingCount", nullptr,
      "Get the number of requests currently moving to the local server.");
  Add(&L::getOutgoingCount, qmReturnInteger, "getOutgoingCount", nullptr,
      "Get the number of requests currently moving from the local server.");
  Add(&L::getConnectionCount, qmReturnInteger, "getConnectionCount", nullptr,
      "Get the number of server connections available.");
  Add(&L::getConnectionStatus, qmReturnFloat, "getConnectionStatus", "index",
      "Get the percentage completed of the current request of a server connection. Use getConnectionCount() to "
      "determine range of available connection indices.");
  Add(&L::getConnectionStatusString, qmReturnString, "getConnectionStatusString", "index",
      "Get the status text of a server connection. Use getConnectionCount() to determine range of available "
      "connection indices.");
  Add(&L::getPostProcCount, qmReturnInteger, "getPostProcCount", nullptr,
      "Get the number of requests that are currently being post-processed.");
  Add(&L::getPostProcStatusString, qmReturnString, "getPostProcStatusString", nullptr,
      "Get the status text of the request currently being post-processed.");
  Add(&L::getNetSpeed, qmReturnString, "getNetSpeed", nullptr,
      "Get a string representing the current network speed.");
  Add(&L::getNetRequestSpeed, qmReturnString, "getNetRequestSpeed", nullptr,
      "Get a string representing the current network request speed.");
  Add(&L::getCacheHitRatio, qmReturnFloat, "getCacheHitRatio", nullptr,
      "Get the current ratio of cache hits to total requests. -1.0 means there is no cache.");
  Add(&L::getCacheFolder, qmReturnString, "getCacheFolder", nullptr,
      "Retrieve the location on disk of the cache. If cache is disabled, this will throw an error.");
  Add(&L::getServer, qmReturnString, "getServer", nullptr, "Retrieve the URL of the server.");
  Add(&L::getProxyServerAddress, qmReturnString, "getProxyServerAddress", nullptr,
      "Retrieve the address of the proxy server.");
  Add(&L::getProxyServerPort, qmReturnInteger, "getProxyServerPort", nullptr, "Retrieve the port of the proxy server.");
  Add(&L::hasClientmap, qmReturnInteger, "hasClientmap", nullptr,
      "Determine if the local server has a valid clientmap.");
  Add(&L::getImageryCount, qmReturnInteger, "getImageryCount", nullptr,
      "Retrieve the number of available imagery sets.");
  Add(&L::getAllImagery, qmReturnObject, "getAllImagery", nullptr,
      "Retrieve a list of names of all available imagery. The id of each imagery is its index in the list.");
  Add(&L::getActiveImagery, qmReturnObject, "getActiveImagery", "active_stack",
      "Retrieve a list of pairs containing the id and rank of all active imagery. This list is sorted by "
      "resolution.");
  Add(&L::setActiveImagery, qmReturnNone, "setActiveImagery", "active_stack,imagery_list",
      "Set the list of ids of active imagery. The order of the list determines rank.");
  Add(&L::setActiveImageryString, qmReturnNone, "setActiveImageryString", "active_stack,imagery_list_str",
      "Set the list of ids of active imagery. The order of the list determines rank. List should be a comma "
      "delimited string.");
  Add(&L::getVisibleImagery, qmReturnString, "getVisibleImagery", "full",
      "Retrieve a list of names for all visible imagery as a comma delimited string. Set the full flag to receive "
      "a list of everything that could be visible, not just what is.");
  Add(&L::getVisibleImageryIds, qmReturnString, "getVisibleImageryIds", "full",
      "Retrieve a list of ids for all visible imagery as a comma delimited string. Set the full flag to receive a "
      "list of everything that could be visible, not just what is.");
  Add(&L::setHighestResVisible, qmReturnNone, "setHighestResVisible", "active_stack,resolution",
      "Set the highest resolution of imagery that can be visible.");
  Add(&L::getImageryData, qmReturnString, "getImageryData", "imagery_id,column_name",
      "Retrieve data associated with the specified imagery id.");
  Add(&L::getImageryColumns, qmReturnString, "getImageryColumns", nullptr,
      "Retrieve a comma-delimited list of all available columns for imagery data.");
  Add(&L::getBulkImageryData, qmReturnString, "getBulkImageryData", nullptr,
      "Retrieve all data associated with imagery in a single string.");
  Add(&L::getBulkImageryDataDelimeters, qmReturnString, "getBulkImageryDataDelimeters", nullptr,
      "Retrieve the delimeters that will be used to seperate imagery data in getBulkImageryData().");
  Add(&L::setImageryFallback, qmReturnNone, "setImageryFallback", "active_stack,depth,resolution",
      "Setup imagery fallback. Any tiles above 'depth' will use 'resolution' as it's highest resolution.");
  Add(&L::getImageryTimestamp, qmReturnString, "getImageryTimestamp", nullptr,
      "Retrieve the timestamp of the latest imagery.");
  Add(&L::getStack, qmReturnObject, "getStack", "stack_str",
      "Convert a string representing a stack to an array of imagery ids.");
  Add(&L::addPreviewWindow, qmReturnNone, "addPreviewWindow", "widget", "Add a new widget to render tile previews to.");
  Add(&L::getLastPreviewWindow, qmReturnInteger, "getLastPreviewWindow", nullptr,
      "Retrieve the index of the last tile preview widget to be updated.");
  Add(&L::getPreviewInfo, qmReturnObject, "getPreviewInfo", "index",
      "Retrieve a string describing the specified preview tile.");
  Add(&L::setPause, qmReturnNone, "setPause", "pause", "Pause or unpause all activity in the local server.");
  Add(&L::isPaused, qmReturnInteger, "isPaused", nullptr, "Determine if the local server is paused.");
  Add(&L::getFile, qmReturnNone, "getFile", "server,request,out,callback,user",
      "Request a file to be downloaded via http and saved to 'out'. If 'out' is empty then file is as a string in "
      "the 'out' parameter.");
  Add(&L::restart, qmReturnNone, "restart", nullptr,
      "Force the server to restart and load any new clientmap that has been built.");
}
