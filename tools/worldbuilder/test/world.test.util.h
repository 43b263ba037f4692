#pragma once
// Shared by the builder's tests: the fetched sources, command runs and the
// independent readers of the sources (djpeg for the JPEG, ncdump for netCDF).
#include <cstdint>
#include <string>
#include <vector>

namespace worldtest {

// The cached copy of a source file; the test fails (naming the fetch
// script) when it is missing.
std::string Source(const std::string& package, const std::string& file);
// Runs a shell command; its exit status, standard output and error in `out`.
int Shell(const std::string& command, std::string* out = nullptr);

// Runs the builder program into `bundle`; its exit status, the log in `log`.
int BuildWorld(const std::string& sources, const std::string& bundle, std::string* log);
// The tile of the node in the map, read from the bundle's pack through the
// system's pack reader ("" when the pack has none); `header` receives its
// tile header.
struct TileHeaderBytes {
  unsigned child_mask = 0;
};
std::string ReadPackTile(const std::string& bundle, const std::string& map, uint64_t id,
                         TileHeaderBytes* header = nullptr);

struct Rgb8 {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;  // rows top first, RGB
};
// The JPEG decoded by djpeg (libjpeg-turbo-progs) as a binary PPM.
Rgb8 DecodeWithDjpeg(const std::string& path);
// Every value of the variable as printed by ncdump (netcdf-bin).
std::vector<double> DumpWithNcdump(const std::string& path, const std::string& variable);

}  // namespace worldtest
