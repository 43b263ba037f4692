#pragma once
// Text from outside (an address, a name a server sent) made safe to print
// on one line: control characters, DEL and the C1 controls (U+0080 to
// U+009F, which a terminal may take as escape sequences: U+009B opens one
// as ESC [ does) become "\r", "\n", "\t" or "\xNN" per byte, and the
// backslash itself "\\", so no input can end the line, pass for another or
// drive the terminal. The characters that print as nothing or reorder or
// break the line (U+200B to U+200F, U+2028, U+2029, U+202A to U+202E,
// U+2066 to U+2069, U+FEFF) become "\u{...}" with their code point in hex.
// Well-formed UTF-8 of any other character is kept; every byte that is not
// part of it (a stray continuation byte, a sequence cut short, overlong or
// past U+10FFFF, a surrogate) is "\xNN". Any thread.
#include "framework/generic/containers.h"

namespace core {

qm::string EscapedLine(const qm::string& text);

}  // namespace core
