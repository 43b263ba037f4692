/*
 * Screens names before CachePath turns them into file paths.
 */
#include "quillmoor/localserver/cache/cache.h"

namespace server {

bool IsSafeCacheName(const qm::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.find("..") != qm::string::npos) return false;
  // Unsigned, so UTF-8 bytes from 0x80 up pass.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace server
