#pragma once
// The layer header file ("QMVL" version 17): geometry type, region, columns
// and the buffers they name. The parse and its encoder are pure functions
// (any thread); a LayerFileInfo belongs to its layer, on the main thread.
#include <cstdint>

#include "framework/core/util/static.buffer.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "quillmoor/layer/format/layer.format.h"

namespace VectorLayer {

// One column: the bit-field word and three views into the file info's
// buffers (empty for an index of -1).
struct M_Column {
  uint32_t bits = 0;
  core::static_buffer key, value, extra;
};

struct LayerFileInfo {
  uint32_t geometry_type = 0;  // 0 points, 1 and 2 lines, 3 polygons
  uint32_t column_count = 0;
  uint32_t buffer_count = 0;
  uint32_t reserved = 0;
  AABR<double> region;  // radians; empty when none
  // Each buffer owns its bytes; a stored buffer that did not end in a zero
  // got one. The columns' views point into them: a buffer is never changed
  // once a column refers to it (growing the list moves buffers, keeping
  // their bytes where they are).
  qm::vector<qm::vector<uint8_t>> buffers;
  qm::map<qm::string, unsigned> keys;  // key text to the last column of that key
  qm::vector<M_Column> columns;
  uint32_t version = 0;  // from the tile header that carried the file

  LayerFileInfo() = default;
  LayerFileInfo(const LayerFileInfo&) = delete;
  LayerFileInfo& operator=(const LayerFileInfo&) = delete;
  // Type 0, no columns or buffers, an empty region; the version stays.
  void Reset();
  // The view of buffer `index`, or an empty one for -1.
  core::static_buffer Buffer(int32_t index) const;
};

enum class HeaderParse { kOk, kBadMagic, kBadVersion, kCorrupt };

// Fills `info` from a whole header payload (the bytes after the tile
// header). Nothing in `info` changes unless the result is kOk. For
// kBadVersion, `found_version` holds the file's version; for kCorrupt,
// `error` says where and why.
HeaderParse ParseLayerHeader(const void* data, size_t size, LayerFileInfo& info, FormatError& error,
                             uint32_t& found_version);

// What the encoder writes, field by field: buffers verbatim (a text meant
// to end in a zero must carry it), column records by buffer index.
struct HeaderColumnRecord {
  uint32_t bits = 0;
  int32_t key = -1, value = -1, extra = -1;
};
struct LayerHeaderContent {
  uint32_t geometry_type = 0;
  uint32_t reserved = 0;
  AABR<double> region;
  qm::vector<qm::string> buffers;
  qm::vector<HeaderColumnRecord> columns;

  // A buffer holding `text` and its terminating zero; returns its index.
  int32_t AddText(const qm::string& text);
  // A global double column (type 4, 8-byte value).
  void AddNumColumn(const qm::string& key, double value);
  // A global binary column holding `bytes` as they are.
  void AddBinColumn(const qm::string& key, const qm::string& bytes);
  // A per-feature column of `type`.
  void AddFeatureColumn(const qm::string& key, unsigned type);
};
qm::string EncodeLayerHeader(const LayerHeaderContent& content);

}  // namespace VectorLayer
