#pragma once
// The four classic projection calls, over the PROJ 9 library with a private
// context. Angles are radians; a failed inverse gives HUGE_VAL.
#include <string>
#include <vector>

namespace core {
namespace proj {

struct Projector;  // an initialised projection

void SetSearchPath(const std::vector<std::string>& folders);
Projector* InitPlus(const std::string& text);  // null when rejected
void Inverse(Projector* p, double x, double y, double* lon, double* lat);
void Free(Projector* p);
// Number of successful InitPlus calls so far (lets tests see re-use).
unsigned InitCount();

}  // namespace proj
}  // namespace core
