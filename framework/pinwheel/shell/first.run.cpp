/*
 * Runs a chain of steps, each returning at the first failure with its own message: look for the
 * marker, check the archive, make the folder, unpack, write the marker. The marker's existence
 * alone decides whether the work is skipped; its content is not read here.
 */
#include "framework/pinwheel/shell/first.run.h"

#include <sys/stat.h>

#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/pinwheel/platform.h"

namespace shell {

namespace {
const char kMarker[] = "Foo! Bar! Baz!\n";
}

bool UnpackDataFilesIfNeeded(const std::string& bundle, const std::string& home, bool force, std::string& error) {
  const std::string target = home + "/Documents/";
  const std::string marker = target + "initialized.bin";
  struct stat st;
  if (!force && stat(marker.c_str(), &st) == 0) return true;
  const std::string archive = bundle + "/init_app_data.zip";
  if (stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot open the first-run archive " + archive;
    return false;
  }
  if (iphoneMakeDirectory(target.c_str()) != 0) {
    error = "cannot make the folder " + target + " for the first-run archive " + archive;
    return false;
  }
  qm::string failed;
  if (!core::FileMgr::UnpackTree(archive.c_str(), target.c_str(), failed)) {
    // An empty name means the unpack failed without blaming an entry, so the archive as a whole is
    // reported.
    error = failed.empty() ? "cannot read the first-run archive " + archive
                           : "cannot unpack the entry \"" + std::string(failed.c_str()) + "\" of the first-run archive " +
                                 archive + " into " + target;
    return false;
  }
  // Last: an interrupted unpack is repeated whole at the next start.
  core::AtomicFile out(marker.c_str());
  // The size leaves out the terminating zero: 15 bytes of text are written.
  if (!out.Open() || !out.Write(sizeof kMarker - 1, kMarker) || !out.Commit()) {
    error = "cannot write the marker " + marker + " after unpacking " + archive;
    return false;
  }
  return true;
}

}  // namespace shell
