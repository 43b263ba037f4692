/*
 * Turns a script's text into a list of commands, at most one per line, and stops at the first line
 * that breaks the grammar. ParseScript cuts the text into lines, Tokens splits a line into words,
 * and LineParser looks up the first word in the table of Commands and checks the rest against its
 * entry. The caller's list is emptied first and filled only when the whole text has passed, so a
 * failure never leaves part of a script to run.
 */
#include "framework/pinwheel/platform/script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/file/text.file.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

namespace {

// What one argument may be.
enum class Arg { kX, kY, kTicks, kGestureTicks, kSeconds, kDelta, kLon, kLat, kAlt, kGravity, kKeyName, kToggleName, kPath };

// The limits of a numeric argument, both ends allowed. `whole` refuses fractions, and `what` names
// the argument in messages.
struct Range {
  double low, high;
  bool whole;
  const char* what;
};

Range RangeOf(Arg arg) {
  switch (arg) {
    case Arg::kX: return {0, kViewWidth, false, "x"};
    case Arg::kY: return {0, kViewHeight, false, "y"};
    case Arg::kTicks: return {0, 1e6, true, "a tick count"};
    case Arg::kGestureTicks: return {1, 1e4, true, "a tick count"};
    case Arg::kSeconds: return {0, 600, false, "seconds"};
    case Arg::kDelta: return {-1000, 1000, false, "a distance in points"};
    case Arg::kLon: return {-180, 180, false, "a longitude"};
    case Arg::kLat: return {-90, 90, false, "a latitude"};
    case Arg::kAlt: return {-12000, 1e8, false, "an altitude in metres"};
    case Arg::kGravity: return {-16, 16, false, "a gravity component in g"};
    // The kinds taken as words end here; the callers handle them before they ask for a range.
    default: return {0, 0, false, ""};
  }
}

// One command's form. The first `required` arguments must be given, and each later one left out
// becomes optional_default: a drag carries five numbers whether or not its tick count was written,
// and a location without an altitude gets 0.
struct Grammar {
  const char* name;
  ScriptOp op;
  std::vector<Arg> args;
  size_t required;      // the rest are optional
  double optional_default;
};

const std::vector<Grammar>& Commands() {
  // Built at the first call and kept, so Parse can hold a pointer to an entry.
  static const std::vector<Grammar> table = {
      {"wait", ScriptOp::kWait, {Arg::kTicks}, 1, 0},
      {"settle", ScriptOp::kSettle, {}, 0, 0},
      {"down", ScriptOp::kDown, {Arg::kX, Arg::kY}, 2, 0},
      {"move", ScriptOp::kMove, {Arg::kX, Arg::kY}, 2, 0},
      {"up", ScriptOp::kUp, {Arg::kX, Arg::kY}, 2, 0},
      {"tap", ScriptOp::kTap, {Arg::kX, Arg::kY}, 2, 0},
      {"doubletap", ScriptOp::kDoubleTap, {Arg::kX, Arg::kY}, 2, 0},
      {"hold", ScriptOp::kHold, {Arg::kX, Arg::kY, Arg::kSeconds}, 3, 0},
      {"drag", ScriptOp::kDrag, {Arg::kX, Arg::kY, Arg::kX, Arg::kY, Arg::kGestureTicks}, 4, kDefaultGestureTicks},
      {"drag2", ScriptOp::kDrag2, {Arg::kDelta, Arg::kDelta, Arg::kGestureTicks}, 2, kDefaultGestureTicks},
      {"pinch", ScriptOp::kPinch, {Arg::kDelta, Arg::kGestureTicks}, 1, kDefaultGestureTicks},
      {"key", ScriptOp::kKey, {Arg::kKeyName}, 1, 0},
      {"toggle", ScriptOp::kToggle, {Arg::kToggleName}, 1, 0},
      {"location", ScriptOp::kLocation, {Arg::kLon, Arg::kLat, Arg::kAlt}, 2, 0},
      {"nmea", ScriptOp::kNmea, {}, 0, 0},
      {"gravity", ScriptOp::kGravity, {Arg::kGravity, Arg::kGravity, Arg::kGravity}, 3, 0},
      {"shot", ScriptOp::kShot, {Arg::kPath}, 1, 0},
      {"print", ScriptOp::kPrint, {}, 0, 0},  // its word is checked on its own
      {"quit", ScriptOp::kQuit, {}, 0, 0},
  };
  return table;
}

const std::vector<std::string> kKeyNames = {"locate", "view", "info", "about", "back", "done", "webback", "webforward"};
const std::vector<std::string> kToggleNames = {"borders", "cities", "articles"};
const std::vector<std::string> kPrintNames = {"camera", "views", "toolbar", "target", "clock"};

std::string Join(const std::vector<std::string>& words) {
  std::string s;
  // The separator goes before each word but the first, " or " before the last: the toggle names
  // read "borders, cities or articles".
  for (size_t i = 0; i < words.size(); ++i) s += (i ? (i + 1 == words.size() ? " or " : ", ") : "") + words[i];
  return s;
}

// A token for a message: quoted, cut short, bytes outside printable ASCII as \xNN.
std::string Shown(const std::string& token) {
  std::string s = "\"";
  // The limit counts the token's bytes, not the result's: 40 unprintable bytes become 160
  // characters.
  for (size_t i = 0; i < token.size() && i < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    // Quotes and backslashes are escaped too (a quote as \x22), so the token's own cannot be
    // mistaken for the message's.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      s += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  if (token.size() > 40) s += "...";
  return s + "\"";
}

// Splits at spaces and tabs, with no quoting, so a path cannot hold a space. A # starts a comment
// only where a token would begin: "shot a#1.png # end" gives "shot" and "a#1.png".
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// A decimal number, whole and finite: no hex, no "inf", nothing after it.
bool Number(const std::string& token, double* value) {
  if (token.empty() || token.size() > 64) return false;
  for (char c : token)
    if (!std::strchr("0123456789+-.eE", c)) return false;
  char* end = nullptr;
  *value = std::strtod(token.c_str(), &end);
  // "1-2" has only permitted characters, but strtod stops after the 1; "1e999" is read to its end
  // but overflows to infinity. Both are refused here.
  return end == token.c_str() + token.size() && std::isfinite(*value);
}

std::string FormatNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Checks one line's tokens and fills a ScriptCommand. Each refusal goes through Fail, which puts
// the script's name and line number in front of the message. `error` stays the caller's and must
// outlive the parser.
class LineParser {
 public:
  LineParser(const std::string& prefix, std::string* error) : m_prefix(prefix), m_error(error) {}

  // The result is false in every case, so a caller can return it directly.
  bool Fail(const std::string& expected, const std::string& found) {
    *m_error = m_prefix + "expected " + expected + ", found " + found;
    return false;
  }

  bool Word(const std::string& token, const std::vector<std::string>& words, std::string* out) {
    for (const std::string& w : words)
      if (w == token) return *out = w, true;
    return Fail(Join(words), Shown(token));
  }

  // Words go to command->word and numbers to the end of command->args, so a number's position
  // there is what tells its meaning.
  bool Value(Arg arg, const std::string& token, ScriptCommand* command) {
    if (arg == Arg::kKeyName) return Word(token, kKeyNames, &command->word);
    if (arg == Arg::kToggleName) return Word(token, kToggleNames, &command->word);
    if (arg == Arg::kPath) return command->word = token, true;
    const Range range = RangeOf(arg);
    double v = 0;
    if (!Number(token, &v)) return Fail(std::string(range.what) + " (a number)", Shown(token));
    // "wait 2.5" lies within the range but is refused, since ticks are whole.
    if (v < range.low || v > range.high || (range.whole && v != std::floor(v))) {
      return Fail(std::string(range.what) + (range.whole ? ", a whole number" : "") + " from " +
                      FormatNumber(range.low) + " to " + FormatNumber(range.high),
                  Shown(token));
    }
    command->args.push_back(v);
    return true;
  }

  // `tokens` must not be empty, as its first entry is read at once; ParseScript skips blank and
  // comment lines before it calls.
  bool Parse(const std::vector<std::string>& tokens, ScriptCommand* command) {
    const Grammar* grammar = nullptr;
    for (const Grammar& g : Commands())
      if (tokens[0] == g.name) grammar = &g;
    if (!grammar) {
      std::vector<std::string> names;
      for (const Grammar& g : Commands()) names.push_back(g.name);
      return Fail("a command (" + Join(names) + ")", Shown(tokens[0]));
    }
    command->op = grammar->op;
    std::vector<Arg> args = grammar->args;
    size_t required = grammar->required;
    // The arguments of print depend on its word, so they are chosen here and begin at the third
    // token: "print target 10 20" yields the numbers 10 and 20, while the other words take none.
    if (grammar->op == ScriptOp::kPrint) {
      if (tokens.size() < 2) return Fail(Join(kPrintNames) + " after \"print\"", "the end of the line");
      if (!Word(tokens[1], kPrintNames, &command->word)) return false;
      if (command->word == "target") args = {Arg::kX, Arg::kY};
      required = args.size();
      return Arguments(tokens, 2, args, required, 0, command);
    }
    return Arguments(tokens, 1, args, required, grammar->optional_default, command);
  }

 private:
  // Walks the expected arguments, not the tokens. For "drag 10 20 30 40" the fifth argument finds
  // no token and gets the default; for "drag 10 20 30" the missing fourth is required, and the
  // message asks for y after "drag".
  bool Arguments(const std::vector<std::string>& tokens, size_t first, const std::vector<Arg>& args, size_t required,
                 double optional_default, ScriptCommand* command) {
    for (size_t i = 0; i < args.size(); ++i) {
      const size_t t = first + i;
      if (t >= tokens.size()) {
        if (i < required) {
          return Fail(std::string(args[i] == Arg::kPath            ? "a path"
                                  : args[i] == Arg::kKeyName      ? Join(kKeyNames)
                                  : args[i] == Arg::kToggleName   ? Join(kToggleNames)
                                                                  : RangeOf(args[i]).what) +
                          " after " + Shown(tokens[0]),
                      "the end of the line");
        }
        command->args.push_back(optional_default);
        continue;
      }
      if (!Value(args[i], tokens[t], command)) return false;
    }
    // Tokens beyond the last expected argument are refused, not ignored.
    if (tokens.size() > first + args.size()) return Fail("the end of the line", Shown(tokens[first + args.size()]));
    return true;
  }

  std::string m_prefix;
  std::string* m_error;
};

}  // namespace

bool ParseScript(const std::string& name, const char* data, size_t size, std::vector<ScriptCommand>* commands,
                 std::string* error) {
  commands->clear();
  if (size > kMaxScriptBytes) {
    *error = name + ": expected at most " + std::to_string(kMaxScriptBytes) + " bytes, found " + std::to_string(size);
    return false;
  }
  std::vector<ScriptCommand> parsed;
  size_t start = 0;
  // Blank and comment lines count too, so the numbers match those of an editor.
  for (int line = 1; start < size; ++line) {
    const char* newline = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
    const size_t end = newline ? size_t(newline - data) : size;
    std::string text(data + start, end - start);
    // Steps over the newline. For "a\nb" the starts are 0, 2 and 4, and 4 is past the size of 3,
    // which ends the loop with or without a final newline.
    start = end + 1;
    // One carriage return is dropped before the length check, so CRLF files get the same limit.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string prefix = name + ":" + std::to_string(line) + ": ";
    if (text.size() > kMaxScriptLineBytes) {
      *error = prefix + "expected a line of at most " + std::to_string(kMaxScriptLineBytes) + " bytes, found " +
               std::to_string(text.size());
      return false;
    }
    // Number reads tokens as C strings, which end at a NUL, so none may get that far.
    if (text.find('\0') != std::string::npos) {
      *error = prefix + "expected text, found a NUL byte";
      return false;
    }
    const std::vector<std::string> tokens = Tokens(text);
    if (tokens.empty()) continue;
    ScriptCommand command;
    command.line = line;
    if (!LineParser(prefix, error).Parse(tokens, &command)) return false;
    parsed.push_back(std::move(command));
  }
  *commands = std::move(parsed);
  return true;
}

bool ReadScript(const std::string& path, std::vector<ScriptCommand>* commands, std::string* error) {
  // Emptied here as well, since a failed read returns before ParseScript could do it.
  commands->clear();
  std::string bytes;
  if (!core::ReadTextFile(path, {kMaxScriptBytes, kMaxScriptLineBytes}, &bytes, error)) return false;
  return ParseScript(path, bytes.data(), bytes.size(), commands, error);
}

}  // namespace platform
