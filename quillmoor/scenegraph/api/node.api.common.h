#pragma once
// Small pieces the scene graph's method files share. Main thread only.
#include <cstdint>

#include "framework/core/api/context.h"

class SceneGraph;
class qmClass;

namespace sgapi {

// The running graph, or null before the component starts.
SceneGraph* Graph();
// False after setting "NAN value passed for <name>!\n" when v is not finite.
bool Finite(qmAPIContext* ctx, double v, const char* name);
// Logs that the engine handed out a value that is not a number.
void WarnIfNotFinite(double v, const char* name);
// A new node handle of class `cls` on `id`, autoreleased, as the result.
bool HandOut(qmAPIContext* ctx, unsigned cls, int32_t id);
// True for a qmScenegraphNode or any of its four subclasses.
bool IsNodeHandle(const qmClass* object);

}  // namespace sgapi
