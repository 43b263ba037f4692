#pragma once
// The length of one well-formed UTF-8 character, for code that keeps or
// replaces what is not UTF-8 in text from outside. Any thread.
#include <cstddef>

namespace core {

// The bytes of the UTF-8 character at `p` (at most `left` bytes, at least
// one), 1 for ASCII, or 0 when none begins there: a continuation byte,
// a sequence cut short, overlong forms, surrogates and code points past
// U+10FFFF are none.
size_t Utf8Character(const unsigned char* p, size_t left);

}  // namespace core
