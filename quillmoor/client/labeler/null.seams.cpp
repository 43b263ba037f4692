/*
 * Hands out a new do-nothing layer manager on each call.
 */
#include "quillmoor/client/labeler/null.seams.h"

namespace client {
ILayerMgr* CreateLayerMgr() { return new NullLayerMgr(); }
}  // namespace client
