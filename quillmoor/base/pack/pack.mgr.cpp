/*
 * Keeps the list of pack readers and fills it from one folder, or from the search paths when none
 * is named. Initialize passes what it finds to LoadPack, which looks for a reader with the same
 * absolute path and opens that one or a new one. A reader joins the list only once it has opened
 * and leaves it when a reopening fails, and the manager owns what is listed.
 */
#include "quillmoor/base/pack/pack.mgr.h"

#include <algorithm>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/system/memory.h"

namespace pack {

PackMgr g_pack_mgr;

namespace {
const char kChannel[] = "packmgr";
const char kExtension[] = ".qmp";

// Stored and searched paths both take this form, so FindPack can compare plain strings.
qm::string AbsolutePackPath(const qm::string& path) {
  core::File file;
  file.SetPath(path);
  qm::string absolute = file.GetAbsolutePath();
  std::replace(absolute.begin(), absolute.end(), '\\', '/');
  return absolute;
}
}  // namespace

PackMgr::~PackMgr() {
  for (PackReader*& r : m_readers) mem::_do_free(r);
  m_readers.clear();
}

void PackMgr::Initialize(const qm::string& folder) {
  qm::string pattern = qm::string("*") + kExtension;
  auto load = [this](const qm::string& file) { LoadPack(file, false); };
  if (!folder.empty()) {
    m_folder = AbsolutePackPath(folder);
    core::FileMgr::RemoveEndSlash(m_folder);
    m_folder += "/";
    debug::LogInfo(kChannel, "Searching \"%s\" for packs...\n", m_folder.c_str());
    core::FileMgr::FindFiles(m_folder, pattern, load, false);
  } else {
    debug::LogInfo(kChannel, "Searching base paths for packs...\n");
    core::FileMgr::FindFiles(pattern, load, false);
  }
}

// Adds no extension, unlike LoadPack, so the path must carry its own.
PackReader* PackMgr::FindPack(const qm::string& path) const {
  qm::string absolute = AbsolutePackPath(path);
  for (PackReader* r : m_readers)
    if (r->GetPackFilePath() == absolute) return r;
  return nullptr;
}

PackReader* PackMgr::LoadPack(const qm::string& path, bool always_new) {
  qm::string named = core::FileMgr::InsertExt(path, kExtension);
  PackReader* reader = always_new ? nullptr : FindPack(named);
  bool reused = reader != nullptr;
  if (!reader) reader = mem::make<PackReader>();
  qm::string absolute = AbsolutePackPath(named);
  if (reader->Open(absolute)) {
    debug::LogInfo(kChannel, "Loaded pack file: \"%s\"\n", absolute.c_str());
    // A reused reader is in the list already; a second entry would be
    // destroyed twice.
    if (!reused) m_readers.push_back(reader);
    return reader;
  }
  debug::LogError(kChannel, "Failed to load pack file: \"%s\"!\n", absolute.c_str());
  // A reused reader must leave the list before it is freed, or the destructor would free it again.
  // Pointers to it handed out earlier end here.
  if (reused) m_readers.erase(std::remove(m_readers.begin(), m_readers.end(), reader), m_readers.end());
  mem::_do_free(reader);
  return nullptr;
}

}  // namespace pack
