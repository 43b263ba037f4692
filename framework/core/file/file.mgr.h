#pragma once
// Path services shared by every component: the process-wide list of search
// paths (folders, zip archives, network paths) through which relative names
// are resolved, path text functions, file-system queries, the application's
// folders, zip extraction and wildcard searches.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "framework/core/file/zip.archive.h"
#include "framework/core/system/date.h"
#include "framework/generic/containers.h"

namespace core {

class File;

// "*" any text, "?" one character, everything else as in a POSIX extended
// regular expression; found anywhere in the name (not anchored).
bool wildcard_match(const qm::string& pattern, const qm::string& name);

class FileMgr {
 public:
  enum Flags { kUsable = 1, kZip = 2, kNetwork = 4 };

  // The names inside a zip search path and where each entry lies, read once
  // when it is added. Readers open their own handle on the archive and go
  // straight to the entry (see File::BindZipEntry).
  struct ZipIndex {
    std::map<qm::string, zip::EntryPos> entries;
  };

  struct FilePath {
    qm::string path;
    std::shared_ptr<const ZipIndex> archive;
    unsigned flags = 0;
  };

  // Search paths. The list is guarded by a reader/writer lock: workers resolve
  // names while the main thread changes it.
  static void AddSearchPath(const qm::string& paths, bool atBack);
  static void RemoveSearchPath(const qm::string& path);
  static qm::vector<FilePath> GetSearchPaths();  // a snapshot, front first
  static qm::string GetAbsolutePath(const qm::string& name, File* file);

  // 0 missing, 1 file, 2 folder. Paths are used unchanged; a folder may be
  // named with or without a trailing separator.
  static int Find(const qm::string& path);
  static void CreatePath(const qm::string& path);
  static uint64_t GetFileSize(const qm::string& path);
  static Date GetFileTime(const qm::string& path);
  static bool Delete(const qm::string& path);
  // Copies through a temporary name beside the destination; false, with the
  // destination untouched, when anything fails.
  static bool CopyFile(const qm::string& source, const qm::string& destination);

  // The folder of the application bundle: by default the running program's
  // folder; never empty.
  static qm::string GetCurrentPath();
  static void SetCurrentPath(const qm::string& path);
  static qm::string GetFullPath(const qm::string& path);
  static qm::string GetAppDataFolder();  // home + "/Documents/"
  static qm::string GetTempFolder();     // home + "/tmp/"

  // Path text; "/" and "\" both separate.
  static bool IsNetworkPath(const qm::string& path);
  static void RemoveEndSlash(qm::string& path);
  static qm::string ExtractDir(const qm::string& path);
  static qm::string ExtractExt(const qm::string& path, bool extensionOnly);
  static qm::string InsertExt(const qm::string& path, const qm::string& extension, bool matchExtension = false);
  static qm::string CombinePaths(const qm::string& first, const qm::string& second);
  static void SplitPaths(qm::vector<qm::string>& components, const qm::string& path);
  static qm::string BuildPath(const qm::vector<qm::string>& components);
  static qm::string GetResolvedPath(const qm::string& path);
  static qm::string MergePaths(const qm::string& base, const qm::string& relative);

  typedef std::function<void(const qm::string&)> FoundFn;
  static void FindFiles(const qm::string& folder, const qm::string& pattern, const FoundFn& function, bool recursive);
  static void FindFiles(const qm::string& pattern, const FoundFn& function, bool recursive);

  // Extracts every non-empty entry of `archive` below `folder` (default: the
  // temporary folder's "quillmoor_temp"); `paths` lists the files extracted.
  // False when the archive cannot be read or any entry was not extracted.
  static bool UnzipAll(qm::vector<qm::string>& paths, const qm::string& archive, const qm::string& folder);
  // Extracts the whole tree of `archive` below `folder`: a file entry with
  // its folders, and every entry of size 0 as a folder (with or without a
  // trailing "/"). Stops at the first entry that cannot be made and returns
  // false with `failed` naming it ("" when the archive itself could not be
  // read, or had entries its listing skipped).
  static bool UnpackTree(const qm::string& archive, const qm::string& folder, qm::string& failed);
};

}  // namespace core
