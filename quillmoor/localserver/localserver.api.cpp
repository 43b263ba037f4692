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
  // Owned by this record and freed with it in EndPendingFile.
  qmCallback* callback = nullptr;
  // Kept after it has been resolved, because PointerRegistry::Drop takes the token and not the
  // function pointer.
  unsigned token = 0;
};

// Must run once for a PendingFile: from getFile when the server refused the download, otherwise
// from qmLocalServer_OnFileCompletion. The callback object goes before its token, since it holds
// the function pointer that the token stands for.
void EndPendingFile(PendingFile* pending) {
  mem::pool_delete(pending->callback);
  core::PointerRegistry::Drop(pending->token);
  mem::pool_delete(pending);
}

// -1.0 is the mark for "no figure" and gives an empty text, so a script can tell it from a speed
// of zero. 2048.9 is cut to 2048 bytes before formatting; -3.0, NaN and infinity are shown as 0
// bytes per second.
qm::string SpeedText(double v) {
  if (v == -1.0) return qm::string();
  // A negative or non-finite speed is no speed at all.
  uint64_t bytes = std::isfinite(v) && v > 0.0 ? static_cast<uint64_t>(v) : 0;
  return core::FormattedString::Size(bytes) + "/sec";
}

}  // namespace

// The getters from here on share one shape: QM_NEED_SERVER declares s, the server is asked for one
// value, and that value is stored in ctx, whose return value becomes the method's own.
bool qmLocalServer::getRequestCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetRequestCount());
}

// The count covers the ring and its overflow, so requests that did not fit into the ring are
// included.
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

// 0.0 has more than one meaning: the slot has no connection, the length of the reply is unknown or
// zero, or nothing has arrived yet. getConnectionStatusString tells these apart better.
bool qmLocalServer::getConnectionStatus(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  return ctx->setFloatingResult(s->GetConnectionStatus(index));
}

// The temporary string lives until the end of the return statement, so its c_str() stays valid for
// the whole setStringResult call. The other text getters here depend on the same rule.
bool qmLocalServer::getConnectionStatusString(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetConnectionString(index).c_str());
}

bool qmLocalServer::getPostProcCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetPostProcessCount());
}

// To be called on the main thread: the server reads the request being processed through a pointer
// that only stays valid because requests are destroyed on that thread. The text is "Idle" when
// there is none.
bool qmLocalServer::getPostProcStatusString(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetPostProcessString().c_str());
}

// The text is empty, not "0", while the server reports -1.0 as its speed.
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

// The path is held in a local so that it can be tested and then passed on. An empty one is raised
// as a script error, where the plain text getters would hand back an empty string.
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

// Flags go to scripts as the integers 1 and 0, here and in isPaused.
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

// Builds a new qmTileInfo for the script from the stored record. An index past the last preview
// does not fail: the server answers with a blank default record, and the script gets a tile object
// made from that.
bool qmLocalServer::getPreviewInfo(qmAPIContext* ctx, unsigned index) {
  QM_NEED_SERVER(s);
  const server::PreviewInfo& record = s->GetPreviewWindow(index);
  // Made with pool_new and not with qmAPIinstantiateClass, because the constructor needs the image
  // info and its source.
  qmTileInfo* tile = mem::pool_new<qmTileInfo>(record.info, record.source);
  return ctx->setObjectResult(tile, true);
}

// Any nonzero value pauses.
bool qmLocalServer::setPause(qmAPIContext* ctx, unsigned pause) {
  QM_NEED_SERVER(s);
  s->SetPause(pause != 0);
  return true;
}

bool qmLocalServer::isPaused(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->IsPaused() ? 1 : 0);
}

// Blocks until the loading thread has finished, since the server stops fully before it starts
// again. The clientmap is loaded by a request queued at the end of that start, so hasClientmap may
// still answer 0 just after this returns.
bool qmLocalServer::restart(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  s->Restart();
  return true;
}

