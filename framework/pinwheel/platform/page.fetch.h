#pragma once
// `--web-fetch`: a page fetched as the web view fetches it (the same
// redirects and hop bound, the same address parsing, ports and reach, the
// same bounds) and its body stored in a file. Main thread; blocks until the
// page has come or failed.
#include <string>

#include "framework/pinwheel/platform/page/app/page.loader.h"

namespace platform {

// The fetch's result (status 0 when no answer came); on success the body
// replaces `path` whole, on failure `path` stays as it was.
page::Fetched FetchPageToFile(const std::string& address, const std::string& path,
                              page::LoaderLimits limits = page::LoaderLimits());

}  // namespace platform
