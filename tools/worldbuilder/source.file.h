#pragma once
// Reading a whole source file, with the file's name in every message.
#include <string>
#include <vector>

namespace world {

// False (the reason in error) when the file cannot be read or is larger than
// 512 MiB.
bool ReadSourceFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace world
