#pragma once
// The process-wide table behind qmPointerToken: 32-bit tokens for pointers
// that cross the C interface as "u" arguments, so no pointer is truncated.
namespace core {
namespace PointerRegistry {

unsigned Register(const void* pointer);  // 0 for null
void* Resolve(unsigned token);           // null for 0 or an unknown token
void Drop(unsigned token);               // when the subscription that held it ends
unsigned Count();

}  // namespace PointerRegistry
}  // namespace core
