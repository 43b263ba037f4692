#pragma once
// Writes "cache.dat" by overwriting a spare file beside it and exchanging the
// two names in one step: the index in place is always a whole one, and after
// the exchange the spare holds the older index, whose blocks the next save
// overwrites. A fresh file renamed over the old one would cost an inode, new
// blocks and the old file's release on every save; a sync per save would
// cost more than all of that. Only the writer thread of the index uses one.
//
// A kill of the process never leaves a torn index (the page cache outlives
// the process). After a crash of the machine the saves written this way may
// not have reached the disk: the index read at the next start can then be an
// older one, or hold bytes of two saves; the loader refuses an inconsistent
// index (the start-up walk then indexes the files found) and drops records
// unlike their files. The index written at shutdown is synced.
#include <sys/types.h>

#include "framework/generic/containers.h"

namespace server {

class IndexSpare {
 public:
  IndexSpare() = default;
  ~IndexSpare() { Remove(); }
  IndexSpare(const IndexSpare&) = delete;
  IndexSpare& operator=(const IndexSpare&) = delete;

  // `bytes` as the new content of `target`. False, logged, when it could
  // not be written; `target` then stays as it was.
  bool Write(const qm::string& target, const qm::string& bytes);
  // Removes the spare file, if any (the writer stops).
  void Remove();

 private:
  // Opens the spare for writing: the older index it holds, or a new file. A
  // spare that is no plain file of its own is removed and made anew.
  // `size`: the bytes it holds now.
  int OpenSpare(off_t& size);

  qm::string m_target;
  qm::string m_spare;
};

// For the start-up walk of a writable cache, once the index writer of this
// process has stopped (and removed its own spare): removes `path` when it is
// an index's spare ("<index>.spare.part-<pid>-<n>") whose writer has ended,
// or was an earlier process with this process's id. Unlike other temporary
// files, a spare goes whatever its age: a live writer that finds its spare
// gone makes a new one at its next save. True when removed.
bool RemoveLeftoverSpare(const qm::string& path);

}  // namespace server
