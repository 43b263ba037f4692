#pragma once
// The descriptions that travel with every tile request and reach the
// requesters' post-processors: plain records without a virtual table.
//
// A request owns its description, copied in by value on the main thread
// when the load is asked for; the server's loading and post-processing sides
// fill it in turn while the request runs, never at the same time. `data`
// belongs to the request: a post-processor reads it during its PostProcess
// call only and never frees it.
#include <cstdint>
#include <utility>

#include "framework/core/system/date.h"
#include "framework/generic/containers.h"
#include "interfaces/tile.header.h"

struct ITileInfo {
  uint64_t uid = 0;                     // node id; all ones for a layer's header file
  core::Date time;                      // the stored copy's time, or Last-Modified
  uint32_t size = 0;                    // payload bytes, the tile header not counted
  const unsigned char* data = nullptr;  // an owned buffer (allocv) or the HTTP receive buffer
  uint16_t depth = 0;
  TileHeader header;
};

struct ImageInfo : ITileInfo {
  ImageInfo() : format(0), terminal(0), incomplete(0) { depth = 0xFFFE; }
  void* image = nullptr;  // carried along; the server never reads it
  uint32_t stack = 0xFFFFFFFFu;
  uint32_t format : 4;      // a base::Eif::DataFormat
  uint32_t terminal : 1;    // bit 1 of the EIF header's flags
  uint32_t incomplete : 1;  // bit 3 of the EIF header's flags
  uint32_t : 26;
};

struct LayerInfo : ITileInfo {
  LayerInfo(qm::string layer, uint64_t id, unsigned level) : name(std::move(layer)) {
    uid = id;
    depth = static_cast<uint16_t>(level);
  }
  qm::string name;
};

// The uid of a layer's header file.
const uint64_t kHeaderUid = ~uint64_t(0);
