#pragma once
// A small pack for the pack tests: two tile sets and a whole file, tiles on
// three levels, each payload naming its file and node.
#include <cstdint>
#include <string>
#include <vector>

#include "quillmoor/base/pack/pack.writer.h"

namespace packtest {

// File indexes of the sample pack.
enum { kAlpha = 0, kBeta = 1, kHeaderFile = 2 };

// "<file>:<id>" padded with the id's digits to a length that varies by node,
// so payload sizes are not all multiples of 4.
std::string Payload(unsigned file, uint64_t id);
TileHeader VersionHeader(uint32_t version);

// alpha at 0, 1, 2, 5, 6, 21; beta at 0, 1, 5; the header file "layer"
// (type 2) with a payload of its own.
void FillSample(pack::PackWriter& w);
std::vector<unsigned char> SampleBytes();

// Little-endian patches of built pack bytes.
void Poke16(std::vector<unsigned char>& b, size_t at, uint16_t v);
void Poke32(std::vector<unsigned char>& b, size_t at, uint32_t v);
void Poke64(std::vector<unsigned char>& b, size_t at, uint64_t v);
uint64_t Peek64(const std::vector<unsigned char>& b, size_t at);

}  // namespace packtest
