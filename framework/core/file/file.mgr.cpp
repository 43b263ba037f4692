// Search paths, file-system queries and the application's folders.
#include "framework/core/file/file.mgr.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.h"
#include "framework/core/file/zip.archive.h"
#include "framework/core/system/memory.h"

namespace core {

namespace {

// Both live to process end: worker threads may still resolve names at exit.
std::shared_mutex& SearchLock() {
  static std::shared_mutex* lock = new std::shared_mutex;
  return *lock;
}
qm::deque<FileMgr::FilePath>& SearchPaths() {
  static qm::deque<FileMgr::FilePath>* paths = new qm::deque<FileMgr::FilePath>;
  return *paths;
}

std::mutex g_current_lock;
qm::string* g_current_path = nullptr;  // set once, then only replaced under the lock

// Null tells AddSearchPath that the archive cannot be used; it then stays in the list without
// kUsable, and lookups pass over it.
std::shared_ptr<const FileMgr::ZipIndex> IndexArchive(const qm::string& path) {
  zip::Archive archive;
  if (!archive.Open(path)) return nullptr;
  qm::vector<zip::EntryInfo> entries;
  if (!archive.List(entries, path)) {
    debug::LogError("filemgr", "%s: damaged zip directory\n", path.c_str());
    return nullptr;
  }
  auto index = std::make_shared<FileMgr::ZipIndex>();
  // emplace keeps the first entry when a name occurs twice in the archive.
  for (const zip::EntryInfo& e : entries) index->entries.emplace(e.name, e.pos);
  return index;
}

qm::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home) return home;
  // No HOME (daemons, stripped environments): the account's home, else "".
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

struct CopyBuffer {
  char data[4096];
};

}  // namespace

void FileMgr::AddSearchPath(const qm::string& paths, bool atBack) {
  size_t at = 0;
  // Splits at ';' and skips blanks in front of each path, so "a; b;;c" hands on "a", "b" and "c".
  // Blanks behind a path are kept.
  while (at < paths.size()) {
    while (at < paths.size() && (paths[at] == ';' || isspace(static_cast<unsigned char>(paths[at])))) ++at;
    size_t end = paths.find(';', at);
    if (end == qm::string::npos) end = paths.size();
    qm::string text = GetResolvedPath(paths.substr(at, end - at));
    at = end;
    if (text.empty()) continue;
    {
      // This early look spares known paths the indexing below. The lock is released before the
      // disk is touched, so workers can go on resolving names meanwhile.
      std::shared_lock<std::shared_mutex> read(SearchLock());
      bool known = false;
      for (const FilePath& p : SearchPaths()) known = known || p.path == text;
      if (known) continue;
    }
    FilePath entry;
    entry.path = text;
    // The length test keeps the root folder "/" from becoming an empty path.
    if (entry.path.size() > 1) RemoveEndSlash(entry.path);
    switch (Find(entry.path)) {
      case 0:
        // A missing path is still listed as usable, so files are found there if the folder appears
        // later.
        entry.flags = kUsable;
        debug::LogWarning("filemgr", "path \"%s\" was not found!\n", entry.path.c_str());
        break;
      case 1:
        entry.flags = kZip;
        entry.archive = IndexArchive(entry.path);
        if (entry.archive) entry.flags |= kUsable;
        break;
      default:
        entry.flags = kUsable;
        break;
    }
    if (IsNetworkPath(entry.path)) entry.flags |= kNetwork;
    // The list was unlocked during the disk work, so the duplicate test is repeated under the
    // exclusive lock that also covers the insertion.
    std::unique_lock<std::shared_mutex> write(SearchLock());
    bool added = false;  // by another thread meanwhile
    for (const FilePath& p : SearchPaths()) added = added || p.path == text;
    if (added) continue;
    if (atBack) {
      SearchPaths().push_back(entry);
    } else {
      // Each path goes in front of the one before it: adding "a;b" at the front leaves b ahead of
      // a.
      SearchPaths().push_front(entry);
    }
  }
}

void FileMgr::RemoveSearchPath(const qm::string& path) {
  qm::string text = GetResolvedPath(path);
  std::unique_lock<std::shared_mutex> write(SearchLock());
  qm::deque<FilePath>& list = SearchPaths();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->path == text) {
      // Erasing invalidates the iterator, so the loop must end here.
      list.erase(it);
      return;
    }
  }
}

qm::vector<FileMgr::FilePath> FileMgr::GetSearchPaths() {
  std::shared_lock<std::shared_mutex> read(SearchLock());
  // The copies share the zip indexes through shared_ptr, so a snapshot stays valid after its path
  // is removed from the list.
  return qm::vector<FilePath>(SearchPaths().begin(), SearchPaths().end());
}

