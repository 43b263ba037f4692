/*
 * Builds a zip file on disk from names and contents held in memory. Entries are written one after
 * another, and the first failure ends the loop.
 */
#include "framework/core/file/zip.writer.h"

#include <minizip/zip.h>

#include <cstdio>

#include "framework/core/debug/log.h"

namespace zip {

bool WriteArchive(const std::string& path, const Entries& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    debug::LogError("zip", "Cannot create archive %s\n", path.c_str());
    return false;
  }
  bool ok = true;
  for (const auto& e : entries) {
    zip_fileinfo info = {};
    // The month stays 0, which is January, but days count from 1 and need setting.
    info.tmz_date.tm_year = 2000;
    info.tmz_date.tm_mday = 1;
    ok = zipOpenNewFileInZip64(zf, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) == ZIP_OK;
    if (ok && !e.second.empty())
      ok = zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())) == ZIP_OK;
    if (ok) ok = zipCloseFileInZip(zf) == ZIP_OK;
    if (!ok) {
      debug::LogError("zip", "Cannot write entry %s of archive %s\n", e.first.c_str(), path.c_str());
      break;
    }
  }
  // Closing writes the central directory, so a failure here spoils the archive even when every
  // entry succeeded.
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace zip
