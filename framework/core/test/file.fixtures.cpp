/*
 * Gives the file tests their surroundings: throwaway folders, forked children whose exit status
 * carries the test result, archives from several writers, and the published log. File-scope
 * variables carry results out of callbacks, so listing files and collecting the log are meant for
 * one thread at a time. Collected log lines pile up until the next CaptureLog, so a test calls
 * that before the action it wants to observe. Most helpers that prepare data throw or fail an
 * assertion when a needed tool is missing.
 */
#include "framework/core/test/file.fixtures.h"

#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "framework/core/file/zip.writer.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/test/test.peer.h"

namespace filetest {

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/qmfileXXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  m_path = pattern;
}

TempDir::~TempDir() {
  // Undo a test's read-only folders before removing everything.
  nftw(m_path.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
    // Removing an entry needs write permission on its folder. FTW_DNR marks a folder that could
    // not even be read.
    if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
    return 0;
  }, 16, FTW_PHYS);
  // FTW_DEPTH reports a folder after its contents, since remove takes only empty folders. FTW_PHYS
  // removes links themselves and leaves their targets alone.
  nftw(m_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// mkdtemp makes the folder 0700; 0755 lets others enter and list it, but not write.
void TempDir::ShareWithOthers() const { chmod(m_path.c_str(), 0755); }

namespace {

// Returns -1 when the child cannot be prepared, started or awaited. The folder made for the child
// belongs to the parent, which removes it on return, after the wait.
int RunForked(bool unprivileged, const std::function<void()>& body) {
  const uid_t nobody = 65534;
  const bool drop = unprivileged && geteuid() == 0;
  // The child's own temporary folder, its TMPDIR: the caller's TMPDIR may be
  // a folder only root can write.
  std::unique_ptr<TempDir> tmp;
  if (drop) {
    tmp = std::make_unique<TempDir>();
    if (chown(tmp->path().c_str(), nobody, nobody) != 0) return -1;
  }
  // Output still buffered at the fork would be copied into the child and printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (drop) {
      // The order matters: once setuid has given up root, the groups could no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 || geteuid() == 0) _exit(99);
      prctl(PR_SET_DUMPABLE, 1);  // keeps /proc/self readable for the sanitizers
      setenv("TMPDIR", tmp->path().c_str(), 1);
    }
    body();
    fflush(nullptr);
    // _exit skips the destructors and exit handlers copied from the parent, hence the flush by
    // hand. A failure recorded before the fork is inherited and also gives 1.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal gives 128 plus its number, as in a shell: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunUnprivileged(const std::function<void()>& body) { return RunForked(true, body); }

int RunInChild(const std::function<void()>& body) { return RunForked(false, body); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A missing file reads as an empty string; use Exists to tell the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

namespace {
std::vector<std::string>* g_listing;
size_t g_prefix;
}  // namespace

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  g_listing = &files;
  // Length of the folder plus its separator: for "/tmp/a" it is 7, which turns "/tmp/a/sub/x" into
  // "sub/x". The folder must therefore come without a trailing slash.
  g_prefix = folder.size() + 1;
  nftw(folder.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
    if (type == FTW_F) g_listing->push_back(std::string(p).substr(g_prefix));
    return 0;
  }, 16, FTW_PHYS);
  std::sort(files.begin(), files.end());
  return files;
}

void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  if (!zip::WriteArchive(path, entries)) throw std::runtime_error("cannot write zip " + path);
}

void MakeZipWithTool(const std::string& folder, const std::string& archive, const std::string& what) {
  const std::string zip = test::RequirePeer("zip");
  if (zip.empty()) throw std::runtime_error("zip tool missing");
  // The archive path must be absolute, because cd changes what a relative one means. `what` stays
  // unquoted, so it may hold several names or a pattern.
  std::string cmd = "cd '" + folder + "' && " + zip + " -q -r '" + archive + "' " + what;
  if (system(cmd.c_str()) != 0) throw std::runtime_error("zip failed: " + cmd);
}

// The declared size is rewritten in the local header (offset 22) and in the
// central directory entry (offset 24), which must agree.
void MakePythonZip(const std::string& archive, const std::string& name, const std::string& content, bool deflate,
                   int64_t declared) {
  const std::string python = test::RequirePython();
  // Returns from this helper only; the calling test carries on with the failure recorded.
  ASSERT_FALSE(python.empty());
  filetest::WriteFile(archive + ".in", content);
  const std::string script =
      "import struct, sys, zipfile\n"
      "out, name, src, method, size = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])\n"
      "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED) as z:\n"
      "    z.write(src, name)\n"
      "if size >= 0:\n"
      "    b = bytearray(open(out, 'rb').read())\n"
      "    central = b.index(b'PK\\x01\\x02')\n"
      "    struct.pack_into('<I', b, 22, size)\n"
      "    struct.pack_into('<I', b, central + 24, size)\n"
      "    open(out, 'wb').write(b)\n";
  filetest::WriteFile(archive + ".py", script);
  const std::string command = python + " '" + archive + ".py' '" + archive + "' '" + name + "' '" + archive +
                              ".in' " + (deflate ? "deflate" : "store") + " " + std::to_string(declared);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

long PeakResidentKiB() {
  struct rusage usage;
  // Linux reports this in KiB. The peak does not fall again, so compare values taken before and
  // after an action.
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

namespace {
std::vector<LogLine> g_lines;
void Collect(handle::Handle, CallbackMap& payload) {
  g_lines.push_back(LogLine{payload["msg"].text(), payload["src"].text(), static_cast<int>(payload["sev"].number())});
}
}  // namespace

void CaptureLog() {
  g_lines.clear();
  // Once a process: events keep their handlers to its end, and a second
  // subscription would collect every line twice in the cases after.
  static bool subscribed = false;
  if (!subscribed) global::event_mgr->Subscribe("Debug.Log", Callback(&Collect, handle::Handle()), 0);
  subscribed = true;
}

// The live list, not a copy: a line logged later may move its elements.
std::vector<LogLine>& Logged() { return g_lines; }

bool LoggedContaining(const std::string& text) {
  for (const LogLine& l : g_lines) {
    if (l.msg.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace filetest