// Hands a download to the server and returns without waiting for it. The record made here travels
// as the completion's handle, and ownership goes with it: if LoadFile accepts,
// qmLocalServer_OnFileCompletion frees the record, if not, this method does. A refused download
// ends without a call to the script's function, and the method returns true either way.
bool qmLocalServer::getFile(qmAPIContext* ctx, const char* server, const char* request, const char* out,
                            unsigned callback, unsigned user) {
  QM_NEED_SERVER(s);
  // Allocated from the pool because it has to outlive this call.
  PendingFile* pending = mem::pool_new<PendingFile>();
  pending->callback = mem::pool_new<qmCallback>();
  pending->token = callback;
  // The token is resolved now, so the completion only has to make the call. user is handed over
  // untouched for the script's own use.
  pending->callback->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback)), ctx, user);
  // Null strings become empty ones. Once this has returned true, the completion may already have
  // freed pending, so only the refused branch below may touch it.
  bool queued = s->LoadFile(server ? server : "", request ? request : "", out ? out : "",
                            Callback(&qmLocalServer_OnFileCompletion, handle::Handle::FromPointer(pending)), nullptr);
  // A server that took nothing will never complete the call.
  if (!queued) EndPendingFile(pending);
  return true;
}

// The other end of getFile: the handle carries the PendingFile made there, and this function owns
// it from now on.
void qmLocalServer_OnFileCompletion(handle::Handle handle, CallbackMap& data) {
  PendingFile* pending = static_cast<PendingFile*>(handle.ptr);
  if (!pending) return;
  // The call comes before the release, because the callback object and the function behind its
  // token must both still exist while the script runs.
  pending->callback->call(handle, data);
  EndPendingFile(pending);
}

