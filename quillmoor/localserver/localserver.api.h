#pragma once
// The local tile server's scripting face: qmLocalServer (counters, status
// texts, pause and restart, file downloads, the imagery catalogue and the
// four active stacks, previews) and qmTileInfo (one tile's description).
// Both act on global::local_server.
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "interfaces/localserver.h"

class qmTileInfo : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmTileInfo(const ImageInfo& info, server::Source source);

  bool getUid(qmAPIContext* ctx);
  bool getDepth(qmAPIContext* ctx);
  bool getSource(qmAPIContext* ctx);
  bool getDataFormat(qmAPIContext* ctx);
  bool isComplete(qmAPIContext* ctx);
  bool getPath(qmAPIContext* ctx);
  bool isTerrain(qmAPIContext* ctx);

  ImageInfo info;
  server::Source source;
  qm::string path;  // fixed at construction
};

class qmLocalServer : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmLocalServer() : qmClass(classTag) {}

  bool getRequestCount(qmAPIContext* ctx);
  bool getIncomingCount(qmAPIContext* ctx);
  bool getOutgoingCount(qmAPIContext* ctx);
  bool getConnectionCount(qmAPIContext* ctx);
  bool getConnectionStatus(qmAPIContext* ctx, unsigned index);
  bool getConnectionStatusString(qmAPIContext* ctx, unsigned index);
  bool getPostProcCount(qmAPIContext* ctx);
  bool getPostProcStatusString(qmAPIContext* ctx);
  bool getNetSpeed(qmAPIContext* ctx);
  bool getNetRequestSpeed(qmAPIContext* ctx);
  bool getCacheHitRatio(qmAPIContext* ctx);
  bool getCacheFolder(qmAPIContext* ctx);
  bool getServer(qmAPIContext* ctx);
  bool getProxyServerAddress(qmAPIContext* ctx);
  bool getProxyServerPort(qmAPIContext* ctx);
  bool hasClientmap(qmAPIContext* ctx);
  bool getImageryCount(qmAPIContext* ctx);
  bool getAllImagery(qmAPIContext* ctx);
  bool getActiveImagery(qmAPIContext* ctx, unsigned active_stack);
  bool setActiveImagery(qmAPIContext* ctx, unsigned active_stack, qmClass* imagery_list);
  bool setActiveImageryString(qmAPIContext* ctx, unsigned active_stack, const char* imagery_list_str);
  bool getVisibleImagery(qmAPIContext* ctx, unsigned full);
  bool getVisibleImageryIds(qmAPIContext* ctx, unsigned full);
  bool setHighestResVisible(qmAPIContext* ctx, unsigned active_stack, double resolution);
  bool getImageryData(qmAPIContext* ctx, unsigned imagery_id, const char* column_name);
  bool getImageryColumns(qmAPIContext* ctx);
  bool getBulkImageryData(qmAPIContext* ctx);
  bool getBulkImageryDataDelimeters(qmAPIContext* ctx);
  bool setImageryFallback(qmAPIContext* ctx, unsigned active_stack, unsigned depth, double resolution);
  bool getImageryTimestamp(qmAPIContext* ctx);
  bool getStack(qmAPIContext* ctx, const char* stack_str);
  bool addPreviewWindow(qmAPIContext* ctx, qmClass* widget);
  bool getLastPreviewWindow(qmAPIContext* ctx);
  bool getPreviewInfo(qmAPIContext* ctx, unsigned index);
  bool setPause(qmAPIContext* ctx, unsigned pause);
  bool isPaused(qmAPIContext* ctx);
  bool getFile(qmAPIContext* ctx, const char* server, const char* request, const char* out, unsigned callback,
               unsigned user);
  bool restart(qmAPIContext* ctx);
};

// Runs the script function of a getFile call with the download's report,
// then ends the call's callback object and its function token.
void qmLocalServer_OnFileCompletion(handle::Handle handle, CallbackMap& data);

// Registers qmTileInfo and then qmLocalServer with their methods; the first
// call only (the server component's start runs it).
void localserver_api_init();
