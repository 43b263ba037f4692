#pragma once
// Where an address's fragment leads on a laid-out page, as browsers find
// it: the first element whose `id` is the fragment, else the first `<a>`
// whose `name` is; tried with the fragment as written, then percent-decoded
// ("%3Cinit%3E" finds id "<init>"). An empty fragment, or "top" in any
// case that names nothing, leads to the page's top. The page's thread; the
// tree is only read.
#include <litehtml/litehtml.h>

#include <string>

#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace page {

// kFound with the top of the element's border box (document pixels, at
// least 0) in `top`; kMissing when nothing on the page is named so, or
// what is named is not laid out (display: none).
Fragment FindFragment(const litehtml::element::ptr& root, const std::string& fragment, int* top);

}  // namespace page
