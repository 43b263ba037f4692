#pragma once
// Shared by the builder's tests: the fetched sources, command runs and the
// independent readers of the sources (djpeg for the JPEG, ncdump for netCDF).
#include <string>
#include <vector>

namespace worldtest {

// The cached copy of a source file; the test fails (naming the fetch
// script) when it is missing.
std::string Source(const std::string& package, const std::string& file);
// Runs a shell command; its exit status, standard output and error in `out`.
int Shell(const std::string& command, std::string* out = nullptr);

struct Rgb8 {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;  // rows top first, RGB
};
// The JPEG decoded by djpeg (libjpeg-turbo-progs) as a binary PPM.
Rgb8 DecodeWithDjpeg(const std::string& path);
// Every value of the variable as printed by ncdump (netcdf-bin).
std::vector<double> DumpWithNcdump(const std::string& path, const std::string& variable);

}  // namespace worldtest
