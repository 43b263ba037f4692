// The path text functions of the file manager.
#include "framework/core/file/file.mgr.h"

namespace core {

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The callers that rebuild a path from its components put this many leading characters back,
// because SplitPaths drops them: 1 for "/a", 2 for "//host/a".
size_t LeadingSeparators(const qm::string& path) {
  size_t n = 0;
  while (n < path.size() && IsSeparator(path[n])) ++n;
  return n;
}

size_t LastSeparator(const qm::string& path) { return path.find_last_of("/\\"); }
}  // namespace

// The two leading separators must be the same character, so "/\host" does not count.
bool FileMgr::IsNetworkPath(const qm::string& path) {
  return path.size() >= 2 && ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\'));
}

// Takes off every trailing separator, so a path made only of separators, "/" included, becomes
// empty; callers that must keep a root check the length first.
void FileMgr::RemoveEndSlash(qm::string& path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
}

// A file directly under the root gives an empty string, the same answer as a path without any
// separator.
qm::string FileMgr::ExtractDir(const qm::string& path) {
  size_t at = LastSeparator(path);
  return at == qm::string::npos ? qm::string() : path.substr(0, at);
}

qm::string FileMgr::ExtractExt(const qm::string& path, bool extensionOnly) {
  size_t dot = path.rfind('.');
  // A dot at the very end counts as no extension: "a." gives "" or, when the stem is asked for,
  // "a." unchanged.
  if (dot == qm::string::npos || dot + 1 == path.size()) return extensionOnly ? qm::string() : path;
  return extensionOnly ? path.substr(dot) : path.substr(0, dot);
}

qm::string FileMgr::InsertExt(const qm::string& path, const qm::string& extension, bool matchExtension) {
  qm::string ext = (!extension.empty() && extension[0] == '.') ? extension : "." + extension;
  size_t found = matchExtension ? path.find(ext) : path.rfind('.');
  size_t separator = LastSeparator(path);
  // Only a match behind the last separator counts: in "a.b/c" the dot is at 1 and the separator at
  // 3, so "txt" is still added and gives "a.b/c.txt".
  if (found != qm::string::npos && (separator == qm::string::npos || found > separator)) return path;
  return path + ext;
}

qm::string FileMgr::CombinePaths(const qm::string& first, const qm::string& second) {
  qm::string result = first;
  // A one-character folder name ("a") needs its separator as much as a long
  // one; only a lone separator or nothing stands as it is.
  if (result.size() >= 2 || (result.size() == 1 && !IsSeparator(result[0]))) {
    RemoveEndSlash(result);
    result += '/';
  }
  // Leading separators of `second` are dropped, so an absolute path is still placed below `first`:
  // "a/" and "/b/" give "a/b".
  result.append(second, LeadingSeparators(second), qm::string::npos);
  // The length check keeps a result of just "/" from being emptied.
  if (result.size() >= 2) RemoveEndSlash(result);
  return result;
}

void FileMgr::SplitPaths(qm::vector<qm::string>& components, const qm::string& path) {
  // Returns before the clear, so an empty path leaves `components` as the caller passed it.
  if (path.empty()) return;
  components.clear();
  qm::string text = path;
  RemoveEndSlash(text);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == qm::string::npos) end = text.size();
    // Skips the empty pieces between doubled separators, so "a//b" gives the same two components
    // as "a/b".
    if (end > start) components.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

qm::string FileMgr::BuildPath(const qm::vector<qm::string>& components) {
  qm::string result;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) result += '/';
    result += components[i];
  }
  return result;
}

// Works on the text alone and never asks the file system, so symbolic links play no part.
// "/a/./b/../c" becomes "/a/c".
qm::string FileMgr::GetResolvedPath(const qm::string& path) {
  qm::vector<qm::string> parts, kept;
  SplitPaths(parts, path);
  for (const qm::string& part : parts) {
    if (part == ".") continue;
    // A ".." with no named component left to cancel is kept, so "../../a" stays as it is.
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  return path.substr(0, LeadingSeparators(path)) + BuildPath(kept);
}

// Joins the two paths, writing an overlap once: "/x/a/b" and "a/b/c" match at i = 1, k becomes 2
// and the result is "/x/a/b/c". Without an overlap k stays 0 and everything is appended.
qm::string FileMgr::MergePaths(const qm::string& base, const qm::string& relative) {
  qm::vector<qm::string> b, r;
  SplitPaths(b, base);
  SplitPaths(r, relative);
  // k = how many leading components of `relative` repeat the end of `base`.
  size_t k = 0;
  // The check for an empty `b` is needed: the inner loop would compare nothing, `same` would stay
  // true and the first component of `relative` would be lost.
  for (size_t i = 0; i < r.size() && !b.empty(); ++i) {
    bool same = true;
    for (size_t back = 0; back <= i && back < b.size(); ++back) {
      if (r[i - back] != b[b.size() - 1 - back]) {
        same = false;
        break;
      }
    }
    if (same) {
      k = i + 1;
      break;
    }
  }
  qm::vector<qm::string> all = b;
  all.insert(all.end(), r.begin() + static_cast<std::ptrdiff_t>(k), r.end());
  return base.substr(0, LeadingSeparators(base)) + BuildPath(all);
}

}  // namespace core
