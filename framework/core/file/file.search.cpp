// Wildcard searches over folders and search paths, and unpacking archives.
#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/file/zip.archive.h"

namespace core {

bool wildcard_match(const qm::string& pattern, const qm::string& name) {
  qm::string expression;
  for (char c : pattern) {
    if (c == '*') {
      expression += ".*";
    } else if (c == '?') {
      expression += '.';
    } else {
      expression += c;
    }
  }
  regex_t re;
  if (regcomp(&re, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  bool found = regexec(&re, name.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return found;
}

namespace {
enum Kind { kOther, kFolder };

// Symbolic links to folders are neither reported nor followed, so a link
// cycle cannot make a recursive search endless.
Kind KindOf(const qm::string& full, unsigned char type, bool* isFile) {
  *isFile = false;
  if (type == DT_DIR) return kFolder;
  if (type == DT_REG) {
    *isFile = true;
    return kOther;
  }
  struct stat st;
  if (type == DT_UNKNOWN && lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFolder;
  if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kOther;
  *isFile = true;
  return kOther;
}
}  // namespace

void FileMgr::FindFiles(const qm::string& folder, const qm::string& pattern, const FoundFn& function, bool recursive) {
  qm::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  qm::vector<qm::string> files, folders;
  for (;;) {
    // Only readdir's own failure counts: looking at an entry (a broken link's
    // stat) leaves its errno behind.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) fprintf(stderr, "error reading directory %s\n", strerror(errno));
      break;
    }
    qm::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFile;
    if (KindOf(prefix + name, entry->d_type, &isFile) == kFolder) {
      folders.push_back(prefix + name);
    } else if (isFile && wildcard_match(pattern, name)) {
      files.push_back(prefix + name);
    }
  }
  closedir(dir);
  for (const qm::string& f : files) function(f);
  if (!recursive) return;
  for (const qm::string& sub : folders) FindFiles(sub, pattern, function, true);
}

void FileMgr::FindFiles(const qm::string& pattern, const FoundFn& function, bool recursive) {
  // A snapshot: the callback may change the search paths.
  for (const FilePath& p : GetSearchPaths()) {
    if ((p.flags & kUsable) && !(p.flags & kZip)) FindFiles(p.path, pattern, function, recursive);
  }
}

bool FileMgr::UnzipAll(qm::vector<qm::string>& paths, const qm::string& archive, const qm::string& folder) {
  paths.clear();
  qm::string target = folder.empty() ? CombinePaths(GetTempFolder(), "quillmoor_temp") : folder;
  qm::string source = GetAbsolutePath(archive, nullptr);
  target = GetAbsolutePath(target, nullptr);
  // Every entry is extracted through this one handle: no search path has to
  // resolve the names (a file of the same name in the program's folder would
  // hide an entry) and the archive is opened and indexed once.
  zip::Archive reader;
  if (!reader.Open(source)) return false;
  qm::vector<zip::EntryInfo> entries;
  if (!reader.List(entries, source)) {
    debug::LogError("filemgr", "%s: damaged zip directory\n", source.c_str());
    return false;
  }
  bool all = reader.Skipped() == 0;  // each skip is logged by List
  // Names the listing keeps apart can still land on one path ("a//b", "a/b").
  std::unordered_set<qm::string> written;
  for (const zip::EntryInfo& entry : entries) {
    if (entry.size == 0) continue;  // folders and empty files
    qm::string key = GetResolvedPath(CombinePaths(target, entry.name));
    if (written.count(key)) {
      debug::LogWarning("filemgr", "%s: zip entry \"%s\" would overwrite an extracted file; skipped\n",
                        source.c_str(), entry.name.c_str());
      continue;
    }
    qm::string extracted = reader.Locate(entry.pos) ? ExtractZipEntry(reader, entry.name, target) : qm::string();
    if (extracted.empty()) {
      all = false;  // logged by ExtractZipEntry; nothing claimed as extracted
      continue;
    }
    written.insert(key);
    paths.push_back(extracted);
  }
  // Afterwards the archive is no search path, even when it had been one.
  RemoveSearchPath(source);
  return all;
}

namespace {

// Makes `path` and every missing folder above it; true when it is a folder.
bool MakeFolders(const qm::string& path) {
  FileMgr::CreatePath(path + "/");
  return FileMgr::Find(path + "/") == 2;
}

}  // namespace

bool FileMgr::UnpackTree(const qm::string& archive, const qm::string& folder, qm::string& failed) {
  failed.clear();
  const qm::string target = GetAbsolutePath(folder, nullptr);
  zip::Archive reader;
  if (!reader.Open(archive)) return false;
  qm::vector<zip::EntryInfo> entries;
  if (!reader.List(entries, archive) || reader.Skipped() != 0) {
    debug::LogError("filemgr", "%s: damaged zip directory or unusable entry names\n", archive.c_str());
    return false;
  }
  for (const zip::EntryInfo& entry : entries) {
    failed = entry.name;
    if (!ZipEntryStaysInside(entry.name)) {
      debug::LogError("filemgr", "%s: zip entry \"%s\" leaves the target folder\n", archive.c_str(), entry.name.c_str());
      return false;
    }
    const qm::string path = CombinePaths(target, entry.name);
    if (entry.size == 0) {
      // An empty entry is a folder, whether its name ends in "/" or not.
      if (!MakeFolders(path.substr(0, path.find_last_not_of("/\\") + 1))) return false;
      continue;
    }
    const size_t slash = path.find_last_of("/\\");
    if (slash != qm::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    if (!reader.Locate(entry.pos) || ExtractZipEntry(reader, entry.name, target).empty()) return false;
  }
  failed.clear();
  return true;
}

}  // namespace core
