#pragma once
// A start tag's attributes as HTML reads them where the tag repeats one
// without a value. The parse records no errors (gumbo.parse.cpp), and
// gumbo 0.10.1's tokenizer, finding a repeated name with no error to
// record, leaves that name in its buffer, so the next attribute's name is
// appended to it: `<a download download href=x>` held "downloadhref" and
// was no link, `<td nowrap nowrap bgcolor=red>` lost its colour. An
// element whose attribute names differ from the source they were read
// from has its tag read again alone, errors recorded (no more than the
// tag's own length can make), and takes that reading's attributes: the
// first of a repeated name kept, the next read as its own. Elements of
// HTML only (other namespaces rename their attributes). Any thread; the
// tree is the caller's and is changed in place.
#include <gumbo.h>

namespace page {

// Mends every element under `root` (iteratively) whose attributes were
// glued. Each distinct tag of the source is read again at most once. An
// element whose tag cannot be read again, or whose mending finds no
// memory, keeps what it has.
void ReadRepeatedAttributes(GumboNode* root);

}  // namespace page
