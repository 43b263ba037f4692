#pragma once
// The name of every input primitive, indexed 0 to 181; the spellings are part
// of the scripting interface ("keyboard_aposthrope" included).
#include "interfaces/framework/input.h"

extern const char* const InputPrimitiveStringNames[kInputPrimitiveCount];
