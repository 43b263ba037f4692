/*
 * Refuses bad arguments with an error text, wraps results in pooled qmVector objects, and brings
 * coordinates, step counts and precisions into range without failing the call.
 */
#include "quillmoor/client/scripting/script.args.h"

#include <cmath>
#include <cstdio>

#include "framework/core/api/builtins.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/range.h"

namespace script {

namespace {
constexpr unsigned kMaxSteps = 10000;
}

bool Refuse(qmAPIContext* ctx, const char* method, const char* argument, double value) {
  char text[160];
  // snprintf cuts a longer message to the buffer and still terminates it.
  std::snprintf(text, sizeof text, "%s: argument '%s' (%g) is not a finite number in range", method, argument, value);
  return ctx->setError(text);
}

bool SetVector(qmAPIContext* ctx, double x, double y, double z, double w) {
  return ctx->setObjectResult(mem::pool_new<qmVector>(x, y, z, w), true);
}

Vector2<double> Wrap(double longitude, double latitude) {
  // Longitude 190 becomes -170, and latitude 95 becomes -85.
  return Vector2<double>(ring<double>(-180.0, 180.0)(longitude), ring<double>(-90.0, 90.0)(latitude));
}

unsigned Steps(unsigned steps) { return steps < kMaxSteps ? steps : kMaxSteps; }

double Precision(double precision) { return std::isfinite(precision) && precision > 0 ? precision : 0.0; }

}  // namespace script
