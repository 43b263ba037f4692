// The HTML parser's entry point as litehtml calls it, with its error record
// off. Debian's gumbo keeps, for every parse error, a copy of the stack of
// open elements: a page of 100,000 unclosed <div>s made 100,000 errors each
// holding up to 100,000 entries and took every byte of memory. litehtml
// calls gumbo_parse with the library's defaults (errors recorded without
// limit); this definition in the program comes first in symbol lookup, so
// its parses, and ours, record none. The layout never reads the errors.
// Recording none, the tokenizer glues an attribute to a repeated one
// before it, and those tags are read again (gumbo.repeated.attributes.h).
// It is also where the parsed tree is put in the order the engine lays out:
// tables' header and footer rows first and last
// (layout/table/header.footer.order.h), cells' spans read as HTML reads them
// (layout/table/spans.h), a preformatted block's opening newline kept
// (layout/preformatted.first.newline.h), and text cut where a line may break
// at an invisible character (layout/lines.at.invisible.breaks.h).
#include "framework/pinwheel/platform/page/shared/gumbo.parse.h"

#include <cstring>

#include "framework/pinwheel/platform/page/shared/gumbo.repeated.attributes.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.invisible.breaks.h"
#include "framework/pinwheel/platform/page/shared/layout/preformatted.first.newline.h"
#include "framework/pinwheel/platform/page/shared/layout/table/header.footer.order.h"
#include "framework/pinwheel/platform/page/shared/layout/table/spans.h"

namespace {
GumboOptions QuietOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}
}  // namespace

GumboOutput* page::ParseUncut(const char* html) {
  static const GumboOptions options = QuietOptions();
  GumboOutput* output = gumbo_parse_with_options(&options, html, std::strlen(html));
  if (output) {
    ReadRepeatedAttributes(output->root);
    OrderTableRowGroups(output->root);
    BoundTableSpans(output->root);
    KeepPreformattedLines(output->root);
  }
  return output;
}

extern "C" GumboOutput* gumbo_parse(const char* buffer) {
  GumboOutput* output = page::ParseUncut(buffer);
  if (output) page::CutAtInvisibleBreaks(output->root);
  return output;
}
