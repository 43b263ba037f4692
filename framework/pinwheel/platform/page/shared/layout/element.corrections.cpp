/*
 * Sorts tags by name alone: a listed one yields nullptr, and any other, even one unknown to HTML,
 * gets a bordered element wrapped in the shared layout corrections.
 */
#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"

#include <strings.h>

#include "framework/pinwheel/platform/page/shared/layout/margins.and.undrawn.borders.h"

namespace page {

litehtml::element::ptr PlainPageElement(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  // The tags litehtml makes an element of its own kind for.
  static const char* const kOwnKinds[] = {"br", "p",  "img",   "table", "td",   "th",  "link",   "title",
                                          "a",  "tr", "style", "base",  "body", "div", "script", "font"};
  if (!tag) return nullptr;
  for (const char* own : kOwnKinds)
    if (strcasecmp(tag, own) == 0) return nullptr;
  // Bordered sits innermost, so the overrides PageElement stacks around it run first and reach its
  // own through their Element base.
  return MakePageElement<Bordered<litehtml::html_tag>>(document);
}

}  // namespace page
