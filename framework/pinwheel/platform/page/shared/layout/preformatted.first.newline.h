#pragma once
// A preformatted block's first line as browsers keep it. HTML drops only
// the newline right after <pre> (the parser does); a newline that opens
// the block's text after that (a second one, or one after a tag inside the
// block, as in <pre><b>\ncode) starts an empty line. The page engine sets
// no empty line for a break that opens a block, so the parsed tree gets a
// <br> in that newline's place, which the engine sets as an empty line
// (lines.at.br.h). Any thread; the tree is the caller's and is changed
// in place, with the parser's allocator (malloc), which frees it.
#include <gumbo.h>

namespace page {

// Puts the <br> in the first newline of each <pre>, <listing> or <xmp>
// whose text opens with one. Walks the tree without recursion.
void KeepPreformattedLines(GumboNode* root);

}  // namespace page
