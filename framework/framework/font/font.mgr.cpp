/*
 * Keeps the single font manager, which makes Font2D objects on request and hands out their ids.
 */
#include "framework/framework/font/font.mgr.h"

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/font/font2d.h"

namespace font {

namespace {
FontMgr* _fontmgr = nullptr;
uint64_t g_unregistered_ids = 0;  // fonts made without the component
}  // namespace

// The pointer is set before registration, and the test above it makes repeated calls harmless to
// the id count.
void FontMgr::Initialize() {
  if (_fontmgr) return;
  _fontmgr = mem::make<FontMgr>();
  if (global::rscmgr) global::rscmgr->Add("component://framework/font", _fontmgr);
}

FontMgr* FontMgr::Get() { return _fontmgr; }

uint64_t FontMgr::NextFontId() { return _fontmgr ? _fontmgr->m_next_id++ : g_unregistered_ids++; }

// Any type other than "font2d" yields null.
IResource* FontMgr::CreateInstance(const qm::string& type) {
  return type == "font2d" ? mem::make<Font2D>() : nullptr;
}

}  // namespace font
