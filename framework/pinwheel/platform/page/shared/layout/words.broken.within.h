#pragma once
// Words too long for their line broken where the page lets them break:
// `overflow-wrap` (or its older name `word-wrap`) `break-word` or
// `anywhere`, and `word-break: break-all` (litehtml reads none of them, so
// a long address ran off a phone's view, as every page of pandoc's
// template sets the first on its body). litehtml breaks lines only between
// the words it makes of a text, so after a layout a word wider than its
// block's content is cut into pieces that lie side by side as the word did
// (as lines.at.invisible.breaks.h cuts text at invisible breaks), and the page is
// laid out again. As browsers break them: under `break-word` and
// `anywhere` the word starts a line of its own and each piece but its
// last fills one; under `break-all` it first fills what is left of the
// line it follows words on. The page engine's thread; the pieces belong to
// the document of the words they replace.
#include <litehtml/litehtml.h>

#include <string>

namespace page {

// Cuts each word under `root` that is wider than its block's content and
// whose text may break within a word, as above; true when any was cut.
bool CutOverlongWords(const litehtml::element::ptr& root);

// Whether the page's text names a value that lets words break within
// (break-word, anywhere, break-all, in any case): a page that names none
// needs no look for words to cut.
bool MayBreakWords(const std::string& page);

}  // namespace page
