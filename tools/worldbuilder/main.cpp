// The world builder: turns the fetched earth data into the sample world's
// bundle folder.
//   qmworld --sources DIR --manifest FILE --credits FILE --out DIR [--full] [--jpeg-quality N]
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/string.util.h"
#include "tools/worldbuilder/world.builder.h"

int main(int argc, char** argv) {
  world::BuildOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--full") o.full = true;
    else if (a == "--sources" && has_value) o.sources = argv[++i];
    else if (a == "--manifest" && has_value) o.manifest = argv[++i];
    else if (a == "--credits" && has_value) o.credits = argv[++i];
    else if (a == "--out" && has_value) o.out = argv[++i];
    else if (a == "--jpeg-quality" && has_value) o.jpeg_quality = core::StringUtil::ToInt(argv[++i]);
    else {
      std::fprintf(stderr, "world: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (o.sources.empty() || o.manifest.empty() || o.credits.empty() || o.out.empty() || o.jpeg_quality < 1 ||
      o.jpeg_quality > 100) {
    std::fprintf(stderr,
                 "usage: %s --sources DIR --manifest FILE --credits FILE --out DIR [--full] [--jpeg-quality 1-100]\n",
                 argv[0]);
    return 2;
  }
  // The system's JPEG encoder reads its quality from the configuration, once.
  core::ResourceMgr config;
  config.AddGlobal("jpeg_quality", core::StringUtil::FromInt(o.jpeg_quality));
  global::rscmgr = &config;
  int status = world::BuildWorld(o);
  global::rscmgr = nullptr;
  return status;
}
