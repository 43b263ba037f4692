#include "framework/framework/test/null.gl.h"

#include "framework/core/system/memory.h"

namespace test {

ITextureObject* NullTextureMgr::CreateTextureObject() {
  NullTexture* t = mem::make<NullTexture>();  // resources die through Release
  made.push_back(t);
  return t;
}

}  // namespace test
