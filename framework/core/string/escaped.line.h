#pragma once
// Text from outside (an address, a name a server sent) made safe to print
// on one line: control characters and DEL become "\r", "\n", "\t" or "\xNN"
// and the backslash itself "\\", so no input can end the line or pass for
// another. Bytes from 0x80 up (UTF-8) are kept. Any thread.
#include "framework/generic/containers.h"

namespace core {

qm::string EscapedLine(const qm::string& text);

}  // namespace core
