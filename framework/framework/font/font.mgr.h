#pragma once
// The font component: "component://framework/font", maker of the
// "framework/font.font2d://" fonts.
#include <cstdint>

#include "interfaces/resource.h"

namespace font {

class FontMgr : public IResource {
 public:
  // Makes the manager and registers it; later calls do nothing.
  static void Initialize();
  static FontMgr* Get();
  // The next font id (64-bit, from 0).
  static uint64_t NextFontId();

  IResource* CreateInstance(const qm::string& type) override;

 private:
  uint64_t m_next_id = 0;
};

}  // namespace font
