// qmTileInfo, and the registration of the server's two scriptable classes.
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.api.h"

// Lets scripts read the facts about one server tile, and registers the two classes scripts can
// create. A qmTileInfo takes its ImageInfo and source when built and works out the file path once,
// so its getters only convert stored values into results on the API context. The class tags start
// at 0, and localserver_api_init uses that zero to tell whether it has already run.
unsigned qmTileInfo::classTag = 0;
unsigned qmLocalServer::classTag = 0;

namespace {

// The order must follow the numeric values of server::Source, because getSource uses the value as
// an index.
const char* const kSourceNames[] = {"None", "Compositor", "Network", "Cache", "Pack"};

// A script-made object has no tile behind it, so it starts from a default ImageInfo and
// Source::None.
qmClass* qmTileInfo_alloc() { return mem::pool_new<qmTileInfo>(ImageInfo(), server::Source::None); }
qmClass* qmLocalServer_alloc() { return mem::pool_new<qmLocalServer>(); }

}  // namespace

qmTileInfo::qmTileInfo(const ImageInfo& tile, server::Source from) : qmClass(classTag), info(tile), source(from) {
  // The class is registered only once the server exists; a script object
  // made without one still gets its (stackless) path.
  qm::string stack = global::local_server ? global::local_server->GetClientmap().GetStackString(info.stack) : "";
  // Built once here, so getPath can return a pointer into a member that lives as long as the
  // object.
  path = base::Node::compute_path(stack.c_str(), info.format, info.uid, info.depth) + ".eif";
}

bool qmTileInfo::getUid(qmAPIContext* ctx) { return ctx->setFloatingResult(static_cast<double>(info.uid)); }

bool qmTileInfo::getDepth(qmAPIContext* ctx) { return ctx->setIntegerResult(info.depth); }

bool qmTileInfo::getSource(qmAPIContext* ctx) {
  unsigned s = static_cast<unsigned>(source);
  // A value outside 0 to 4 falls back to index 0: a source of 7 reads "None" rather than running
  // past the table. The 5 must grow with the table.
  return ctx->setStringResult(kSourceNames[s < 5 ? s : 0]);
}

bool qmTileInfo::getDataFormat(qmAPIContext* ctx) {
  return ctx->setStringResult(base::Eif::GetFormatString(info.format));
}

// The stored flag has the opposite sense, so it is inverted here.
bool qmTileInfo::isComplete(qmAPIContext* ctx) { return ctx->setIntegerResult(info.incomplete ? 0 : 1); }

bool qmTileInfo::getPath(qmAPIContext* ctx) { return ctx->setStringResult(path.c_str()); }

bool qmTileInfo::isTerrain(qmAPIContext* ctx) {
  return ctx->setIntegerResult(info.format == base::Eif::kTerrain ? 1 : 0);
}

// The return kind listed for each method has to match the result setter its body calls, such as
// qmReturnFloat with setFloatingResult.
void qmTileInfo::InitializeClass() {
  QM_METHOD(qmTileInfo, getUid, qmReturnFloat, nullptr, "Get the unique ID of the tile.");
  QM_METHOD(qmTileInfo, getDepth, qmReturnInteger, nullptr, "Get the tree depth of the tile.");
  QM_METHOD(qmTileInfo, getSource, qmReturnString, nullptr, "Get the type of source the tile data came from.");
  QM_METHOD(qmTileInfo, getDataFormat, qmReturnString, nullptr, "Get the data format the tile data came from.");
  QM_METHOD(qmTileInfo, isComplete, qmReturnInteger, nullptr,
            "Determine if the tile was composited from complete data or not.");
  QM_METHOD(qmTileInfo, getPath, qmReturnString, nullptr, "Get the file path of the tile.");
  QM_METHOD(qmTileInfo, isTerrain, qmReturnInteger, nullptr, "Determine if a tile is terrain data or imagery data.");
}

void localserver_api_init() {
  // Registering twice would give the classes second ids and tables.
  if (qmTileInfo::classTag != 0) return;
  qmRegisterClass<qmTileInfo>("qmTileInfo", &qmTileInfo_alloc);
  qmRegisterClass<qmLocalServer>("qmLocalServer", &qmLocalServer_alloc);
}
