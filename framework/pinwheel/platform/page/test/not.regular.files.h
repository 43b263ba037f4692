#pragma once
// What may stand where the resolver expects a regular file (resolv.conf,
// the hosts file), made in a folder of the test's own: a FIFO no one
// writes and a folder, and /dev/zero beside them. They go with the
// fixture. Test thread only.
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"

namespace pagetest {

class NotRegularFiles {
 public:
  NotRegularFiles() {
    const bool made = mkfifo(Fifo().c_str(), 0600) == 0 && mkdir(Folder().c_str(), 0700) == 0;
    if (!made) throw std::runtime_error("the files that are no regular ones could not be made in " + m_dir.path());
  }
  std::string Fifo() const { return m_dir / "fifo"; }
  std::string Folder() const { return m_dir / "folder"; }
  // Each of them, /dev/zero second.
  std::vector<std::string> All() const { return {Fifo(), "/dev/zero", Folder()}; }
  const filetest::TempDir& Dir() const { return m_dir; }

 private:
  filetest::TempDir m_dir;
};

}  // namespace pagetest