qm::string FileMgr::GetAbsolutePath(const qm::string& name, File* file) {
  if (IsNetworkPath(name)) return name;
  qm::string full = GetFullPath(name);
  // An absolute name, or one found below the current path, wins over all search paths.
  if (Find(full) != 0) return full;
  if (file) file->UnbindZipEntry();
  // Held through the whole walk, including the opening of an archive in BindZipEntry. Nothing
  // called from the loop may add or remove search paths, as waiting for the exclusive lock here
  // would never end.
  std::shared_lock<std::shared_mutex> read(SearchLock());
  for (const FilePath& p : SearchPaths()) {
    if (!(p.flags & kUsable)) continue;
    if (p.flags & kZip) {
      if (!p.archive) continue;
      auto entry = p.archive->entries.find(name);
      if (entry == p.archive->entries.end()) continue;
      // Without a File there is nothing to bind, so the caller gets a path that runs through the
      // archive's name and cannot be opened as a plain file.
      if (!file) return GetFullPath(CombinePaths(p.path, name));
      // An archive that can no longer be opened, or whose entry is not where the index says, does
      // not end the search; the next path is tried.
      if (file->BindZipEntry(p.path, entry->second)) return name;
      continue;
    }
    qm::string candidate = GetFullPath(MergePaths(p.path, name));
    if (Find(candidate) != 0) return candidate;
  }
  return name;
}

// stat on the path itself: names are compared byte-exact by the file system,
// without listing the (possibly huge) folder. Trailing separators name a
// folder (cache folders are configured with one), never a file.
int FileMgr::Find(const qm::string& path) {
  size_t end = path.find_last_not_of("/\\");
  // Nothing but separators, or an empty path: "/" is the root folder, while "" and a lone
  // backslash count as missing.
  if (end == qm::string::npos) return !path.empty() && path[0] == '/' ? 2 : 0;
  // For "data/" the last other character is at 3 and 4 < 5, so "data" is looked up and counts only
  // if it is a folder.
  bool folderOnly = end + 1 < path.size();
  struct stat st;
  if (stat(path.substr(0, end + 1).c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 2;
  return folderOnly ? 0 : 1;
}

void FileMgr::CreatePath(const qm::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    // "a/b/c.txt" makes "a" and "a/b"; the part behind the last separator is taken as a file name.
    // Results are ignored because existing folders fail too, so a real failure shows only when the
    // caller opens its file.
    if ((path[i] == '/' || path[i] == '\\') && i > 0) mkdir(path.substr(0, i).c_str(), 0700);
  }
}

uint64_t FileMgr::GetFileSize(const qm::string& path) {
  struct stat st;
  // 0 stands for an empty file as well as a missing one; Find tells them apart.
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

Date FileMgr::GetFileTime(const qm::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Date::invalid;
  return Date::FromFileTime(static_cast<uint64_t>(st.st_mtime));
}

bool FileMgr::Delete(const qm::string& path) { return unlink(path.c_str()) == 0; }

bool FileMgr::CopyFile(const qm::string& source, const qm::string& destination) {
  FILE* in = fopen(source.c_str(), "rb");
  if (!in) return false;
  AtomicFile out(destination);
  if (!out.Open()) {
    fclose(in);
    return false;
  }
  CopyBuffer* buffer = mem::pool_new<CopyBuffer>();
  bool ok = true;
  for (;;) {
    size_t n = fread(buffer->data, 1, sizeof(buffer->data), in);
    if (n > 0 && !out.Write(n, buffer->data)) ok = false;
    // fread comes back short only at the end or on an error, which ferror separates below. A
    // 5000-byte file takes blocks of 4096 and 904.
    if (!ok || n < sizeof(buffer->data)) break;
  }
  if (ferror(in)) ok = false;
  mem::pool_delete(buffer);
  fclose(in);
  if (!ok) {
    out.Discard();
    return false;
  }
  return out.Commit();
}

qm::string FileMgr::GetCurrentPath() {
  std::lock_guard<std::mutex> guard(g_current_lock);
  if (!g_current_path) {
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    qm::string folder;
    if (n > 0) folder = ExtractDir(qm::string(exe, static_cast<size_t>(n)));
    if (folder.empty() && getcwd(exe, sizeof(exe))) folder = exe;
    if (folder.empty()) folder = "/";
    g_current_path = new qm::string(folder);
  }
  // The return value is copied while the lock is held, because SetCurrentPath may replace the text
  // from another thread.
  return *g_current_path;
}

void FileMgr::SetCurrentPath(const qm::string& path) {
  std::lock_guard<std::mutex> guard(g_current_lock);
  // A path set before the first GetCurrentPath also keeps the program's own folder from ever being
  // looked up.
  if (!g_current_path) g_current_path = new qm::string;
  *g_current_path = path.empty() ? "/" : path;
}

qm::string FileMgr::GetFullPath(const qm::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return GetCurrentPath() + "/" + path;
}

qm::string FileMgr::GetAppDataFolder() { return HomeFolder() + "/Documents/"; }
qm::string FileMgr::GetTempFolder() { return HomeFolder() + "/tmp/"; }

}  // namespace core
