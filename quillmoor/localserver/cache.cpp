/*
 * Provides the one definition of the static cache folder path.
 */
#include "quillmoor/localserver/cache.h"

namespace server {

qm::string CacheLoader::m_cache_path;

}  // namespace server
