#pragma once
// Checks and results the client's scriptable methods share. Main thread,
// under the API lock.
#include "framework/core/api/context.h"
#include "framework/generic/math/vector.h"

namespace script {

// Sets "<method>: argument '<name>' (<value>) is not a finite number in range"
// and answers false.
bool Refuse(qmAPIContext* ctx, const char* method, const char* argument, double value);
// A new qmVector handed back autoreleased.
bool SetVector(qmAPIContext* ctx, double x, double y, double z, double w);
// Longitude over [-180, 180), latitude over [-90, 90): wrapped, not clamped.
Vector2<double> Wrap(double longitude, double latitude);
// A ray walk of at most 10,000 steps: more could hold the main thread for
// an hour.
unsigned Steps(unsigned steps);
// A negative or non-finite precision counts as 0.
double Precision(double precision);

}  // namespace script
