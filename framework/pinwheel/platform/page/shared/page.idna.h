#pragma once
// A domain written in any script made the ASCII name DNS and the wire
// carry, as browsers make it: Unicode's IDNA compatibility processing
// (mapping, so "BÜCHER", "ｂüｃｈｅｒ" and "bücher" are one name, and full-
// width and ideographic full stops separate labels; NFC; validity, joiner
// and bidirectional checks; "xn--" labels decoded and checked as what they
// spell), non-transitional ("faß" stays apart from "fass"), with no STD3,
// hyphen or DNS length rules. The ICU library does the work.
//
// Pure function of its argument: any thread.
#include <string>

namespace page {

// `domain` is the host's bytes after percent-decoding, read as UTF-8 (ill-
// formed bytes are a character no domain may hold). True with the lower-
// case ASCII name in `ascii` ("xn--bcher-kva.de"); false with a few words
// in `reason`.
bool DomainToAscii(const std::string& domain, std::string* ascii, std::string* reason);

}  // namespace page
