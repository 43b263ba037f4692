#pragma once
// The parse the page engine lays out: gumbo_parse, as litehtml calls it, is
// defined in gumbo.parse.cpp (errors unrecorded, the tree put in the order
// the engine lays out, text cut at invisible breaks). The page's bounds
// count the same parse before its text is cut
// (layout/lines.at.invisible.breaks.h counts the pieces the cut would make),
// so a page past them costs no cut. Any thread; the caller frees the output
// with gumbo_destroy_output.
#include <gumbo.h>

namespace page {

// The parse gumbo_parse gives, its text not yet cut at invisible breaks;
// null when the parser gives none.
GumboOutput* ParseUncut(const char* html);

}  // namespace page
