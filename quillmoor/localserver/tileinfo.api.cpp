// qmTileInfo, and the registration of the server's two scriptable classes.
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.api.h"

unsigned qmTileInfo::classTag = 0;
unsigned qmLocalServer::classTag = 0;

namespace {

const char* const kSourceNames[] = {"None", "Compositor", "Network", "Cache", "Pack"};

qmClass* qmTileInfo_alloc() { return mem::pool_new<qmTileInfo>(ImageInfo(), server::Source::None); }
qmClass* qmLocalServer_alloc() { return mem::pool_new<qmLocalServer>(); }

template <typename M>
void Add(M method, unsigned result, const char* name, const char* help) {
  APIManager::registerMethod(qmTileInfo::classTag, name, qmMethodInfo(method, result, name, nullptr, help));
}

}  // namespace

qmTileInfo::qmTileInfo(const ImageInfo& tile, server::Source from) : qmClass(classTag), info(tile), source(from) {
  // The class is registered only once the server exists; a script object
  // made without one still gets its (stackless) path.
  qm::string stack = global::local_server ? global::local_server->GetClientmap().GetStackString(info.stack) : "";
  path = base::Node::compute_path(stack.c_str(), info.format, info.uid, info.depth) + ".eif";
}

bool qmTileInfo::getUid(qmAPIContext* ctx) { return ctx->setFloatingResult(static_cast<double>(info.uid)); }

bool qmTileInfo::getDepth(qmAPIContext* ctx) { return ctx->setIntegerResult(info.depth); }

bool qmTileInfo::getSource(qmAPIContext* ctx) {
  unsigned s = static_cast<unsigned>(source);
  return ctx->setStringResult(kSourceNames[s < 5 ? s : 0]);
}

bool qmTileInfo::getDataFormat(qmAPIContext* ctx) { return ctx->setStringResult(base::Eif::GetFormatString(info.format)); }

bool qmTileInfo::isComplete(qmAPIContext* ctx) { return ctx->setIntegerResult(info.incomplete ? 0 : 1); }

bool qmTileInfo::getPath(qmAPIContext* ctx) { return ctx->setStringResult(path.c_str()); }

bool qmTileInfo::isTerrain(qmAPIContext* ctx) { return ctx->setIntegerResult(info.format == base::Eif::kTerrain ? 1 : 0); }

void qmTileInfo::InitializeClass() {
  Add(&qmTileInfo::getUid, qmReturnFloat, "getUid", "Get the unique ID of the tile.");
  Add(&qmTileInfo::getDepth, qmReturnInteger, "getDepth", "Get the tree depth of the tile.");
  Add(&qmTileInfo::getSource, qmReturnString, "getSource", "Get the type of source the tile data came from.");
  Add(&qmTileInfo::getDataFormat, qmReturnString, "getDataFormat", "Get the data format the tile data came from.");
  Add(&qmTileInfo::isComplete, qmReturnInteger, "isComplete",
      "Determine if the tile was composited from complete data or not.");
  Add(&qmTileInfo::getPath, qmReturnString, "getPath", "Get the file path of the tile.");
  Add(&qmTileInfo::isTerrain, qmReturnInteger, "isTerrain", "Determine if a tile is terrain data or imagery data.");
}

void localserver_api_init() {
  // Registering twice would give the classes second ids and tables.
  if (qmTileInfo::classTag != 0) return;
  qmTileInfo::classTag = APIManager::registerClass("qmTileInfo", &qmTileInfo_alloc);
  qmTileInfo::InitializeClass();
  qmLocalServer::classTag = APIManager::registerClass("qmLocalServer", &qmLocalServer_alloc);
  qmLocalServer::InitializeClass();
}
