/*
 * Parses the command line in one left-to-right pass, where an option that takes a value also
 * consumes the argument after it. Everything is collected in a local AppOptions and copied to the
 * caller's only at the end, so a refused command line leaves `*options` as it was. The first
 * mistake ends the pass. A repeated option with a value replaces the earlier one, except `--set`,
 * whose pairs add up in order.
 */
#include "framework/pinwheel/platform/app.options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

const char* AppOptionsUsage() {
  return "  app [--window | --headless] [--world DIR] [--home DIR] [--device-id ID] [--force-unzip]\n"
         "      [--script FILE] [--location LON,LAT[,ALT]] [--nmea FILE] [--gravity FILE]\n"
         "      [--set KEY=VALUE]... [--png FILE] [--frames N] [--realtime] [--idle SECONDS]\n"
         "      [--web-fetch] [--browser CMD]\n";
}

bool ParseAppOptions(int argc, const char* const* argv, int first, AppOptions* options, std::string* error) {
  AppOptions o;
  auto fail = [&](const std::string& text) {
    *error = text;
    return false;
  };
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // The options that take a value read the next argument.
    auto value = [&](std::string* out) {
      // An empty argument counts as a missing value, so the parsers below never see an empty
      // string. Whatever else follows is taken as it stands, even with leading dashes: `--png
      // --realtime` names a picture file "--realtime".
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--window" || arg == "--headless") {
      const AppOptions::Surface s = arg == "--window" ? AppOptions::kWindow : AppOptions::kHeadless;
      // kChoose means neither was seen yet, so repeating the same option passes and a mixed pair
      // is refused in either order.
      if (o.surface != AppOptions::kChoose && o.surface != s) return fail("--window and --headless exclude each other");
      o.surface = s;
    } else if (arg == "--force-unzip") {
      o.force_unzip = true;
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--web-fetch") {
      o.web_fetch = true;
    } else if (arg == "--world" || arg == "--home" || arg == "--device-id" || arg == "--script" || arg == "--nmea" ||
               arg == "--gravity" || arg == "--png" || arg == "--browser") {
      if (!value(&v)) return fail(arg + " needs a value");
      std::string* field = arg == "--world"       ? &o.world
                           : arg == "--home"      ? &o.home
                           : arg == "--device-id" ? &o.device_id
                           : arg == "--script"    ? &o.script
                           : arg == "--nmea"      ? &o.nmea
                           : arg == "--gravity"   ? &o.gravity
                           : arg == "--png"       ? &o.png
                                                  : &o.browser;
      *field = v;
    } else if (arg == "--location") {
      if (!value(&v)) return fail("--location needs LON,LAT[,ALT]");
      if (!ParseLocationOption(v, &o.location, error)) return false;
      o.has_location = true;
    } else if (arg == "--set") {
      if (!value(&v)) return fail("--set needs KEY=VALUE");
      // Only the first '=' splits: "a=b=c" sets "a" to "b=c", and "a=" sets an empty value.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return fail("--set expects KEY=VALUE, found \"" + v + "\"");
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--frames") {
      if (!value(&v)) return fail("--frames needs a count");
      char* end = nullptr;
      // strtol reports overflow through errno but never clears it, so a stale value would refuse a
      // good count.
      errno = 0;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (*end || errno || n <= 0 || n > 100000000) return fail("--frames expects a count from 1, found \"" + v + "\"");
      o.frames = n;
    } else if (arg == "--idle") {
      if (!value(&v)) return fail("--idle needs seconds");
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      // strtod accepts "inf" and "nan", hence the finite test. Zero is refused because it stands
      // for no measurement.
      if (*end || !std::isfinite(s) || s <= 0 || s > 86400)
        return fail("--idle expects seconds above 0, at most 86400, found \"" + v + "\"");
      o.idle_seconds = s;
    } else {
      return fail("unknown option \"" + arg + "\" for app");
    }
  }
  // Tested after the loop so that the order of the options does not matter. kChoose passes, as the
  // surface is not decided yet.
  if (o.browser.size() && o.surface == AppOptions::kHeadless) return fail("--browser needs the window (not --headless)");
  *options = o;
  return true;
}

}  // namespace platform
