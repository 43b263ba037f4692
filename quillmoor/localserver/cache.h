#pragma once
// The disk cache: the cache folder below which tiles and the index
// "cache.dat" lie.
#include "framework/core/system/containers.h"

namespace server {

class CacheLoader {
 public:
  // The cache folder; always ends with "/". Set by the server's Initialize.
  static qm::string m_cache_path;
};

}  // namespace server
