#pragma once
// Helpers of the file tests: a private temporary folder (also used as HOME),
// zip archives made by minizip's writer or by the `zip` tool, and the log.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace filetest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Lets other users reach and read what the test puts here.
  void ShareWithOthers() const;

 private:
  std::string m_path;
};

// Runs `body` in a forked child and returns its exit status (0: every
// expectation in it held; its failures print as usual). Root writes anywhere,
// so under root the child first becomes "nobody" (65534): only then does a
// read-only folder refuse it. A failed drop exits with 99. Its TMPDIR is then
// a fresh folder of its own, removed when it ends.
int RunUnprivileged(const std::function<void()>& body);
// Runs `body` in a forked child as it is (for limits such as RLIMIT_FSIZE
// that must not reach the test process); the exit status as above.
int RunInChild(const std::function<void()>& body);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Every regular file below `folder`, relative to it, sorted.
std::vector<std::string> ListFiles(const std::string& folder);

// Entries are (name, contents); a name ending in "/" is a folder entry.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// Runs Debian's zip in `folder`: `zip -q -r <archive> <what>`.
void MakeZipWithTool(const std::string& folder, const std::string& archive, const std::string& what);
// Zips `content` as the archive's one entry `name` with Python's zipfile (a
// writer independent of ours), deflated or stored; a `declared` of 0 or more
// replaces the uncompressed size the archive claims (both headers agree).
void MakePythonZip(const std::string& archive, const std::string& name, const std::string& content, bool deflate,
                   int64_t declared = -1);
// The process's peak resident size so far: what a hostile size made it allocate.
long PeakResidentKiB();

struct LogLine {
  std::string msg, src;
  int sev;
};
// Starts collecting every published log line afresh (each line once,
// however often it is called).
void CaptureLog();
std::vector<LogLine>& Logged();
bool LoggedContaining(const std::string& text);

}  // namespace filetest
