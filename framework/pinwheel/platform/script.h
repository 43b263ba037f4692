#pragma once
// The application's script (`--script FILE`): one command a line, `#` starts
// a comment, run in order between ticks. The whole file is read and checked
// before anything starts; a bad line is refused with the file, the line and
// what was expected and found. Coordinates are view points (top-left origin).
// Plain data; read on the main thread.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class ScriptOp {
  kWait,       // ticks
  kSettle,     // ticks until no frame is wanted
  kDown,       // x y
  kMove,       // x y
  kUp,         // x y
  kTap,        // x y
  kDoubleTap,  // x y
  kHold,       // x y seconds
  kDrag,       // x0 y0 x1 y1 ticks
  kDrag2,      // dx dy ticks
  kPinch,      // dz ticks
  kKey,        // word: locate view info about back done webback webforward
  kToggle,     // word: borders cities articles
  kLocation,   // lon lat alt
  kNmea,
  kGravity,    // x y z
  kShot,       // word: the path
  kPrint,      // word: camera views toolbar target; target takes x y
  kQuit,
};

struct ScriptCommand {
  ScriptOp op = ScriptOp::kQuit;
  int line = 0;
  std::vector<double> args;  // optional ones filled with their defaults
  std::string word;
};

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr size_t kMaxScriptLineBytes = 1024;
// A drag, two-finger drag or pinch without a tick count takes this many.
constexpr int kDefaultGestureTicks = 10;

// Parses `size` bytes named `name` in messages. On failure `error` reads
// "NAME:LINE: expected …, found …" and `commands` is left empty.
bool ParseScript(const std::string& name, const char* data, size_t size, std::vector<ScriptCommand>* commands,
                 std::string* error);
// Reads and parses a file of at most kMaxScriptBytes.
bool ReadScript(const std::string& path, std::vector<ScriptCommand>* commands, std::string* error);

}  // namespace platform
