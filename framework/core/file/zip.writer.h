#pragma once
// Writes a zip archive of in-memory entries through minizip: deflated, in
// the given order, every entry dated 2000-01-01 00:00, so the same entries
// always give the same bytes. A name ending in "/" is a folder entry.
#include <string>
#include <utility>
#include <vector>

namespace zip {

typedef std::vector<std::pair<std::string, std::string>> Entries;  // (name, contents)

// False (logged) when the archive cannot be created or an entry not written;
// an archive that failed is removed.
bool WriteArchive(const std::string& path, const Entries& entries);

}  // namespace zip
