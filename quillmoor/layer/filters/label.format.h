#pragma once
// The label filters' printf-style formats, which scripts give: a format is
// used only when it holds exactly one conversion of the filter's kind, so a
// script's text can never read or write memory it did not pass. Texts are
// formatted through a 1,024-byte buffer: at most 1,022 characters come out.
// Pure functions, any thread.
#include "framework/generic/containers.h"

namespace VectorLayer {

enum LabelTextKind : unsigned { kTextFromBytes = 0, kTextFromNumber = 1 };

// The longest formatted text; longer ones are cut.
constexpr unsigned kMaxFormattedText = 1022;

// True when `format` has exactly one conversion: for kind 0 "%s" with flags,
// width and precision digits; for kind 1 one of f F e E g G a A with the
// same, an "l" allowed. Widths and precisions above the longest text are
// refused (they only cost memory). "%%" may appear anywhere; "*", "%n", other
// conversions and length modifiers are refused.
bool FormatFits(const char* format, unsigned kind);

// The format applied to its one argument, cut to kMaxFormattedText. The
// caller checked FormatFits for the matching kind.
qm::string FormatTextArgument(const char* format, const char* text);
qm::string FormatNumberArgument(const char* format, double number);

}  // namespace VectorLayer