// Builds the script-facing method table. A row names the method, its result kind, its argument
// names and its help text. The result kind has to agree with the setter the method uses, as
// qmReturnFloat does with setFloatingResult in getCacheHitRatio. The names in qmARGS follow the
// order of the C++ parameters after ctx, and nullptr means there are none. A new method needs a
// row here besides its declaration.
void qmLocalServer::InitializeClass() {
  QM_METHOD(qmLocalServer, getRequestCount, qmReturnInteger, nullptr,
            "Get the number of requests currently being processed.");
  QM_METHOD(qmLocalServer, getIncomingCount, qmReturnInteger, nullptr,
            "Get the number of requests currently moving to the local server.");
  QM_METHOD(qmLocalServer, getOutgoingCount, qmReturnInteger, nullptr,
            "Get the number of requests currently moving from the local server.");
  QM_METHOD(qmLocalServer, getConnectionCount, qmReturnInteger, nullptr,
            "Get the number of server connections available.");
  QM_METHOD(qmLocalServer, getConnectionStatus, qmReturnFloat, qmARGS("index"),
            "Get the percentage completed of the current request of a server connection. Use getConnectionCount() to "
            "determine range of available connection indices.");
  QM_METHOD(qmLocalServer, getConnectionStatusString, qmReturnString, qmARGS("index"),
            "Get the status text of a server connection. Use getConnectionCount() to determine range of available "
            "connection indices.");
  QM_METHOD(qmLocalServer, getPostProcCount, qmReturnInteger, nullptr,
            "Get the number of requests that are currently being post-processed.");
  QM_METHOD(qmLocalServer, getPostProcStatusString, qmReturnString, nullptr,
            "Get the status text of the request currently being post-processed.");
  QM_METHOD(qmLocalServer, getNetSpeed, qmReturnString, nullptr,
            "Get a string representing the current network speed.");
  QM_METHOD(qmLocalServer, getNetRequestSpeed, qmReturnString, nullptr,
            "Get a string representing the current network request speed.");
  QM_METHOD(qmLocalServer, getCacheHitRatio, qmReturnFloat, nullptr,
            "Get the current ratio of cache hits to total requests. -1.0 means there is no cache.");
  QM_METHOD(qmLocalServer, getCacheFolder, qmReturnString, nullptr,
            "Retrieve the location on disk of the cache. If cache is disabled, this will throw an error.");
  QM_METHOD(qmLocalServer, getServer, qmReturnString, nullptr, "Retrieve the URL of the server.");
  QM_METHOD(qmLocalServer, getProxyServerAddress, qmReturnString, nullptr, "Retrieve the address of the proxy server.");
  QM_METHOD(qmLocalServer, getProxyServerPort, qmReturnInteger, nullptr, "Retrieve the port of the proxy server.");
  QM_METHOD(qmLocalServer, hasClientmap, qmReturnInteger, nullptr,
            "Determine if the local server has a valid clientmap.");
  QM_METHOD(qmLocalServer, getImageryCount, qmReturnInteger, nullptr, "Retrieve the number of available imagery sets.");
  QM_METHOD(qmLocalServer, getAllImagery, qmReturnObject, nullptr,
            "Retrieve a list of names of all available imagery. The id of each imagery is its index in the list.");
  QM_METHOD(qmLocalServer, getActiveImagery, qmReturnObject, qmARGS("active_stack"),
            "Retrieve a list of pairs containing the id and rank of all active imagery. This list is sorted by "
            "resolution.");
  // The table carries argument names but no types, so setActiveImagery checks for itself that
  // imagery_list is an array of numbers.
  QM_METHOD(qmLocalServer, setActiveImagery, qmReturnNone, qmARGS("active_stack,imagery_list"),
            "Set the list of ids of active imagery. The order of the list determines rank.");
  QM_METHOD(qmLocalServer, setActiveImageryString, qmReturnNone, qmARGS("active_stack,imagery_list_str"),
            "Set the list of ids of active imagery. The order of the list determines rank. List should be a comma "
            "delimited string.");
  QM_METHOD(
      qmLocalServer, getVisibleImagery, qmReturnString, qmARGS("full"),
      "Retrieve a list of names for all visible imagery as a comma delimited string. Set the full flag to receive "
      "a list of everything that could be visible, not just what is.");
  QM_METHOD(
      qmLocalServer, getVisibleImageryIds, qmReturnString, qmARGS("full"),
      "Retrieve a list of ids for all visible imagery as a comma delimited string. Set the full flag to receive a "
      "list of everything that could be visible, not just what is.");
  QM_METHOD(qmLocalServer, setHighestResVisible, qmReturnNone, qmARGS("active_stack,resolution"),
            "Set the highest resolution of imagery that can be visible.");
  QM_METHOD(qmLocalServer, getImageryData, qmReturnString, qmARGS("imagery_id,column_name"),
            "Retrieve data associated with the specified imagery id.");
  QM_METHOD(qmLocalServer, getImageryColumns, qmReturnString, nullptr,
            "Retrieve a comma-delimited list of all available columns for imagery data.");
  QM_METHOD(qmLocalServer, getBulkImageryData, qmReturnString, nullptr,
            "Retrieve all data associated with imagery in a single string.");
  // The spelling of this name is what scripts call, so correcting it would break them.
  QM_METHOD(qmLocalServer, getBulkImageryDataDelimeters, qmReturnString, nullptr,
            "Retrieve the delimeters that will be used to seperate imagery data in getBulkImageryData().");
  QM_METHOD(qmLocalServer, setImageryFallback, qmReturnNone, qmARGS("active_stack,depth,resolution"),
            "Setup imagery fallback. Any tiles above 'depth' will use 'resolution' as it's highest resolution.");
  QM_METHOD(qmLocalServer, getImageryTimestamp, qmReturnString, nullptr,
            "Retrieve the timestamp of the latest imagery.");
  QM_METHOD(qmLocalServer, getStack, qmReturnObject, qmARGS("stack_str"),
            "Convert a string representing a stack to an array of imagery ids.");
  QM_METHOD(qmLocalServer, addPreviewWindow, qmReturnNone, qmARGS("widget"),
            "Add a new widget to render tile previews to.");
  QM_METHOD(qmLocalServer, getLastPreviewWindow, qmReturnInteger, nullptr,
            "Retrieve the index of the last tile preview widget to be updated.");
  QM_METHOD(qmLocalServer, getPreviewInfo, qmReturnObject, qmARGS("index"),
            "Retrieve a string describing the specified preview tile.");
  QM_METHOD(qmLocalServer, setPause, qmReturnNone, qmARGS("pause"),
            "Pause or unpause all activity in the local server.");
  QM_METHOD(qmLocalServer, isPaused, qmReturnInteger, nullptr, "Determine if the local server is paused.");
  // callback is a PointerRegistry token, not a function name. It is spent when the download ends,
  // so a script needs a new one for its next call.
  QM_METHOD(
      qmLocalServer, getFile, qmReturnNone, qmARGS("server,request,out,callback,user"),
      "Request a file to be downloaded via http and saved to 'out'. If 'out' is empty then file is as a string in "
      "the 'out' parameter.");
  // Methods listed with qmReturnNone store nothing in ctx and just return true.
  QM_METHOD(qmLocalServer, restart, qmReturnNone, nullptr,
            "Force the server to restart and load any new clientmap that has been built.");
}
